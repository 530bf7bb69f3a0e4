/*
 * Builds a tree of values in one pass over text already checked as UTF-8. Values of open
 * containers wait on one shared pending list; when a container closes, its entries move into arena
 * blocks owned by the document and the container itself becomes a value for the level above.
 * Strings without escapes stay views into the source text, decoded ones go to the arena. A fault
 * returns false up through the calls, and the half-built document is dropped.
 */
#include "formats/json_document.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "base/utf8.h"
#include "formats/json_parse.h"

namespace varnel::formats::json {

using Value = Document::Value;
using Member = Document::Member;

// Serves one `run` on one text. What the finished values point to lies in the text or in the
// document's blocks, so the parser and its working buffers can go away afterwards.
class DocumentParser {
public:
    DocumentParser(std::string_view text, Document& document) : text_(text), document_(document) {}

    bool run() {
        if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
        if (!value()) return false;
        skip_space();
        // Anything but white space after the root value is a fault, so `1 2` fails here.
        return pos_ == text_.size();
    }

private:
    // An open container. Entries of `pending_` from `start` on belong to it or to containers
    // inside it; those before belong to the levels around it.
    struct Frame {
        bool object;
        std::size_t start;  // first pending member of this container
    };

    // ---- Arena ----

    void* allocate(std::size_t bytes) {
        // Sizes are rounded up to multiples of 16 (20 becomes 32), which keeps the next piece
        // aligned for members and values. A request of 0 bytes, from an empty container, takes no
        // space and may return null if there is no block yet.
        bytes = (bytes + 15) & ~std::size_t{15};
        if (bytes > left_) {
            // The tail of the previous block is given up. A request above 1 MiB gets a block of
            // exactly its own size. Earlier pointers stay valid, since growing `blocks_` moves the
            // owners and not the blocks.
            std::size_t size = std::max<std::size_t>(bytes, std::size_t{1} << 20);
            document_.blocks_.push_back(std::make_unique<std::byte[]>(size));
            next_ = document_.blocks_.back().get();
            left_ = size;
        }
        void* out = next_;
        next_ += bytes;
        left_ -= bytes;
        return out;
    }

    // ---- Grammar ----

