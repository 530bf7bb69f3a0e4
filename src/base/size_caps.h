#pragma once
// The size caps that keep outside input from exhausting memory: a transform's
// output, a child's or a peer's stream, and the part of a body an error text may
// quote. Past a cap a run fails with its normal error kind and a text that names
// the limit, before the memory is spent.
#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

namespace varnel::base {

inline constexpr std::size_t kMiB = std::size_t{1} << 20;
// A transform's output.
inline constexpr std::size_t kMaxOutputBytes = 256 * kMiB;
// A script's standard output and its error text; an HTTP answer body.
inline constexpr std::size_t kMaxStreamBytes = 64 * kMiB;
// What an error text keeps of a body it quotes.
inline constexpr std::size_t kMaxQuotedChars = 1000;

// "<what> exceeds 256 MiB".
std::string exceeds_text(std::string_view what, std::size_t limit);

// The output cap in force on the calling thread: kMaxOutputBytes unless a
// ScopedOutputLimit lowers it (tests reach the cap with small inputs that way).
std::size_t output_limit();

class ScopedOutputLimit {
public:
    explicit ScopedOutputLimit(std::size_t limit);
    ~ScopedOutputLimit();
    ScopedOutputLimit(const ScopedOutputLimit&) = delete;
    ScopedOutputLimit& operator=(const ScopedOutputLimit&) = delete;

private:
    std::size_t previous_;
};

// Thrown when a transform's output would pass the cap; the task boundary turns
// it into the run's transform error "Output exceeds 256 MiB".
class OutputTooLarge : public std::exception {
public:
    explicit OutputTooLarge(std::size_t limit) : text_(exceeds_text("Output", limit)) {}
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

// Throws OutputTooLarge when an output of `size` bytes would pass the cap.
void check_output_size(std::size_t size);

// The text a transform builds its output in. It grows like a string, but growth
// past the cap throws OutputTooLarge before the memory is taken, and its capacity
// never passes the cap either.
class OutputText {
public:
    OutputText() : limit_(output_limit()) {}
    explicit OutputText(std::string_view start) : OutputText() { append(start); }

    void append(std::string_view piece) {
        need(piece.size());
        text_.append(piece);
    }
    void append(std::size_t count, char c) {
        need(count);
        text_.append(count, c);
    }
    void push_back(char c) {
        need(1);
        text_.push_back(c);
    }
    OutputText& operator+=(std::string_view piece) {
        append(piece);
        return *this;
    }
    OutputText& operator+=(char c) {
        push_back(c);
        return *this;
    }
    // Room for `bytes`, clipped to the cap: a guess from the input never takes more.
    void reserve(std::size_t bytes);

    std::size_t size() const { return text_.size(); }
    bool empty() const { return text_.empty(); }
    char back() const { return text_.back(); }
    void pop_back() { text_.pop_back(); }
    std::string_view view() const { return text_; }
    std::string take() { return std::move(text_); }

private:
    void need(std::size_t more) {
        if (more > limit_ - text_.size()) throw OutputTooLarge(limit_);
        if (more > text_.capacity() - text_.size()) grow(more);
    }
    void grow(std::size_t more);

    std::size_t limit_;
    std::string text_;
};

// The first `max_chars` characters of `text`, cut between UTF-8 sequences.
std::string_view first_chars(std::string_view text, std::size_t max_chars = kMaxQuotedChars);

}  // namespace varnel::base
