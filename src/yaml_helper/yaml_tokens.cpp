#include "yaml_tokens.h"

#include <algorithm>

namespace varnel::formats::yaml {

// One pass over the text with the state a YAML scanner keeps: the block indentation
// stack, the flow level, and whether a simple key may start. Where it cannot be sure
// what the library will make of a stretch, it counts that stretch as tokens rather
// than skipping it, so the count errs on the high side.
class TokenScanner {
public:
    TokenScanner(std::string_view text, std::size_t max_flow_depth, TokenIndex& index)
        : t_(text), n_(text.size()), max_flow_depth_(max_flow_depth), index_(index) {}

    void run() {
        if (t_.starts_with("\xEF\xBB\xBF")) i_ = line_start_ = 3;
        while (true) {
            skip_to_token();
            if (i_ >= n_) break;
            if (flow_ == 0) unroll(column());
            next_token();
        }
        while (index_.before_.size() <= n_ / TokenIndex::kBlock + 1) index_.before_.push_back(tokens_);
    }

private:
    static bool is_break(char c) { return c == '\n' || c == '\r'; }
    static bool is_blank(char c) { return c == ' ' || c == '\t'; }
    static bool is_flow_indicator(char c) { return c == ',' || c == '[' || c == ']' || c == '{' || c == '}'; }

    char at(std::size_t p) const { return p < n_ ? t_[p] : '\0'; }
    bool blank_or_end(std::size_t p) const { return p >= n_ || is_blank(t_[p]) || is_break(t_[p]); }
    long column() const { return static_cast<long>(i_ - line_start_); }

    bool document_marker(std::size_t p) const {
        return p == line_start_ && (t_.substr(p, 3) == "---" || t_.substr(p, 3) == "...") && blank_or_end(p + 3);
    }

    void token() {
        while (index_.before_.size() <= i_ / TokenIndex::kBlock) index_.before_.push_back(tokens_);
        ++tokens_;
    }

    void skip_line() {
        while (i_ < n_ && !is_break(t_[i_])) ++i_;
    }

    void skip_break() {
        if (t_[i_] == '\r' && at(i_ + 1) == '\n') ++i_;
        line_start_ = ++i_;
        document_line_ = false;
    }

    void new_line_in_block() {
        if (flow_ > 0) return;
        key_allowed_ = true;
        key_column_.reset();
    }

    void skip_to_token() {
        while (i_ < n_) {
            char c = t_[i_];
            if (is_blank(c)) {
                ++i_;
            } else if (c == '#') {
                skip_line();
            } else if (is_break(c)) {
                skip_break();
                new_line_in_block();
            } else {
                return;
            }
        }
    }

    // Block collections open where a key or an entry stands further right than the
    // current indentation, and close when a line starts left of it.
    void roll(long col) {
        if (indent_ >= col) return;
        indents_.push_back(indent_);
        indent_ = col;
    }

    void unroll(long col) {
        while (indent_ > col) {
            indent_ = indents_.back();
            indents_.pop_back();
        }
    }

    void save_key() {
        if (key_allowed_ && flow_ == 0) key_column_ = column();
    }

    void next_token() {
        char c = t_[i_];
        bool after_json_node = after_json_node_;
        after_json_node_ = false;
        token();
        if (column() == 0 && c == '%') {
            skip_line();
            return;
        }
        if (document_marker(i_)) {
            unroll(-1);
            i_ += 3;
            key_allowed_ = false;
            key_column_.reset();
            document_line_ = true;
            return;
        }
        switch (c) {
            case '[':
            case '{':
                save_key();
                if (++flow_ > max_flow_depth_ && !index_.too_deep_) index_.too_deep_ = i_;
                ++i_;
                key_allowed_ = true;
                return;
            case ']':
            case '}':
                if (flow_ > 0) --flow_;
                ++i_;
                key_allowed_ = false;
                after_json_node_ = true;
                return;
            case ',':
                ++i_;
                key_allowed_ = true;
                return;
            default: break;
        }
        char next = at(i_ + 1);
        bool spaced = blank_or_end(i_ + 1);
        if ((c == '-' && spaced) || (c == '?' && (spaced || (flow_ > 0 && is_flow_indicator(next))))) {
            if (flow_ == 0) roll(column());
            ++i_;
            key_allowed_ = flow_ == 0 || c == '?';
            key_column_.reset();
            return;
        }
        if (c == ':' && (spaced || (flow_ > 0 && (is_flow_indicator(next) || after_json_node)))) {
            if (flow_ == 0) roll(key_column_.value_or(column()));
            ++i_;
            key_allowed_ = flow_ == 0;
            key_column_.reset();
            return;
        }
        if (c == '*' || c == '&' || c == '!') {
            save_key();
            property(c);
            key_allowed_ = false;
            return;
        }
        if ((c == '|' || c == '>') && flow_ == 0) {
            block_scalar();
            return;
        }
        save_key();
        if (c == '\'' || c == '"') {
            quoted(c);
            key_allowed_ = false;
            after_json_node_ = true;
            return;
        }
        plain();
    }

