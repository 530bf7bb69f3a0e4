/*
 * Turns HTML into Markdown by parsing it with Gumbo into an arena and walking the tree with an
 * explicit stack. Each element is opened before its children and closed after them, and the two
 * steps must change the shared counters in matching pairs. Running text gathers in one inline
 * buffer until a block boundary flushes it as a paragraph, while code goes through a separate
 * capture buffer and a table is held back until it closes. Finished lines pass through the open
 * quotes and list items, which add their prefixes.
 */
#include "transforms/builtin/html_markdown.h"

#include <gumbo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/large_buffer.h"
#include "transforms/builtin/html_nesting.h"
#include "transforms/builtin/parse_arena.h"

namespace varnel::transforms::builtin {
namespace {

// What an element means for the output. Transparent elements add nothing themselves but their
// children are walked; Skip drops the whole subtree, and open() also assigns it to elements that
// are finished as soon as they are opened.
enum class Kind {
    Transparent,
    Skip,
    Block,
    Heading,
    Break,
    Rule,
    Blockquote,
    List,
    Item,
    Pre,
    Code,
    Strong,
    Emphasis,
    Strike,
    Link,
    Image,
    Table,
    Row,
    Cell,
    Caption,
    Sup,
    Sub,
    Input,
};

Kind kind_of(const GumboElement& e) {
    // SVG and MathML content is dropped with everything inside it.
    if (e.tag_namespace != GUMBO_NAMESPACE_HTML) return Kind::Skip;
    switch (e.tag) {
        case GUMBO_TAG_HEAD: case GUMBO_TAG_TITLE: case GUMBO_TAG_BASE: case GUMBO_TAG_LINK: case GUMBO_TAG_META:
        case GUMBO_TAG_STYLE: case GUMBO_TAG_SCRIPT: case GUMBO_TAG_NOSCRIPT: case GUMBO_TAG_TEMPLATE:
        case GUMBO_TAG_IFRAME: case GUMBO_TAG_EMBED: case GUMBO_TAG_OBJECT: case GUMBO_TAG_PARAM:
        case GUMBO_TAG_VIDEO: case GUMBO_TAG_AUDIO: case GUMBO_TAG_SOURCE: case GUMBO_TAG_TRACK:
        case GUMBO_TAG_CANVAS: case GUMBO_TAG_MAP: case GUMBO_TAG_AREA: case GUMBO_TAG_SELECT:
        case GUMBO_TAG_DATALIST: case GUMBO_TAG_TEXTAREA: case GUMBO_TAG_APPLET: case GUMBO_TAG_FRAMESET:
        case GUMBO_TAG_FRAME: case GUMBO_TAG_NOFRAMES: case GUMBO_TAG_NOEMBED: case GUMBO_TAG_RP:
            return Kind::Skip;
        case GUMBO_TAG_BODY: case GUMBO_TAG_ARTICLE: case GUMBO_TAG_SECTION: case GUMBO_TAG_NAV:
        case GUMBO_TAG_ASIDE: case GUMBO_TAG_HGROUP: case GUMBO_TAG_HEADER: case GUMBO_TAG_FOOTER:
        case GUMBO_TAG_ADDRESS: case GUMBO_TAG_P: case GUMBO_TAG_DL: case GUMBO_TAG_DT: case GUMBO_TAG_DD:
        case GUMBO_TAG_FIGURE: case GUMBO_TAG_FIGCAPTION: case GUMBO_TAG_MAIN: case GUMBO_TAG_DIV:
        case GUMBO_TAG_FORM: case GUMBO_TAG_FIELDSET: case GUMBO_TAG_LEGEND: case GUMBO_TAG_DETAILS:
        case GUMBO_TAG_SUMMARY: case GUMBO_TAG_CENTER: case GUMBO_TAG_MULTICOL:
            return Kind::Block;
        case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_H5:
        case GUMBO_TAG_H6:
            return Kind::Heading;
        case GUMBO_TAG_BR: return Kind::Break;
        case GUMBO_TAG_HR: return Kind::Rule;
        case GUMBO_TAG_BLOCKQUOTE: return Kind::Blockquote;
        case GUMBO_TAG_UL: case GUMBO_TAG_OL: case GUMBO_TAG_MENU: case GUMBO_TAG_DIR: return Kind::List;
        case GUMBO_TAG_LI: return Kind::Item;
        case GUMBO_TAG_PRE: case GUMBO_TAG_LISTING: case GUMBO_TAG_XMP: case GUMBO_TAG_PLAINTEXT:
            return Kind::Pre;
        case GUMBO_TAG_CODE: case GUMBO_TAG_KBD: case GUMBO_TAG_SAMP: case GUMBO_TAG_TT: return Kind::Code;
        case GUMBO_TAG_B: case GUMBO_TAG_STRONG: return Kind::Strong;
        case GUMBO_TAG_I: case GUMBO_TAG_EM: case GUMBO_TAG_CITE: case GUMBO_TAG_VAR: case GUMBO_TAG_DFN:
            return Kind::Emphasis;
        case GUMBO_TAG_DEL: case GUMBO_TAG_S: case GUMBO_TAG_STRIKE: return Kind::Strike;
        case GUMBO_TAG_A: return Kind::Link;
        case GUMBO_TAG_IMG: case GUMBO_TAG_IMAGE: return Kind::Image;
        case GUMBO_TAG_TABLE: return Kind::Table;
        case GUMBO_TAG_TR: return Kind::Row;
        case GUMBO_TAG_TD: case GUMBO_TAG_TH: return Kind::Cell;
        case GUMBO_TAG_CAPTION: return Kind::Caption;
        case GUMBO_TAG_SUP: return Kind::Sup;
        case GUMBO_TAG_SUB: return Kind::Sub;
        case GUMBO_TAG_INPUT: return Kind::Input;
        // Tags not listed, such as span or tbody, let their text through as if they were not
        // there.
        default: return Kind::Transparent;
    }
}

// A missing attribute and an empty one look the same to the caller. The view points into the parse
// tree and lives no longer than it.
std::string_view attribute(const GumboElement& e, const char* name) {
    const GumboAttribute* a = gumbo_get_attribute(&e.attributes, name);
    return a ? std::string_view(a->value) : std::string_view();
}

bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string_view trim_spaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Used to size code delimiters, which must be longer than any run inside: "a``b`" gives 2 for the
// backtick.
std::size_t longest_run(std::string_view s, char c) {
    std::size_t best = 0, run = 0;
    for (char x : s) {
        run = x == c ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

// A link or image destination: characters that would end or break it are encoded.
std::string destination(std::string_view url) {
    std::string out;
    for (char c : trim_spaces(url)) {
        auto u = static_cast<unsigned char>(c);
        // A space becomes %20: the high half of 0x20 picks '2' and the low half '0'. Bytes above
        // 0x7F pass unchanged.
        if (u <= 0x20 || c == '<' || c == '>' || u == 0x7F) {
            static constexpr char hex[] = "0123456789ABCDEF";
            out.push_back('%');
            out.push_back(hex[u >> 4]);
            out.push_back(hex[u & 15]);
        } else {
            // Parentheses delimit the destination, so those within it need a backslash to be read
            // as part of it.
            if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
            out.push_back(c);
        }
    }
    return out;
}

// The result brings its own leading space, so callers append it directly after the destination,
// and an empty title adds nothing.
std::string link_title(std::string_view title) {
    if (title.empty()) return {};
    std::string out = " \"";
    for (char c : title) {
        if (c == '"' || c == '\\') out.push_back('\\');
        // Line breaks become spaces, since a blank line inside the title would end the paragraph
        // and with it the link.
        out.push_back(is_html_space(c) ? ' ' : c);
    }
    out.push_back('"');
    return out;
}

// Escapes what would start a block at the beginning of a line of a paragraph.
std::string escape_line_start(std::string_view line) {
    std::string out;
    out.reserve(line.size() + 1);
    char c = line.empty() ? '\0' : line.front();
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    // '=' and '-' matter even without a space after them, because a line of them turns the line
    // above into a heading. A '*' needs no case here, as append_escaped has already dealt with it.
    if (c == '#' || c == '>' || c == '-' || c == '+' || c == '=') {
        out.push_back('\\');
        out.append(line);
    } else if (digits > 0 && digits < line.size() && (line[digits] == '.' || line[digits] == ')')) {
        out.append(line.substr(0, digits));
        out.push_back('\\');
        out.append(line.substr(digits));
    } else {
        out.append(line);
    }
    return out;
}

// An open quote or list item. For the item "10. " the later lines get four spaces, which keeps
// them inside it.
struct Container {
    std::string first;  // prefix of the first line
    std::string rest;   // prefix of the lines after it
    bool started = false;
    bool item = false;
};

struct ListState {
    bool ordered = false;
    long number = 1;
};

// A table under construction. Alignments are recorded from the first row only, and the caption
// waits here until the table is written.
struct TableState {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> align;
    std::string caption;
    bool active = false;
};

// One open element on the walk. The mark is an offset into the inline buffer and means something
// only while the generation still equals the converter's, since every reset of that buffer raises
// the latter.
struct Frame {
    const GumboNode* node;
    Kind kind;
    unsigned next = 0;
    std::size_t mark = 0;    // where this element's inline content starts
    std::uint64_t generation = 0;
    bool pushed = false;     // pushed a container, a list or a table
    bool marked = false;     // emits delimiters around its content
};

constexpr std::size_t kMaxContainers = 32;  // deeper quoting and lists add no more prefixes
// Bounds the cells of one row, so that large colspan values cannot make it grow without limit.
constexpr std::size_t kMaxColumns = 1000;

class Converter {
public:
    // Only a pointer is kept, so the vector must outlive the converter.
    explicit Converter(const std::vector<std::string_view>& lifted) : lifted_(&lifted) {}

    // The stack is a vector instead of recursion, so deeply nested markup does not use up the call
    // stack.
    std::string run(const GumboNode* root) {
        std::vector<Frame> stack;
        if (root->type == GUMBO_NODE_ELEMENT) stack.push_back(open(root));
        while (!stack.empty()) {
            Frame& f = stack.back();
            const GumboVector& children = f.node->v.element.children;
            if (f.next < children.length) {
                // The index moves on before visit(), because visit() may push a frame and so
                // invalidate the reference f.
                auto* child = static_cast<const GumboNode*>(children.data[f.next++]);
                visit(child, stack);
            } else {
                // Copied out first, since pop_back destroys the frame that close() still needs.
                Frame done = f;
                stack.pop_back();
                close(done);
            }
        }
        // Text after the last block has met no boundary yet and would be lost without this.
        flush_inline();
        return std::move(out_);
    }

private:
    void visit(const GumboNode* node, std::vector<Frame>& stack) {
        switch (node->type) {
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_WHITESPACE:
            case GUMBO_NODE_CDATA:
                text(node->v.text.text);
                return;
            case GUMBO_NODE_ELEMENT: {
                Frame f = open(node);
                // A skipped element is never pushed and so never closed; open() must leave no
                // counter raised for one.
                if (f.kind != Kind::Skip) stack.push_back(f);
                return;
            }
            default:
                return;  // comments, templates, the document node
        }
    }

    // ---- output lines ----

    bool container_started() const { return containers_.empty() ? !out_.empty() : containers_.back().started; }

    // Writes the blank line owed between two blocks, unless the innermost container has no line
    // yet. Inside a quote that line is ">", the prefixes with their trailing spaces cut. A list
    // that directly follows an item's text is written without it, which keeps the outer list
    // tight.
    void begin_block(bool list = false) {
        if (separate_ && container_started() && !(list && tight_item_text_)) {
            std::string prefix;
            for (const auto& c : containers_) prefix += c.rest;
            while (!prefix.empty() && prefix.back() == ' ') prefix.pop_back();
            out_ += prefix;
            out_ += '\n';
        }
        separate_ = false;
        tight_item_text_ = false;
    }

    // Each container spends its first prefix once. A list item in a quote starts with "> - " and
    // goes on with ">   ".
    void emit_line(std::string_view line) {
        for (auto& c : containers_) {
            out_ += c.started ? c.rest : c.first;
            c.started = true;
        }
        out_ += line;
        out_ += '\n';
    }

    // Only notes that a separator is owed; the next begin_block writes it, so the output does not
    // end in a blank line.
    void end_block() { separate_ = true; }

    // ---- inline text ----

    void emit_space() {
        // The pending space is written only when more content arrives, so runs of white space
        // collapse to one and a line neither starts nor ends with it.
        if (space_ && !inline_.empty() && inline_.back() != '\n' && inline_.back() != ' ') inline_ += ' ';
        space_ = false;
    }

    // A text node: its placeholders stand for runs lifted out before parsing.
    void text(std::string_view raw) {
        // The vector is a member so that its storage is reused from one text node to the next.
        segments_.clear();
        split_lifted_text(raw, *lifted_, segments_);
        for (const TextSegment& segment : segments_) {
            if (pre_ > 0) {
                capture_raw(segment);
            } else if (code_ > 0) {
                capture_collapsed(segment.text);
            } else {
                append_escaped(segment.text);
            }
        }
    }

    // Preformatted text keeps its line breaks, normalised as the parser does.
    void capture_raw(const TextSegment& segment) {
        // Text that went through the parser already has plain line feeds; only lifted runs can
        // still hold carriage returns.
        if (!segment.lifted) {
            capture_ += segment.text;
            return;
        }
        std::string_view t = segment.text;
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t[i] != '\r') {
                capture_ += t[i];
            } else if (i + 1 >= t.size() || t[i + 1] != '\n') {
                capture_ += '\n';
            }
        }
    }

    // White space inside a code span shrinks to single spaces. At the very start it is only
    // remembered, because close_code places it outside the backticks.
    void capture_collapsed(std::string_view t) {
        for (char c : t) {
            if (is_html_space(c)) {
                if (!capture_.empty() && capture_.back() != ' ') capture_ += ' ';
                else if (capture_.empty()) code_space_before_ = true;
            } else {
                capture_ += c;
            }
        }
    }

    void append_escaped(std::string_view t) {
        for (std::size_t i = 0; i < t.size(); ++i) {
            char c = t[i];
            if (is_html_space(c)) {
                space_ = true;
                continue;
            }
            emit_space();
            // At the end of the segment the next character is unknown, as another node may follow;
            // '<' and '&' are then escaped as a precaution.
            char next = i + 1 < t.size() ? t[i + 1] : '\0';
            switch (c) {
                case '\\': case '`': case '*': case '[': case ']': case '~': case '|':
                    inline_ += '\\';
                    break;
                // An underscore between letters or digits cannot open emphasis, so snake_case
                // stays bare while "_x" gets a backslash. The previous character is read after
                // emit_space, so a pending space counts.
                case '_': {
                    char prev = inline_.empty() ? '\0' : inline_.back();
                    if (!is_ascii_alnum(prev) || !is_ascii_alnum(next)) inline_ += '\\';
                    break;
                }
                case '<':
                    // "a < b" needs no backslash; "<b", "</" and "<!" could be read as a tag or
                    // comment.
                    if (next == '\0' || is_ascii_alpha(next) || next == '/' || next == '!' || next == '?') {
                        inline_ += '\\';
                    }
                    break;
                case '&':
                    if (next == '\0' || is_ascii_alpha(next) || next == '#') inline_ += '\\';
                    break;
                default:
                    break;
            }
            inline_ += c;
        }
    }

    // Writes the collected inline content as a paragraph. Hard breaks ("\\" at the end
    // of a line) survive only between two lines that hold text.
    void flush_inline() {
        // line_break leaves a backslash and a line feed in the buffer for each hard break. The
        // text is cut there, the markers are removed and empty lines dropped, so a<br><br>b comes
        // out as two lines with one break between them.
        std::string_view all = inline_;
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (true) {
            std::size_t nl = all.find('\n', start);
            bool last = nl == std::string_view::npos;
            std::string_view line = all.substr(start, last ? std::string_view::npos : nl - start);
            if (!last && line.ends_with('\\')) line.remove_suffix(1);
            line = trim_spaces(line);
            if (!line.empty()) lines.push_back(escape_line_start(line));
            if (last) break;
            start = nl + 1;
        }
        if (!lines.empty()) {
            begin_block();
            for (std::size_t i = 0; i < lines.size(); ++i) {
                // The marker is put back on every line except the last, where a backslash would
                // show as text.
                emit_line(i + 1 < lines.size() ? lines[i] + "\\" : lines[i]);
            }
            end_block();
            // Set after begin_block, which clears it: a nested list coming next may follow this
            // text without a blank line.
            tight_item_text_ = !containers_.empty() && containers_.back().item;
        }
        // Runs even when nothing was written, so marks taken before the boundary stop being valid.
        reset_inline();
    }

    void reset_inline() {
        inline_.clear();
        space_ = false;
        // Offsets held by open frames now refer to text that is gone; the new number tells
        // mark_intact so.
        ++generation_;
    }

    // Inline content between `mark` and the end, when no paragraph ended since it began.
    bool mark_intact(const Frame& f) const { return f.generation == generation_ && f.mark <= inline_.size(); }

    // Leading white space of a marked span belongs before its delimiter.
    void skip_leading_space(Frame& f) {
        while (f.mark < inline_.size() && inline_[f.mark] == ' ') ++f.mark;
    }

    // Puts delimiters around what an element added: with "see word" and a mark of 4 the result is
    // "see **word**". Nothing is written if the element added no text or a paragraph ended inside
    // it.
    void wrap(Frame& f, std::string_view open, std::string_view close) {
        if (!mark_intact(f)) return;
        skip_leading_space(f);
        if (f.mark >= inline_.size()) return;
        inline_.insert(f.mark, open);
        // A trailing space is still pending and not in the buffer, so the closing delimiter
        // touches the last word, as Markdown requires.
        inline_ += close;
    }

    Frame marked(const GumboNode* node, Kind kind) {
        // The space before the element must be written ahead of the mark, or it would end up
        // inside the delimiters.
        if (pre_ == 0 && code_ == 0) emit_space();
        Frame f{node, kind};
        f.mark = inline_.size();
        f.generation = generation_;
        return f;
    }

    // ---- elements ----

    Frame open(const GumboNode* node) {
        // Every counter raised below is lowered in close() for the same frame; the pushed and
        // marked flags record which branch was taken, so that close() undoes exactly that.
        const GumboElement& e = node->v.element;
        Kind kind = kind_of(e);
        Frame f{node, kind};
        switch (kind) {
            case Kind::Skip: return f;
            case Kind::Transparent: return f;
            case Kind::Block:
                block_boundary();
                return f;
            case Kind::Heading:
                // The boundary comes before the counter is raised; the other way round, the
                // preceding paragraph would stay in the buffer and become part of the heading.
                block_boundary();
                if (inline_only_ == 0) f.pushed = true;
                ++inline_only_;
                return f;
            case Kind::Break:
                line_break();
                // Nothing remains to be closed, and Skip keeps the frame off the stack.
                f.kind = Kind::Skip;
                return f;
            case Kind::Rule:
                if (inline_only_ > 0) {
                    space_ = true;
                } else {
                    flush_inline();
                    begin_block();
                    emit_line("---");
                    end_block();
                }
                f.kind = Kind::Skip;
                return f;
            case Kind::Blockquote:
                block_boundary();
                // The separator is written before the container is pushed, so the blank line lies
                // outside the quote. Beyond the limit the content still appears, only without
                // another prefix.
                if (inline_only_ == 0 && containers_.size() < kMaxContainers) {
                    begin_block();
                    containers_.push_back({"> ", "> "});
                    f.pushed = true;
                }
                return f;
            case Kind::List: open_list(f, e); return f;
            case Kind::Item: open_item(f); return f;
            case Kind::Pre:
                // A fenced block needs lines of its own, which a heading, link or table cell
                // cannot give. The frame keeps its kind, and its pushed flag makes close() end a
                // span instead of a block.
                if (inline_only_ > 0 || code_ > 0) return open_code(node);  // a code span
                // Only the outermost element starts the capture and chooses the language; nested
                // ones just count.
                if (pre_++ == 0) {
                    flush_inline();
                    capture_.clear();
                    pre_language_ = code_language(e);
                }
                return f;
            case Kind::Code:
                // The surrounding fence already shows the text literally, so backticks here would
                // appear as content.
                if (pre_ > 0) return f;
                return open_code(node);
            case Kind::Strong: return open_emphasis(node, kind, strong_);
            case Kind::Emphasis: return open_emphasis(node, kind, emphasis_);
            case Kind::Strike: return open_emphasis(node, kind, strike_);
            case Kind::Sup:
            case Kind::Sub: return marked(node, kind);
            case Kind::Link: {
                // Link syntax has no effect inside code. The frame stays unmarked, so close()
                // neither writes a link nor lowers the counter.
                if (pre_ > 0 || code_ > 0) return f;
                Frame m = marked(node, kind);
                m.marked = true;
                // Blocks inside the link then act as spaces, which keeps its text in one
                // paragraph.
                ++inline_only_;
                return m;
            }
            case Kind::Image:
                image(e);
                f.kind = Kind::Skip;
                return f;
            case Kind::Table: open_table(f); return f;
            case Kind::Row:
                // Only the outermost table builds rows; those of a nested one flow into the
                // enclosing text, separated by spaces.
                if (table_.active && nested_tables_ == 0) {
                    table_.rows.emplace_back();
                    f.pushed = true;
                } else {
                    space_ = true;
                }
                return f;
            case Kind::Cell:
            case Kind::Caption:
                if (table_.active && nested_tables_ == 0) {
                    // The cell or caption starts with an empty buffer, so stray text between cells
                    // does not slip into it.
                    reset_inline();
                    f.pushed = true;
                } else {
                    space_ = true;
                }
                return f;
            case Kind::Input:
                checkbox(e);
                f.kind = Kind::Skip;
                return f;
        }
        return f;
    }

    void close(Frame& f) {
        const GumboElement& e = f.node->v.element;
        switch (f.kind) {
            case Kind::Block: block_boundary(); return;
            case Kind::Heading: close_heading(f, e); return;
            case Kind::Blockquote:
                block_boundary();
                if (f.pushed) {
                    containers_.pop_back();
                    end_block();
                }
                return;
            case Kind::List: close_list(f); return;
            case Kind::Item: close_item(f); return;
            case Kind::Pre:
                // The flag is set only when open() turned this element into a code span; the pre
                // counter was not raised then and must not be lowered.
                if (f.pushed) return close_code();
                if (--pre_ == 0) code_block();
                return;
            case Kind::Code:
                if (f.pushed) close_code();
                return;
            case Kind::Strong: close_emphasis(f, "**", strong_); return;
            case Kind::Emphasis: close_emphasis(f, "*", emphasis_); return;
            case Kind::Strike: close_emphasis(f, "~~", strike_); return;
            case Kind::Sup: wrap(f, "<sup>", "</sup>"); return;
            case Kind::Sub: wrap(f, "<sub>", "</sub>"); return;
            case Kind::Link:
                if (f.marked) close_link(f, e);
                return;
            case Kind::Table: close_table(f); return;
            case Kind::Row:
                if (!f.pushed) space_ = true;
                return;
            case Kind::Cell:
                if (f.pushed) {
                    close_cell(e);
                } else {
                    space_ = true;
                }
                return;
            case Kind::Caption:
                if (f.pushed) {
                    // Kept until the table closes, because the caption is written as a paragraph
                    // ahead of it.
                    table_.caption = trim_spaces(inline_);
                    reset_inline();
                } else {
                    space_ = true;
                }
                return;
            default: return;
        }
    }

    // A block starts or ends: inside headings, cells and links that is only a space.
    void block_boundary() {
        // In these states there is no paragraph to end, and flushing would tear a heading, cell or
        // link apart.
        if (inline_only_ > 0 || pre_ > 0 || code_ > 0) {
            space_ = true;
        } else {
            flush_inline();
        }
    }

    // A break depends on where it stands: a line feed in preformatted text, a space in a code
    // span, heading or link, and a hard break in a paragraph. One that comes before any text of a
    // paragraph or cell leaves nothing.
    void line_break() {
        if (pre_ > 0) {
            capture_ += '\n';
        } else if (code_ > 0) {
            if (!capture_.empty() && capture_.back() != ' ') capture_ += ' ';
        } else if (table_.active && nested_tables_ == 0 && inline_only_ == 1 && !inline_.empty()) {
            inline_ += "<br>";
            space_ = false;
        } else if (inline_only_ > 0) {
            space_ = true;
        } else if (!inline_.empty()) {
            inline_ += "\\\n";
            space_ = false;
        }
    }

    void close_heading(const Frame& f, const GumboElement& e) {
        --inline_only_;
        // A heading within a link, cell or other heading is plain text to that element, set off by
        // spaces.
        if (!f.pushed) {
            space_ = true;
            return;
        }
        std::string text(trim_spaces(inline_));
        reset_inline();
        // A heading without text leaves nothing behind.
        if (text.empty()) return;
        // A final "#" after a space would read as the heading's closing sequence.
        if (text.back() == '#') text.insert(text.size() - 1, "\\");
        // Gumbo numbers h1 to h6 in sequence, so h3 gives 2 + 1 = 3 marks.
        int level = e.tag - GUMBO_TAG_H1 + 1;
        begin_block();
        emit_line(std::string(static_cast<std::size_t>(level), '#') + " " + text);
        end_block();
    }

    void open_list(Frame& f, const GumboElement& e) {
        // Without room for lines of its own the list becomes running text; pushed stays false, so
        // close_list pops nothing.
        if (inline_only_ > 0) {
            space_ = true;
            return;
        }
        flush_inline();
        ListState list;
        list.ordered = e.tag == GUMBO_TAG_OL;
        if (list.ordered) {
            std::string_view start = trim_spaces(attribute(e, "start"));
            long n = 0;
            // One to nine digits are accepted, the longest number a Markdown list marker may have.
            // "5" starts the list at 5, while "-3" or an empty value leaves it at 1.
            bool digits = !start.empty() && start.size() <= 9;
            for (char c : start) {
                if (c < '0' || c > '9') digits = false;
                else n = n * 10 + (c - '0');
            }
            if (digits) list.number = n;
        }
        // Only a bullet list or one that starts at 1 may follow a line of text directly.
        begin_block(!list.ordered || list.number == 1);
        lists_.push_back(list);
        f.pushed = true;
    }

    void close_list(const Frame& f) {
        if (!f.pushed) {
            space_ = true;
            return;
        }
        // Text after the last item is written before the list ends.
        flush_inline();
        lists_.pop_back();
        end_block();
    }

    void open_item(Frame& f) {
        if (inline_only_ > 0) {
            space_ = true;
            return;
        }
        flush_inline();
        // Past the limit the item's text is written as an ordinary paragraph without a marker.
        if (containers_.size() >= kMaxContainers) return;
        std::string marker = "- ";
        if (!lists_.empty() && lists_.back().ordered) {
            marker = std::to_string(lists_.back().number) + ". ";
            // Numbering stays at the last nine-digit value, since a longer marker would no longer
            // be read as a list.
            if (lists_.back().number < 999'999'999) ++lists_.back().number;
        }
        // Later lines are indented by the marker's width: two spaces for "- ", three for "9. ",
        // four for "10. ".
        containers_.push_back({marker, std::string(marker.size(), ' '), false, true});
        // Cancels the separator owed by an earlier block, so the item starts directly on the next
        // line.
        separate_ = false;
        f.pushed = true;
    }

    void close_item(const Frame& f) {
        if (inline_only_ > 0) {
            space_ = true;
            return;
        }
        flush_inline();
        if (!f.pushed) return;
        // No line has carried the marker yet, so the item is empty. It still gets its line, with
        // the marker's trailing space cut; the copy keeps the view from pointing into the string
        // being replaced.
        if (!containers_.back().started) {
            std::string marker = containers_.back().first;
            containers_.back().first = trim_spaces(marker);
            emit_line("");
        }
        containers_.pop_back();
        // The next item follows without a blank line, even if this one ended with a block.
        separate_ = false;
        tight_item_text_ = false;
    }

    // Code spans capture their text; nested ones only count.
    Frame open_code(const GumboNode* node) {
        Frame f = marked(node, kind_of(node->v.element));
        f.pushed = true;
        if (code_++ == 0) {
            capture_.clear();
            code_space_before_ = false;
        }
        return f;
    }

    void close_code() {
        // Only the outermost span writes; inner ones have added their text to the same capture.
        if (--code_ > 0) return;
        std::string_view content = capture_;
        bool space_after = !content.empty() && content.back() == ' ';
        content = trim_spaces(content);
        // An empty span writes no backticks, but white space in it still separates the words
        // around it.
        if (content.empty()) {
            space_ = space_ || code_space_before_ || space_after;
            return;
        }
        // White space at the edges of the code moves outside the backticks; emit_space adds none
        // if the buffer already ends in one.
        if (code_space_before_) {
            space_ = true;
            emit_space();
        }
        std::string body(content);
        // A table row is split at '|' even inside a code span, so it needs a backslash there.
        if (table_.active && nested_tables_ == 0) {
            std::string escaped;
            for (char c : body) {
                if (c == '|') escaped += '\\';
                escaped += c;
            }
            body = std::move(escaped);
        }
        // The delimiter is one backtick longer than any run inside: a body of "a`b" is enclosed in
        // two.
        std::string ticks(longest_run(body, '`') + 1, '`');
        // A backtick at either edge would merge with the delimiter. Markdown removes one space
        // from each side again when it reads the span.
        std::string pad = (body.front() == '`' || body.back() == '`') ? " " : "";
        inline_ += ticks + pad + body + pad + ticks;
        space_ = space_after;
    }

    // Looks for a class such as "language-cpp" on the element itself, then on a code element that
    // is its first child apart from white space. Real text or another element ahead of it ends the
    // search.
    static std::string code_language(const GumboElement& pre) {
        auto from_class = [](std::string_view classes) -> std::string {
            std::size_t pos = 0;
            while (pos < classes.size()) {
                while (pos < classes.size() && is_html_space(classes[pos])) ++pos;
                std::size_t end = pos;
                while (end < classes.size() && !is_html_space(classes[end])) ++end;
                std::string_view cls = classes.substr(pos, end - pos);
                for (std::string_view prefix : {"language-", "lang-"}) {
                    if (cls.starts_with(prefix) && cls.size() > prefix.size()) {
                        std::string lang(cls.substr(prefix.size()));
                        // A backtick is not allowed after a backtick fence, so such a name is
                        // passed over and the next class tried.
                        if (lang.find('`') == std::string::npos) return lang;
                    }
                }
                pos = end;
            }
            return {};
        };
        std::string lang = from_class(attribute(pre, "class"));
        if (!lang.empty()) return lang;
        for (unsigned i = 0; i < pre.children.length; ++i) {
            auto* child = static_cast<const GumboNode*>(pre.children.data[i]);
            if (child->type == GUMBO_NODE_ELEMENT) {
                if (child->v.element.tag == GUMBO_TAG_CODE) return from_class(attribute(child->v.element, "class"));
                break;
            }
            if (child->type == GUMBO_NODE_TEXT) break;
        }
        return {};
    }

    void code_block() {
        std::string_view code = capture_;
        // Only the end is trimmed; white space at the start may be the first line's indentation.
        while (!code.empty() && (code.back() == '\n' || code.back() == ' ' || code.back() == '\t')) {
            code.remove_suffix(1);
        }
        // At least three backticks, and more than any run in the code: a run of three inside needs
        // a fence of four.
        std::string fence(std::max<std::size_t>(3, longest_run(code, '`') + 1), '`');
        begin_block();
        emit_line(fence + pre_language_);
        std::size_t start = 0;
        while (start < code.size()) {
            std::size_t nl = code.find('\n', start);
            if (nl == std::string_view::npos) nl = code.size();
            // Written line by line so that each gets the prefixes of the open quotes and items.
            emit_line(code.substr(start, nl - start));
            start = nl + 1;
        }
        emit_line(fence);
        end_block();
        capture_.clear();
    }

    Frame open_emphasis(const GumboNode* node, Kind kind, int& depth) {
        Frame f = marked(node, kind);
        // Only the outermost of nested elements of one kind writes delimiters, so b around strong
        // gives "**x**" and not four asterisks. The depth rises in every case, because
        // close_emphasis lowers it in every case.
        f.marked = depth++ == 0 && pre_ == 0 && code_ == 0;
        return f;
    }

    void close_emphasis(Frame& f, std::string_view delimiter, int& depth) {
        --depth;
        if (f.marked) wrap(f, delimiter, delimiter);
    }

    void close_link(Frame& f, const GumboElement& e) {
        --inline_only_;
        std::string_view href = attribute(e, "href");
        // Without a destination, the text already in the buffer stays as plain words.
        if (!mark_intact(f) || trim_spaces(href).empty()) return;
        skip_leading_space(f);
        // The bracket goes in at the mark, before the text; the rest is appended, giving
        // [text](url "title").
        inline_.insert(f.mark, "[");
        inline_ += "](" + destination(href) + link_title(attribute(e, "title")) + ")";
    }

    void image(const GumboElement& e) {
        std::string_view src = attribute(e, "src");
        // An image without a source is dropped with its alt text, as is one inside code.
        if (trim_spaces(src).empty() || pre_ > 0 || code_ > 0) return;
        emit_space();
        std::string alt;
        for (char c : attribute(e, "alt")) {
            // An unescaped bracket could end the alt text early, and the other characters would
            // format it.
            if (c == '\\' || c == '[' || c == ']' || c == '*' || c == '_' || c == '`') alt += '\\';
            alt += is_html_space(c) ? ' ' : c;
        }
        inline_ += "![" + alt + "](" + destination(src) + link_title(attribute(e, "title")) + ")";
    }

    // A check box at the start of a list item makes it a task.
    void checkbox(const GumboElement& e) {
        if (attribute(e, "type") != "checkbox" || containers_.empty() || !containers_.back().item) return;
        // The box counts only as the first thing in the item, before any text is collected or
        // written.
        if (!trim_spaces(inline_).empty() || containers_.back().started) return;
        // Set directly, since append_escaped would put backslashes before the brackets. The
        // pending space then separates box and text: "[x] done".
        inline_ = gumbo_get_attribute(&e.attributes, "checked") ? "[x]" : "[ ]";
        space_ = true;
    }

    void open_table(Frame& f) {
        // A table inside another, or in a heading or link, cannot be laid out as one. It is only
        // counted, and while the count is above zero rows and cells act as spaces.
        if (table_.active || inline_only_ > 0) {
            ++nested_tables_;
            space_ = true;
            return;
        }
        flush_inline();
        table_ = TableState{};
        table_.active = true;
        // Stays raised for the whole table, so paragraphs and lists in cells turn into spaces and
        // each row fits on one line.
        ++inline_only_;
        f.pushed = true;
    }

    void close_cell(const GumboElement& e) {
        // A cell can arrive before any row was opened and then starts the first one.
        if (table_.rows.empty()) table_.rows.emplace_back();
        auto& row = table_.rows.back();
        if (row.size() < kMaxColumns) {
            row.emplace_back(trim_spaces(inline_));
            if (table_.rows.size() == 1) table_.align.emplace_back(alignment(e));
            std::string_view span = trim_spaces(attribute(e, "colspan"));
            std::size_t extra = 0;
            // A colspan of "3" adds two empty cells after this one, so later cells keep their
            // column. A value that is not one to four digits counts as no span.
            if (!span.empty() && span.size() <= 4 && std::all_of(span.begin(), span.end(), [](char c) {
                    return c >= '0' && c <= '9';
                })) {
                extra = static_cast<std::size_t>(std::stoul(std::string(span)));
                extra = extra > 0 ? extra - 1 : 0;
            }
            for (; extra > 0 && row.size() < kMaxColumns; --extra) {
                row.emplace_back();
                if (table_.rows.size() == 1) table_.align.emplace_back("---");
            }
        }
        reset_inline();
    }

    // Reads the align attribute or a text-align in the style with at most one space after the
    // colon; centre is tried first, then right, then left.
    static std::string alignment(const GumboElement& cell) {
        std::string_view align = attribute(cell, "align");
        std::string_view style = attribute(cell, "style");
        auto has = [&](std::string_view word) {
            return align == word || style.find("text-align: " + std::string(word)) != std::string_view::npos ||
                   style.find("text-align:" + std::string(word)) != std::string_view::npos;
        };
        if (has("center")) return ":---:";
        if (has("right")) return "---:";
        if (has("left")) return ":---";
        return "---";
    }

    void close_table(const Frame& f) {
        if (!f.pushed) {
            // Not the table being built, so only the count goes back and table_ is left alone.
            --nested_tables_;
            space_ = true;
            return;
        }
        --inline_only_;
        // The table is moved out and the state made inactive before writing, so the caption and
        // the content after it are treated as ordinary text.
        TableState table = std::move(table_);
        table_ = TableState{};
        reset_inline();
        auto& rows = table.rows;
        // Rows without cells would print as a bare "|"; the first row that remains becomes the
        // header.
        rows.erase(std::remove_if(rows.begin(), rows.end(), [](const auto& r) { return r.empty(); }), rows.end());
        if (!table.caption.empty()) {
            inline_ = table.caption;
            flush_inline();
        }
        if (rows.empty()) return;
        std::size_t columns = 0;
        // The header is padded to the widest row, because readers drop cells beyond its width: two
        // header cells above a row of three give a third, empty one.
        for (const auto& r : rows) columns = std::max(columns, r.size());
        auto row_line = [](const std::vector<std::string>& cells, std::size_t count) {
            std::string line = "|";
            for (std::size_t i = 0; i < count; ++i) {
                line += ' ';
                if (i < cells.size()) line += cells[i];
                line += " |";
            }
            return line;
        };
        begin_block();
        emit_line(row_line(rows.front(), columns));
        std::string delimiter = "|";
        for (std::size_t i = 0; i < columns; ++i) {
            delimiter += ' ';
            // Columns that the first row did not reach have no recorded alignment and get the
            // neutral one.
            delimiter += i < table.align.size() ? table.align[i] : "---";
            delimiter += " |";
        }
        emit_line(delimiter);
        // Body rows may hold fewer cells than the header; the reader fills them in.
        for (std::size_t r = 1; r < rows.size(); ++r) emit_line(row_line(rows[r], rows[r].size()));
        end_block();
    }

    const std::vector<std::string_view>* lifted_;
    std::vector<TextSegment> segments_;
    std::string out_;
    std::vector<Container> containers_;
    // A blank line is owed before the next block.
    bool separate_ = false;
    // The last thing written was an item's own text.
    bool tight_item_text_ = false;

    std::string inline_;
    // White space was seen and not yet written.
    bool space_ = false;
    std::uint64_t generation_ = 0;
    // How many open headings and links, plus the table being built, forbid line structure; above
    // zero, block boundaries become spaces.
    int inline_only_ = 0;
    int strong_ = 0, emphasis_ = 0, strike_ = 0;

    int pre_ = 0;
    int code_ = 0;
    bool code_space_before_ = false;
    // Raw text of the code span or preformatted block being read, kept apart from inline_ because
    // it must not be escaped.
    std::string capture_;
    std::string pre_language_;

    std::vector<ListState> lists_;
    TableState table_;
    // Open tables that are not being built; cells and rows count for table_ only while this is
    // zero.
    int nested_tables_ = 0;
};

}  // namespace

std::string convert_html_to_markdown(std::string_view html, bool lift_text) {
    // Must stay alive to the end: the parser reads its text and the converter reads the lifted
    // runs.
    PreparedHtml prepared = prepare_html(html, {}, lift_text);
    std::string_view source = prepared.text;
    ParseArena arena;
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &ParseArena::allocate;
    options.deallocator = &ParseArena::release;
    options.userdata = &arena;
    // Parse errors are of no use here, so none are collected.
    options.max_errors = 0;
    // The output lives in the arena and goes with it; it is never destroyed node by node.
    GumboOutput* output = gumbo_parse_with_options(&options, source.data(), source.size());
    return Converter(prepared.lifted).run(output->root);
}

}  // namespace varnel::transforms::builtin
