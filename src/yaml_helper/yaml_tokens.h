#pragma once
// Where the tokens of a YAML text stand, estimated by a quick scan of our own that
// follows the YAML 1.2 scanning rules (indentation, flow collections, plain, quoted
// and block scalars, comments) without building anything.
//
// The reader needs it because libfyaml holds every token that follows a possible
// mapping key until it knows whether a ":" comes: for a flow collection that
// starts a line it waits for the line's end or the collection's close, so 20 MB
// of "[" on one line would cost gigabytes before the first event. The reader hands
// the text over piece by piece and stops when the tokens given since the last
// event pass a bound, or when flow collections nest past the depth cap.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace varnel::formats::yaml {

class TokenIndex {
public:
    TokenIndex(std::string_view text, std::size_t max_flow_depth);

    // The tokens that start in [from, to), counted by whole blocks of the text, so
    // never fewer than there are.
    std::size_t count(std::size_t from, std::size_t to) const;

    // The offset of the first flow collection that opens deeper than the limit.
    std::optional<std::size_t> too_deep() const { return too_deep_; }

private:
    friend class TokenScanner;
    static constexpr std::size_t kBlock = 4096;

    std::vector<std::size_t> before_;  // before_[k]: the tokens that start before offset k * kBlock
    std::optional<std::size_t> too_deep_;
};

}  // namespace varnel::formats::yaml