    void skip_space() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
            ++pos_;
        }
    }

    // One value, iteratively: containers push frames instead of recursing.
    bool value() {
        std::vector<Frame> frames;
        while (true) {
            skip_space();
            if (pos_ >= text_.size()) return false;
            Value v;
            char c = text_[pos_];
            if (c == '{' || c == '[') {
                // Checked before the push, so exactly `kMaxDepth` containers may be open at once.
                if (frames.size() >= kMaxDepth) return false;
                bool object = c == '{';
                ++pos_;
                frames.push_back({object, pending_.size()});
                skip_space();
                // An empty container must be caught before a slot is opened for its first entry.
                // After a comma there is no such check, so `[1,]` fails when `]` is read as a
                // value.
                if (pos_ < text_.size() && text_[pos_] == (object ? '}' : ']')) {
                    ++pos_;
                    v = close(frames);
                } else {
                    if (object) {
                        if (!key()) return false;
                    } else {
                        // An array element gets a slot with an empty key, filled in once its value
                        // is complete.
                        pending_.push_back({});
                    }
                    continue;
                }
            } else if (!scalar(v)) {
                return false;
            }
            // Place the finished value; close every container it completes.
            while (true) {
                if (frames.empty()) {
                    document_.root_ = v;
                    return true;
                }
                // The last pending entry is the slot opened for this value: if the value is a
                // container, `close` has already removed the entries above that slot.
                pending_.back().value = v;
                skip_space();
                if (pos_ >= text_.size()) return false;
                char next = text_[pos_++];
                bool object = frames.back().object;
                if (next == ',') {
                    if (object) {
                        skip_space();
                        if (!key()) return false;
                    } else {
                        pending_.push_back({});
                    }
                    // Back to the outer loop, which reads the value for the slot just opened.
                    break;
                }
                if (next != (object ? '}' : ']')) return false;
                // The closed container is now the finished value and goes round again to be placed
                // one level up; `[[1]]` closes twice in this loop.
                v = close(frames);
            }
        }
    }

    // Reads `"key" :` and opens a pending member for its value.
    bool key() {
        if (pos_ >= text_.size() || text_[pos_] != '"') return false;
        Value name;
        if (!string(name)) return false;
        skip_space();
        if (pos_ >= text_.size() || text_[pos_] != ':') return false;
        ++pos_;
        // The key is a view into the text or the arena, so it stays valid after the local `name`
        // is gone.
        pending_.push_back({name.string(), {}});
        return true;
    }

    // Ends the innermost container: its pending members move into the arena.
    Value close(std::vector<Frame>& frames) {
        Frame frame = frames.back();
        frames.pop_back();
        std::size_t count = pending_.size() - frame.start;
        Value v;
        v.type = frame.object ? Value::Type::Object : Value::Type::Array;
        if (frame.object) {
            auto* members = static_cast<Member*>(allocate(count * sizeof(Member)));
            std::copy(pending_.begin() + static_cast<std::ptrdiff_t>(frame.start), pending_.end(), members);
            // May be smaller than `count` when keys repeat; the surplus entries stay unused in the
            // arena.
            v.size = sort_members(members, count);
            v.members = members;
        } else {
            auto* items = static_cast<Value*>(allocate(count * sizeof(Value)));
            for (std::size_t i = 0; i < count; ++i) items[i] = pending_[frame.start + i].value;
            v.size = count;
            v.items = items;
        }
        // Must come after the copy. It leaves the parent's slot, if there is one, as the last
        // entry, as the caller expects.
        pending_.resize(frame.start);
        return v;
    }

    // Sorts by key bytes; of equal keys the later one stays. Returns the new count.
    static std::size_t sort_members(Member* members, std::size_t count) {
        auto less = [](const Member& a, const Member& b) { return a.key < b.key; };
        // The sort has to be stable: equal keys must keep their order in the text for the later
        // one to win below. Members already in order skip the sort.
        if (!std::is_sorted(members, members + count, less)) std::stable_sort(members, members + count, less);
        std::size_t out = 0;
        for (std::size_t i = 0; i < count; ++i) {
            // `{"a":1,"b":2,"a":3}` is sorted to a:1, a:3, b:2; the first is skipped because its
            // neighbour has the same key, leaving a:3, b:2 and a count of 2.
            if (i + 1 < count && members[i + 1].key == members[i].key) continue;
            members[out++] = members[i];
        }
        return out;
    }

    // Picks the reader by the first character; `pos_` must be inside the text.
    bool scalar(Value& v) {
        char c = text_[pos_];
        if (c == '"') return string(v);
        if (c == '-' || (c >= '0' && c <= '9')) return number(v);
        auto literal = [&](std::string_view word) {
            if (text_.substr(pos_, word.size()) != word) return false;
            pos_ += word.size();
            return true;
        };
        // A fresh value is already Null, so there is nothing to set.
        if (literal("null")) return true;
        v.type = Value::Type::Boolean;
        if (literal("true")) {
            v.boolean = true;
            return true;
        }
        return literal("false");
    }

    // Checks the JSON grammar by hand before converting, because `std::from_chars` also accepts
    // forms that JSON forbids, such as `01` or `1.`.
    bool number(Value& v) {
        std::size_t start = pos_;
        auto digits = [&] {
            std::size_t from = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
            return pos_ - from;
        };
        if (text_[pos_] == '-') ++pos_;
        std::size_t whole_start = pos_;
        std::size_t whole = digits();
        if (whole == 0 || (whole > 1 && text_[whole_start] == '0')) return false;
        bool is_float = false;
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            if (digits() == 0) return false;
            is_float = true;
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            if (digits() == 0) return false;
            is_float = true;
        }
        const char* first = text_.data() + start;
        const char* last = text_.data() + pos_;
        if (!is_float) {
            // A negative integer below the signed 64-bit range fails the conversion and falls
            // through to the float case.
            if (*first == '-') {
                v.type = Value::Type::Integer;
                if (std::from_chars(first, last, v.integer).ec == std::errc()) return true;
            } else {
                std::uint64_t value = 0;
                if (std::from_chars(first, last, value).ec == std::errc()) {
                    // Unsigned is kept for values that do not fit the signed type:
                    // 9223372036854775807 is Integer, 9223372036854775808 is Unsigned, and
                    // 18446744073709551616 fits neither and becomes a float.
                    if (value <= static_cast<std::uint64_t>(INT64_MAX)) {
                        v.type = Value::Type::Integer;
                        v.integer = static_cast<std::int64_t>(value);
                    } else {
                        v.type = Value::Type::Unsigned;
                        v.unsigned_integer = value;
                    }
                    return true;
                }
            }
        }
        // Integers beyond 64 bits are floats, as in `json::parse`; a float out of
        // range (too large, or underflowing) is left to it.
        v.type = Value::Type::Float;
        return std::from_chars(first, last, v.number).ec == std::errc();
    }

    bool string(Value& v) {
        ++pos_;  // the opening quote
        std::size_t start = pos_;
        while (pos_ < text_.size()) {
            auto c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"') {
                v.type = Value::Type::String;
                v.text = text_.data() + start;
                v.size = pos_ - start;
                ++pos_;
                return true;
            }
            // `pos_` stays on the backslash and `start` is passed along, so the plain part already
            // scanned is copied rather than read again.
            if (c == '\\') return escaped_string(v, start);
            if (c < 0x20) return false;
            ++pos_;
        }
        return false;
    }

    static int hex_digit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Reads exactly four hex digits, high digit first: `00e9` gives 14 * 16 + 9 = 233.
    bool read_hex4(char32_t& out) {
        if (pos_ + 4 > text_.size()) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            int d = hex_digit(text_[pos_++]);
            if (d < 0) return false;
            out = out * 16 + static_cast<char32_t>(d);
        }
        return true;
    }

    // A string with escapes, decoded into the arena; `pos_` stands on the first "\".
    bool escaped_string(Value& v, std::size_t start) {
        std::string& decoded = scratch_;
        decoded.assign(text_, start, pos_ - start);
        while (pos_ < text_.size()) {
            auto c = static_cast<unsigned char>(text_[pos_++]);
            if (c == '"') {
                // The scratch string is reused by the next string with escapes, so the decoded
                // bytes need a copy that lasts as long as the document.
                char* copy = static_cast<char*>(allocate(decoded.size() + 1));
                std::memcpy(copy, decoded.data(), decoded.size());
                v.type = Value::Type::String;
                v.text = copy;
                v.size = decoded.size();
                return true;
            }
            if (c < 0x20) return false;
            if (c != '\\') {
                decoded.push_back(static_cast<char>(c));
                continue;
            }
            if (pos_ >= text_.size()) return false;
            switch (text_[pos_++]) {
                case '"': decoded.push_back('"'); break;
                case '\\': decoded.push_back('\\'); break;
                case '/': decoded.push_back('/'); break;
                case 'b': decoded.push_back('\b'); break;
                case 'f': decoded.push_back('\f'); break;
                case 'n': decoded.push_back('\n'); break;
                case 'r': decoded.push_back('\r'); break;
                case 't': decoded.push_back('\t'); break;
                case 'u': {
                    char32_t cp;
                    if (!read_hex4(cp)) return false;
                    // A low surrogate is valid only behind a high one, which the next branch reads
                    // as a pair.
                    if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        char32_t low;
                        if (text_.substr(pos_, 2) != "\\u") return false;
                        pos_ += 2;
                        if (!read_hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    base::utf8::append(decoded, cp);
                    break;
                }
                default: return false;
            }
        }
        return false;
    }

    std::string_view text_;
    Document& document_;
    std::size_t pos_ = 0;
    std::vector<Member> pending_;  // members and elements of the open containers, innermost last
    std::string scratch_;
    // The first free byte of the newest block, with `left_` bytes behind it; starting at zero
    // makes the first request that needs space allocate a block.
    std::byte* next_ = nullptr;
    std::size_t left_ = 0;
};

std::optional<Document> Document::parse(std::string_view text) {
    // Checking the whole text first lets the string readers pass bytes from 0x80 up without
    // looking at them.
    if (!base::utf8::is_valid(text)) return std::nullopt;
    Document document;
    DocumentParser parser(text, document);
    if (!parser.run()) return std::nullopt;
    // Moving the document hands over the block owners and leaves the blocks in place, so pointers
    // inside the tree stay valid.
    return document;
}

}  // namespace varnel::formats::json