    // An anchor or an alias: one token up to white space or a flow indicator. A tag
    // runs on over URI characters as libfyaml reads them, "[", "]" and "," included,
    // except a "," or "]" before white space.
    void property(char c) {
        ++i_;
        if (c == '!' && at(i_) == '<') {
            while (i_ < n_ && t_[i_] != '>' && !is_break(t_[i_])) ++i_;
            if (at(i_) == '>') ++i_;
            return;
        }
        if (c != '!') {
            while (i_ < n_ && !blank_or_end(i_) && !is_flow_indicator(t_[i_])) ++i_;
            return;
        }
        auto uri = [](char u) {
            return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                   std::string_view("-_;/?:@&=+$,.!~*'()[]%").find(u) != std::string_view::npos;
        };
        while (i_ < n_ && uri(t_[i_]) && !((t_[i_] == ',' || t_[i_] == ']') && blank_or_end(i_ + 1))) ++i_;
    }

    void quoted(char quote) {
        ++i_;
        while (i_ < n_) {
            char c = t_[i_];
            if (is_break(c)) {
                skip_break();
                if (document_marker(i_)) return;  // the library stops there with an error
                continue;
            }
            ++i_;
            if (c == quote) {
                if (quote == '\'' && at(i_) == '\'') {
                    ++i_;
                    continue;
                }
                return;
            }
            if (quote == '"' && c == '\\' && i_ < n_) {
                if (is_break(t_[i_])) skip_break();
                else ++i_;
            }
        }
    }

    // A plain scalar goes on over line breaks while the next line is indented further
    // than the block it stands in (in flow context, always); a comment, ": " or a
    // document marker ends it, and so does a flow indicator in flow context.
    void plain() {
        long min_indent = indent_ + 1;
        key_allowed_ = false;
        while (i_ < n_) {
            while (i_ < n_ && !is_blank(t_[i_]) && !is_break(t_[i_])) {
                char c = t_[i_];
                bool value = c == ':' && (blank_or_end(i_ + 1) || (flow_ > 0 && is_flow_indicator(at(i_ + 1))));
                if (value || (flow_ > 0 && is_flow_indicator(c))) return;
                ++i_;
            }
            while (i_ < n_ && is_blank(t_[i_])) ++i_;
            if (i_ >= n_ || t_[i_] == '#') return;
            if (!is_break(t_[i_])) continue;
            while (i_ < n_ && is_break(t_[i_])) {
                skip_break();
                while (i_ < n_ && is_blank(t_[i_])) ++i_;
            }
            if (i_ >= n_ || t_[i_] == '#' || document_marker(line_start_) ||
                (flow_ == 0 && column() < min_indent)) {
                key_allowed_ = true;
                new_line_in_block();
                return;
            }
        }
    }

    // A literal or folded scalar: its header line, then every line indented at least
    // as far as the first non-empty one (at least one more than the block around it;
    // right after "---" it may start at the margin), and the empty lines between.
    void block_scalar() {
        bool at_document_start = document_line_ && indent_ < 0;
        ++i_;
        long increment = 0;
        for (int k = 0; k < 2 && i_ < n_; ++k) {
            char c = t_[i_];
            if (c == '+' || c == '-') {
                ++i_;
            } else if (c >= '1' && c <= '9') {
                increment = c - '0';
                ++i_;
            } else {
                break;
            }
        }
        skip_line();
        if (i_ >= n_) return;
        skip_break();
        long block_indent;
        if (increment > 0) {
            block_indent = indent_ >= 0 ? indent_ + increment : increment;
        } else {
            long widest = 0;
            std::size_t p = i_;
            while (p < n_) {
                std::size_t q = p;
                while (q < n_ && t_[q] == ' ') ++q;
                widest = std::max(widest, static_cast<long>(q - p));
                if (q >= n_ || !is_break(t_[q])) break;
                p = q + (t_[q] == '\r' && at(q + 1) == '\n' ? 2 : 1);
            }
            block_indent = std::max({widest, indent_ + 1, at_document_start ? 0L : 1L});
        }
        while (i_ < n_) {
            std::size_t p = i_;
            while (p < n_ && t_[p] == ' ' && static_cast<long>(p - i_) < block_indent) ++p;
            if (p >= n_) {
                i_ = p;
                break;
            }
            if (is_break(t_[p])) {
                i_ = p;
                skip_break();
                continue;
            }
            if (static_cast<long>(p - i_) < block_indent || document_marker(i_)) break;
            i_ = p;
            skip_line();
            if (i_ < n_) skip_break();
        }
        new_line_in_block();
    }

    std::string_view t_;
    std::size_t n_;
    std::size_t max_flow_depth_;
    TokenIndex& index_;

    std::size_t i_ = 0;
    std::size_t line_start_ = 0;
    std::size_t tokens_ = 0;
    std::size_t flow_ = 0;
    long indent_ = -1;
    std::vector<long> indents_;
    bool key_allowed_ = true;
    std::optional<long> key_column_;
    bool after_json_node_ = false;
    bool document_line_ = false;  // the current line began with "---"
};

TokenIndex::TokenIndex(std::string_view text, std::size_t max_flow_depth) {
    TokenScanner(text, max_flow_depth, *this).run();
}

std::size_t TokenIndex::count(std::size_t from, std::size_t to) const {
    std::size_t last = std::min((to + kBlock - 1) / kBlock, before_.size() - 1);
    std::size_t first = std::min(from / kBlock, last);
    return before_[last] - before_[first];
}

}  // namespace varnel::formats::yaml
