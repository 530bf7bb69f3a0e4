#pragma once
// UTF-8 handling: strict validation, code-point iteration and lossy decoding.
// Every text that enters the system from outside passes through `to_valid`
// (or is checked with `is_valid`), so transforms may assume valid UTF-8.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::base::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// True when `text` is well-formed UTF-8 (no overlongs, surrogates or values above U+10FFFF).
bool is_valid(std::string_view text);

// True when every byte is below 0x80 (eight bytes at a time).
bool is_ascii(std::string_view text);

// Byte offset of the first ill-formed sequence, or none when the text is valid.
std::optional<std::size_t> first_invalid(std::string_view text);

// Decodes one code point at `pos` and advances `pos`. An ill-formed sequence yields
// U+FFFD and advances over its maximal subpart (at least one byte).
char32_t decode_next(std::string_view text, std::size_t& pos);

// Lossy decoding: one U+FFFD per maximal ill-formed subsequence.
std::string to_valid(std::string_view bytes);

// Appends the UTF-8 encoding of `cp` (which must be a scalar value).
void append(std::string& out, char32_t cp);
std::string encode(char32_t cp);

// Number of code points of a valid text.
std::size_t count_code_points(std::string_view text);

// Iteration over the code points of a text, with byte offsets.
class CodePoints {
public:
    explicit CodePoints(std::string_view text) : text_(text) {}
    struct Item {
        char32_t cp;
        std::size_t offset;  // of the first byte
        std::size_t length;  // in bytes
    };
    class iterator {
    public:
        iterator(std::string_view text, std::size_t pos) : text_(text), pos_(pos) { load(); }
        Item operator*() const { return item_; }
        iterator& operator++() {
            pos_ = next_;
            load();
            return *this;
        }
        bool operator==(const iterator& other) const { return pos_ == other.pos_; }

    private:
        void load() {
            if (pos_ >= text_.size()) {
                pos_ = text_.size();
                return;
            }
            next_ = pos_;
            char32_t cp = decode_next(text_, next_);
            item_ = {cp, pos_, next_ - pos_};
        }
        std::string_view text_;
        std::size_t pos_;
        std::size_t next_ = 0;
        Item item_{};
    };
    iterator begin() const { return iterator(text_, 0); }
    iterator end() const { return iterator(text_, text_.size()); }

private:
    std::string_view text_;
};

}  // namespace varnel::base::utf8
