#pragma once
// The size caps that keep outside input from exhausting memory: a transform's
// output, a child's or a peer's stream, and the part of a body an error text may
// quote. Past a cap a run fails with its normal error kind and a text that names
// the limit, before the memory is spent.
#include <cstddef>
#include <string>
#include <string_view>

namespace varnel::support {

inline constexpr std::size_t kMiB = std::size_t{1} << 20;
// A transform's output.
inline constexpr std::size_t kMaxOutputBytes = 256 * kMiB;
// A script's standard output and its error text; an HTTP answer body.
inline constexpr std::size_t kMaxStreamBytes = 64 * kMiB;
// What an error text keeps of a body it quotes.
inline constexpr std::size_t kMaxQuotedChars = 1000;

// "<what> exceeds 256 MiB".
std::string exceeds_text(std::string_view what, std::size_t limit);

// The first `max_chars` characters of `text`, cut between UTF-8 sequences.
std::string_view first_chars(std::string_view text, std::size_t max_chars = kMaxQuotedChars);

}  // namespace varnel::support
