/*
 * Walks HTML text in one forward pass, ahead of the real parser, and removes start tags that would
 * nest deeper than a limit, together with their end tags. For each tag the scan looks up roles by
 * name, applies the parser's implied closes to a model stack of open elements, and compares that
 * stack's depth estimate with the limit. Every change becomes an edit in source order, and the
 * text is rebuilt from the edits at the end. Long plain text can also be swapped for
 * three-character placeholders, which split_lifted_text later turns back into the original
 * segments. Those segments are views into the input, so the input must outlive them.
 */
#include "transforms/builtin/html_nesting.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <unordered_map>
#include <vector>

#include "base/utf8.h"

namespace varnel::transforms::builtin {
namespace {

// Roles of element names in the parser's tree construction.
enum Role : std::uint32_t {
    kVoid = 1u << 0,         // never open (or merged into an existing element)
    kSpecial = 1u << 1,      // stops the search of an end tag for an open element
    kScope = 1u << 2,        // bounds "in scope"
    kButtonScope = 1u << 3,  // also bounds "in button scope"
    kListScope = 1u << 4,    // also bounds "in list item scope"
    kTableScope = 1u << 5,   // bounds "in table scope"
    kFormatting = 1u << 6,   // reopened by the parser after an implied close
    kMarker = 1u << 7,       // scopes the reopening of formatting elements
    kRawText = 1u << 8,      // content is text up to the end tag
    kClosesP = 1u << 9,      // a start tag that closes an open paragraph
    kBlock = 1u << 10,       // an end tag that closes the element when in scope
    kHeading = 1u << 11,
    kForeignRoot = 1u << 12,  // svg, math
    kBreakout = 1u << 13,     // leaves foreign content
    kItemStop = 1u << 14,     // special, but not address, div or p
};

// One row of the role table: every name in the list receives the given role bits.
struct NameRoles {
    std::initializer_list<std::string_view> names;
    std::uint32_t roles;
};

// Builds the table on first use and shares it afterwards. A name may stand in several groups and
// gets the union of their bits: "td" ends up with kSpecial, kScope, kMarker and kItemStop. The
// keys are views of string literals, so they stay valid for the whole run.
const std::unordered_map<std::string_view, std::uint32_t>& role_table() {
    static const auto table = [] {
        std::unordered_map<std::string_view, std::uint32_t> t;
        const NameRoles groups[] = {
            {{"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img", "input",
              "keygen", "link", "meta", "param", "source", "track", "wbr", "html", "body", "head"},
             kVoid},
            {{"address", "applet", "area", "article", "aside", "base", "basefont", "bgsound", "blockquote", "body",
              "br", "button", "caption", "center", "col", "colgroup", "dd", "details", "dir", "div", "dl", "dt",
              "embed", "fieldset", "figcaption", "figure", "footer", "form", "frame", "frameset", "h1", "h2", "h3",
              "h4", "h5", "h6", "head", "header", "hgroup", "hr", "html", "iframe", "img", "input", "keygen", "li",
              "link", "listing", "main", "marquee", "menu", "meta", "nav", "noembed", "noframes", "noscript",
              "object", "ol", "p", "param", "plaintext", "pre", "script", "search", "section", "select", "source",
              "style", "summary", "table", "tbody", "td", "template", "textarea", "tfoot", "th", "thead", "title",
              "tr", "track", "ul", "wbr", "xmp"},
             kSpecial},
            {{"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template"}, kScope},
            {{"button"}, kButtonScope},
            {{"ol", "ul"}, kListScope},
            {{"html", "table", "template"}, kTableScope},
            {{"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"},
             kFormatting},
            {{"applet", "caption", "marquee", "object", "template", "td", "th"}, kMarker},
            {{"script", "style", "xmp", "iframe", "noembed", "noframes", "textarea", "title"}, kRawText},
            {{"address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div", "dl",
              "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main", "menu", "nav", "ol", "p",
              "search", "section", "summary", "ul", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "listing", "form",
              "table", "hr", "xmp", "li", "dd", "dt"},
             kClosesP},
            {{"address", "article", "aside", "blockquote", "button", "center", "details", "dialog", "dir", "div",
              "dl", "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "listing", "main", "menu",
              "nav", "ol", "pre", "search", "section", "summary", "ul", "form", "applet", "marquee", "object", "dd",
              "dt"},
             kBlock},
            {{"h1", "h2", "h3", "h4", "h5", "h6"}, kHeading},
            {{"svg", "math"}, kForeignRoot},
            {{"b", "big", "blockquote", "body", "br", "center", "code", "dd", "div", "dl", "dt", "em", "embed", "h1",
              "h2", "h3", "h4", "h5", "h6", "head", "hr", "i", "img", "li", "listing", "menu", "meta", "nobr", "ol",
              "p", "pre", "ruby", "s", "small", "span", "strong", "strike", "sub", "sup", "table", "tt", "u", "ul",
              "var"},
             kBreakout},
        };
        // The bits are combined with OR because plain assignment would leave a name with the roles
        // of its last group alone.
        for (const auto& group : groups) {
            for (std::string_view name : group.names) t[name] |= group.roles;
        }
        // kItemStop is derived from kSpecial here instead of being listed, so a name added to the
        // special group also stops the search for an open list item, except for the three names
        // excluded.
        for (auto& [name, roles] : t) {
            if ((roles & kSpecial) && name != "address" && name != "div" && name != "p") roles |= kItemStop;
        }
        return t;
    }();
    return table;
}

// Names the model refers to, interned first so that their ids are fixed.
enum KnownName : std::uint32_t { P, LI, DD, DT, A, NOBR, BUTTON, TABLE, TD, TH, TR, TBODY, THEAD, TFOOT, CAPTION,
                                  COLGROUP, OPTION, TEMPLATE, H1, H2, H3, H4, H5, H6, PLAINTEXT, kKnownCount };
// The order must match KnownName entry by entry, since a name's place in this array becomes its
// id.
constexpr std::string_view kKnownNames[] = {"p",     "li",    "dd",      "dt",       "a",        "nobr",  "button",
                                            "table", "td",    "th",      "tr",       "tbody",    "thead", "tfoot",
                                            "caption", "colgroup", "option", "template", "h1", "h2", "h3", "h4",
                                            "h5",    "h6",    "plaintext"};
// Checks the number of names but not their order: two swapped entries would still compile and give
// both names the wrong id.
static_assert(std::size(kKnownNames) == kKnownCount);

// Maps element names to small dense ids and keeps the roles of each id. Dense ids let OpenElements
// index a plain vector by name instead of hashing at each lookup.
class Names {
public:
    // The map is empty here and the names are distinct, so the first gets id 0, the next id 1 and
    // so on, which is what makes P, LI and the other enumerators usable as ids.
    Names() {
        for (std::string_view name : kKnownNames) intern(name);
    }
    // Returns the existing id, or gives a new name the next free one. The name must already be in
    // lower case, as the role table holds only lower-case names. A name missing from that table
    // gets no roles and so behaves as an ordinary element.
    std::uint32_t intern(std::string_view lower_name) {
        auto [it, inserted] = ids_.try_emplace(std::string(lower_name), static_cast<std::uint32_t>(roles_.size()));
        if (inserted) {
            auto known = role_table().find(lower_name);
            roles_.push_back(known == role_table().end() ? 0 : known->second);
        }
        return it->second;
    }
    // The id must come from intern; there is no range check.
    std::uint32_t roles(std::uint32_t id) const { return roles_[id]; }
    std::size_t size() const { return roles_.size(); }

private:
    std::unordered_map<std::string, std::uint32_t> ids_;
    std::vector<std::uint32_t> roles_;
};

// Positions of the open elements that have one role, innermost last.
struct RoleStack {
    // Indices into the entries of OpenElements, in rising order, so the last one answers "how deep
    // is the innermost" in constant time.
    std::vector<std::size_t> positions;
    std::optional<std::size_t> top() const {
        if (positions.empty()) return std::nullopt;
        return positions.back();
    }
};

// Formatting elements that an implied close left for the parser to reopen, grouped
// between markers. The parser keeps at most three equal ones per group.
class Reopenable {
public:
    std::size_t total() const { return total_; }
    // The key is the raw text of the start tag, so tags that differ only in spacing or attribute
    // order count as different. With three equal keys already in the innermost group, a fourth
    // adds nothing to the total.
    void add(std::string_view key) {
        auto& count = groups_.back().keys[key];
        if (count >= 3) return;
        ++count;
        ++groups_.back().size;
        ++total_;
    }
    void open_marker() { groups_.emplace_back(); }
    // Closing a marker's element forgets its group; losing it otherwise keeps the entries.
    void close_marker(bool forget) {
        // The base group stays in place, so back() is valid in add even when no marker is open.
        if (groups_.size() <= 1) return;
        std::size_t size = groups_.back().size;
        groups_.pop_back();
        if (forget) {
            total_ -= size;
        } else {
            // Only the size moves to the outer group, not the keys. The total is therefore
            // unchanged, and an equal tag added later can be counted again, which errs towards a
            // higher depth estimate.
            groups_.back().size += size;
        }
    }

private:
    // The entries counted since one marker was opened, with the number of equal ones for each key.
    struct Group {
        std::size_t size = 0;
        std::unordered_map<std::string_view, std::uint8_t> keys;
    };
    std::vector<Group> groups_{1};
    std::size_t total_ = 0;
};

// Tells pop_to what happens to formatting elements and markers. Collateral counts every popped
// formatting element as reopenable, the target included. ClosesFormatting leaves the target out,
// because it was closed on purpose. ClosesMarkers forgets the group of every marker popped, where
// the other modes forget only that of the target.
enum class PopMode { Collateral, ClosesFormatting, ClosesMarkers };

// One element of the model stack. Its index in the stack serves as its position everywhere else.
struct Entry {
    std::uint32_t id;
    // The roles that count for this entry: a foreign element keeps at most kForeignRoot, so an
    // HTML name used inside svg bounds no scope.
    std::uint32_t roles;
    std::string_view key;  // the raw start tag, for formatting elements
    // The start tag was cut from the output. The entry stays on the stack so that the matching end
    // tag can be found and cut too, but it adds nothing to the depth.
    bool dropped;
    bool foreign;
};

// The conservative model of the parser's stack of open elements.
class OpenElements {
public:
    explicit OpenElements(Names& names) : names_(names) {}

    // Open elements that the parser will really see, plus formatting elements it may reopen at the
    // next content. Counting the second group matters because unclosed formatting tags come back
    // and add depth without a new tag in the text.
    std::size_t estimate() const { return live_ + reopenable_.total(); }
    bool empty() const { return entries_.empty(); }
    const Entry& top() const { return entries_.back(); }
    const Entry& at(std::size_t i) const { return entries_[i]; }
    bool in_foreign() const { return !foreign_roots_.positions.empty(); }

    // Adds an element on top. The id must come from the same Names object, since the name index is
    // resized to the number of names known there.
    void push(std::uint32_t id, std::string_view key, bool dropped, bool foreign) {
        std::uint32_t roles = foreign ? (names_.roles(id) & kForeignRoot) : names_.roles(id);
        std::size_t index = entries_.size();
        entries_.push_back({id, roles, key, dropped, foreign});
        if (by_name_.size() <= id) by_name_.resize(names_.size());
        by_name_[id].push_back(index);
        // Foreign roots are recorded before the check for removed entries, while the other role
        // stacks, the live count and the markers follow it. Removed elements must not bound a
        // scope that the parser does not have.
        if (roles & kForeignRoot) foreign_roots_.positions.push_back(index);
        if (dropped) return;
        ++live_;
        track(roles, index, [](RoleStack& s, std::size_t i) { s.positions.push_back(i); });
        if (roles & kMarker) reopenable_.open_marker();
    }

    // Pops every entry from the top down to and including the one at `index`; an index equal to
    // the stack size does nothing. With b, p and i open at 0, 1 and 2, popping to 1 as Collateral
    // takes the live count from 3 to 1 and makes i reopenable, so the estimate is 2.
    void pop_to(std::size_t index, PopMode mode) {
        while (entries_.size() > index) {
            std::size_t i = entries_.size() - 1;
            Entry e = entries_.back();
            entries_.pop_back();
            // Removing the last position is enough here and in the role stacks, because entries
            // leave in the reverse order of their pushes. Each removal must mirror push exactly,
            // or the stacks drift apart from the entries.
            by_name_[e.id].pop_back();
            if (e.roles & kForeignRoot) foreign_roots_.positions.pop_back();
            if (e.dropped) continue;
            --live_;
            track(e.roles, i, [](RoleStack& s, std::size_t) { s.positions.pop_back(); });
            if (e.roles & kMarker) reopenable_.close_marker(mode == PopMode::ClosesMarkers || i == index);
            bool target = i == index;
            if ((e.roles & kFormatting) && !(target && mode == PopMode::ClosesFormatting)) reopenable_.add(e.key);
        }
    }

    // The innermost open element of that name, with removed entries included and scope ignored. An
    // id that was not pushed yet may lie past the end of the index, hence the size check.
    std::optional<std::size_t> nearest(std::uint32_t id) const {
        if (id >= by_name_.size() || by_name_[id].empty()) return std::nullopt;
        return by_name_[id].back();
    }

    enum class Scope { Default, Button, ListItem, Table };
    // Finds the innermost element of that name unless a scope boundary lies above it. With p at 1
    // and button at 3, Button scope gives none, while Default scope gives 1. The comparison is
    // strict, so an element that is itself a boundary, such as a table in table scope, does not
    // hide itself.
    std::optional<std::size_t> in_scope(std::uint32_t id, Scope scope) const {
        auto pos = nearest(id);
        if (!pos) return std::nullopt;
        std::optional<std::size_t> bound;
        auto raise = [&](const RoleStack& s) {
            if (auto t = s.top(); t && (!bound || *t > *bound)) bound = t;
        };
        if (scope == Scope::Table) {
            raise(table_scope_);
        } else {
            raise(scope_);
            if (scope == Scope::Button) raise(button_scope_);
            if (scope == Scope::ListItem) raise(list_scope_);
        }
        if (bound && *bound > *pos) return std::nullopt;
        return pos;
    }

    // Whether a special element is open inside the one at `pos`.
    bool special_inside(std::size_t pos) const {
        auto t = special_.top();
        return t && *t > pos;
    }
    bool item_stop_inside(std::size_t pos) const {
        auto t = item_stop_.top();
        return t && *t > pos;
    }

    // Breaking out of foreign content leaves all nested svg and math elements at once, so the
    // position needed is the first root, not the innermost.
    std::optional<std::size_t> outermost_foreign_root() const {
        if (foreign_roots_.positions.empty()) return std::nullopt;
        return foreign_roots_.positions.front();
    }

private:
    // The single place that links role bits to stacks. push and pop_to both go through it, so a
    // new stack added here is kept in step on both sides.
    template <typename F>
    void track(std::uint32_t roles, std::size_t index, F f) {
        if (roles & kSpecial) f(special_, index);
        if (roles & kItemStop) f(item_stop_, index);
        if (roles & kScope) f(scope_, index);
        if (roles & kButtonScope) f(button_scope_, index);
        if (roles & kListScope) f(list_scope_, index);
        if (roles & kTableScope) f(table_scope_, index);
    }

    Names& names_;
    std::vector<Entry> entries_;
    std::vector<std::vector<std::size_t>> by_name_;
    // These hold live entries only, unlike by_name_ and foreign_roots_.
    RoleStack special_, item_stop_, scope_, button_scope_, list_scope_, table_scope_;
    Reopenable reopenable_;
    RoleStack foreign_roots_;  // live or removed: a removed root still holds its content
    std::size_t live_ = 0;
};

// A placeholder is a private-use character (U+10FFFD) that the text never holds,
// then the run's number as two digits of base 6400 written as characters of the
// private-use block U+E000..U+F8FF: every character is one token for the parser.
constexpr std::string_view kSentinel = "\xF4\x8F\xBF\xBD";
// With 6400 digits, run 6401 is written as the digits 1 and 1, so U+E001 twice after the sentinel.
constexpr char32_t kDigitBase = 0xE000;
constexpr std::size_t kDigits = 6400;
constexpr std::size_t kMaxLifted = kDigits * kDigits;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Offsets into the scanned text. For an attribute without a value, `end` equals `name_end`, so
// spaces after the name are not part of the span.
struct AttributeSpan {
    std::size_t start;     // first character of the name
    std::size_t name_end;
    std::size_t end;       // one past the value
};

struct Tag {
    std::size_t start = 0;
    std::size_t end = 0;  // one past ">"
    std::string name;     // ASCII lower case
    bool is_end = false;
    bool self_closing = false;
};

// Reads the tag at `pos` ("<" followed by a letter, or "</" and a letter) and the
// spans of its attributes. None when the text ends inside it: the parser then drops
// it, and nothing after it is markup.
std::optional<Tag> read_tag(std::string_view text, std::size_t pos, std::vector<AttributeSpan>& attributes) {
    attributes.clear();
    Tag tag;
    tag.start = pos;
    std::size_t i = pos + 1;
    if (text[i] == '/') {
        tag.is_end = true;
        ++i;
    }
    while (i < text.size() && !is_space(text[i]) && text[i] != '/' && text[i] != '>') {
        tag.name.push_back(lower(text[i++]));
    }
    while (true) {
        while (i < text.size() && is_space(text[i])) ++i;
        if (i >= text.size()) return std::nullopt;
        if (text[i] == '>') break;
        // A slash counts as self-closing only directly before ">". Elsewhere it merely separates
        // attributes.
        if (text[i] == '/') {
            if (i + 1 < text.size() && text[i + 1] == '>') {
                tag.self_closing = true;
                ++i;
                break;
            }
            ++i;
            continue;
        }
        AttributeSpan span{i, 0, 0};
        ++i;  // the first character of a name may be "="
        while (i < text.size() && !is_space(text[i]) && text[i] != '/' && text[i] != '>' && text[i] != '=') ++i;
        span.name_end = i;
        while (i < text.size() && is_space(text[i])) ++i;
        if (i < text.size() && text[i] == '=') {
            ++i;
            while (i < text.size() && is_space(text[i])) ++i;
            if (i >= text.size()) return std::nullopt;
            if (text[i] == '"' || text[i] == '\'') {
                // A quoted value runs to the same quote character, so a ">" inside it does not end
                // the tag. Without this, a tag such as one with title="a>b" would be cut in the
                // middle.
                std::size_t close = text.find(text[i], i + 1);
                if (close == std::string_view::npos) return std::nullopt;
                i = close + 1;
            } else {
                while (i < text.size() && !is_space(text[i]) && text[i] != '>') ++i;
            }
        } else {
            // No "=" followed, so the scan goes back to the end of the name. The spaces skipped
            // while looking for it are read again as separators.
            i = span.name_end;
        }
        span.end = i;
        attributes.push_back(span);
    }
    tag.end = i + 1;
    return tag;
}

// Attributes that the conversion reads, or that change how the parser builds the
// tree (a hidden input in a table, an annotation's encoding). Formatting elements
// keep all theirs: the parser compares them when it reopens such elements.
bool attribute_matters(std::string_view tag, std::string_view name) {
    static constexpr std::string_view read[] = {"href",  "src",  "alt",     "title",   "start",   "colspan",
                                                "align", "style", "type",   "checked", "encoding"};
    for (std::string_view r : read) {
        if (name.size() == r.size() && std::equal(name.begin(), name.end(), r.begin(), [](char a, char b) {
                return lower(a) == b;
            })) {
            return true;
        }
    }
    bool is_class = name.size() == 5 && lower(name[0]) == 'c' && lower(name[1]) == 'l' && lower(name[2]) == 'a' &&
                    lower(name[3]) == 's' && lower(name[4]) == 's';
    return is_class && (tag == "pre" || tag == "code");
}

// Position of the end tag "</name" (any letter case) that closes raw text, if any.
std::size_t find_raw_text_end(std::string_view text, std::size_t from, std::string_view name) {
    std::size_t i = from;
    while ((i = text.find("</", i)) != std::string_view::npos) {
        std::size_t j = i + 2;
        std::size_t k = 0;
        while (k < name.size() && j + k < text.size() && lower(text[j + k]) == name[k]) ++k;
        if (k == name.size()) {
            std::size_t after = j + k;
            if (after >= text.size() || is_space(text[after]) || text[after] == '/' || text[after] == '>') return i;
        }
        i += 2;
    }
    return std::string_view::npos;
}

// The end of a comment that starts at `pos` ("<!--"), or npos when it runs to the end.
std::size_t comment_end(std::string_view text, std::size_t pos) {
    std::size_t i = pos + 4;
    // The parser also accepts the short forms "<!-->" and "<!--->" as complete comments, so both
    // are tested before the search for a normal end.
    if (i < text.size() && text[i] == '>') return i + 1;
    if (text.substr(i, 2) == "->") return i + 2;
    while ((i = text.find("--", i)) != std::string_view::npos) {
        if (i + 2 < text.size() && text[i + 2] == '>') return i + 3;
        if (text.substr(i + 2, 2) == "!>") return i + 4;
        // Moves by one and not two, because dashes may overlap: in "--->" the first pair is
        // followed by a dash, and the pair one step later is followed by ">".
        ++i;
    }
    return std::string_view::npos;
}

// Drives the scan and collects the edits. Stack and edits build up as it goes, so one object
// serves one run. It should not be copied: the `open_` of a copy would still refer to the `names_`
// of the first object.
class NestingBound {
public:
    NestingBound(std::string_view text, const HtmlLimits& limits) : text_(text), limits_(limits), open_(names_) {}

    // Lifting needs a sentinel the text never holds, and text the parser takes as it is.
    void enable_lifting() {
        // Must come before run. Valid UTF-8 is also what lets breaker_length recognise characters
        // by their first byte while the scan moves byte by byte.
        lift_ = text_.find(kSentinel) == std::string_view::npos && base::utf8::is_valid(text_);
    }

    const std::vector<std::string_view>& lifted() const { return lifted_; }

    // Returns nothing when no edit was made, so the caller can go on using its input. `pos` is
    // where the search for "<" continues and `text_from` where the current run of text began.
    std::optional<std::string> run() {
        std::size_t pos = 0, text_from = 0;
        while ((pos = text_.find('<', pos)) != std::string_view::npos) {
            if (!is_markup(pos)) {
                // A "<" that starts no markup, as in "a < b", belongs to the text, so `text_from`
                // stays and the run grows past it. breaker_length later splits the run at that
                // character.
                ++pos;
                continue;
            }
            // The text before the tag is lifted before the tag is handled, which keeps the edits
            // in source order.
            lift_text(text_from, pos);
            std::size_t next = step(pos);
            if (next == std::string_view::npos) {
                // The markup, or raw text after it, reaches the end of the input. The tail is not
                // ordinary text, so no segment of it is lifted.
                text_from = next;
                break;
            }
            pos = text_from = next;
        }
        if (text_from != std::string_view::npos) lift_text(text_from, text_.size());
        if (edits_.empty()) return std::nullopt;
        return rebuild();
    }

private:
    // Replaces the half-open range from start to end. Edits must be in rising order and must not
    // overlap, since rebuild copies the gaps between them.
    struct Edit {
        std::size_t start, end;
        std::string replacement;
    };

    bool is_markup(std::size_t pos) const {
        if (pos + 1 >= text_.size()) return false;
        char c = text_[pos + 1];
        return c == '!' || c == '?' || c == '/' || is_alpha(c);
    }

    // Replaces the long plain segments of a run of text with placeholders. A segment starts
    // and ends with a non-space character, so the parser still sees text of the same
    // kind at the same places.
    void lift_text(std::size_t from, std::size_t to) {
        // Lengths are in bytes. A run shorter than the minimum cannot contain a segment that
        // reaches it.
        if (!lift_ || to - from < kMinLifted) return;
        std::size_t segment = from;
        std::size_t i = from;
        while (i <= to) {
            // The end of the run acts as a breaker of length 1, so the last segment is handed over
            // by the same code as the others.
            std::size_t stop = i < to ? breaker_length(i) : 1;
            if (stop == 0) {
                ++i;
                continue;
            }
            lift_segment(segment, i);
            i += stop;
            segment = i;
        }
    }

    // Trims spaces from both ends, which stay in the text around the placeholder. The number in
    // the placeholder is the segment's index in `lifted_`, so it must be taken before the segment
    // is added.
    void lift_segment(std::size_t from, std::size_t to) {
        while (from < to && is_space(text_[from])) ++from;
        while (to > from && is_space(text_[to - 1])) --to;
        if (to - from < kMinLifted || lifted_.size() >= kMaxLifted) return;
        std::string placeholder(kSentinel);
        base::utf8::append(placeholder, kDigitBase + static_cast<char32_t>(lifted_.size() / kDigits));
        base::utf8::append(placeholder, kDigitBase + static_cast<char32_t>(lifted_.size() % kDigits));
        lifted_.push_back(text_.substr(from, to - from));
        edits_.push_back({from, to, std::move(placeholder)});
    }

    // The length of a character at `i` that the parser would not take as it is (or
    // that starts markup), or 0 for an ordinary one.
    std::size_t breaker_length(std::size_t i) const {
        // Bytes past the end read as 0, which matches none of the multi-byte tests below.
        auto b = [&](std::size_t k) { return i + k < text_.size() ? static_cast<unsigned char>(text_[i + k]) : 0u; };
        unsigned c = b(0);
        if (c == '<') return 1;
        if (c == '&') {
            // The whole character reference stays with the parser, which decodes it.
            std::size_t k = 1;
            while (i + k < text_.size() && (is_alpha(text_[i + k]) || text_[i + k] == '#' ||
                                            (text_[i + k] >= '0' && text_[i + k] <= '9'))) {
                ++k;
            }
            if (i + k < text_.size() && text_[i + k] == ';') ++k;
            // For "&copy;" this is 6, so the whole reference separates two segments. A lone "&"
            // before a space gives 1.
            return k;
        }
        if (c < 0x20) return (c == '\t' || c == '\n' || c == '\f' || c == '\r') ? 0 : 1;
        if (c == 0x7F) return 1;
        if (c == 0xC2 && b(1) >= 0x80 && b(1) <= 0x9F) return 2;                  // C1 controls
        if (c == 0xEF && b(1) == 0xB7 && b(2) >= 0x90 && b(2) <= 0xAF) return 3;  // U+FDD0..U+FDEF
        if (c == 0xEF && b(1) == 0xBF && b(2) >= 0xBE) return 3;                  // U+FFFE, U+FFFF
        // The last two code points of each plane from 1 to 16. The sentinel ends in 0xBD, just
        // below this range.
        if (c >= 0xF0 && (b(1) & 0x0F) == 0x0F && b(2) == 0xBF && b(3) >= 0xBE) return 4;  // plane ends
        return 0;
    }

    // Handles the markup at `pos`; answers where to go on, or npos when the rest is text.
    std::size_t step(std::size_t pos) {
        std::string_view rest = text_.substr(pos);
        if (rest.starts_with("<!--")) return comment_end(text_, pos);
        // CDATA is a section of text only inside svg or math. Elsewhere the parser takes it as a
        // comment that ends at the first ">", which the next test covers. The model must therefore
        // know whether foreign content is open.
        if (rest.starts_with("<![CDATA[") && open_.in_foreign()) {
            std::size_t end = text_.find("]]>", pos);
            return end == std::string_view::npos ? end : end + 3;
        }
        if (rest.starts_with("<!") || rest.starts_with("<?")) return bogus_comment(pos);
        if (rest.starts_with("</")) {
            // The parser ignores "</>", so it is stepped over without touching the stack.
            if (rest.size() > 2 && rest[2] == '>') return pos + 3;
            if (rest.size() <= 2 || !is_alpha(rest[2])) return bogus_comment(pos);
        } else if (rest.size() < 2 || !is_alpha(rest[1])) {
            return pos + 1;
        }
        auto tag = read_tag(text_, pos, attributes_);
        if (!tag) return std::string_view::npos;
        if (tag->is_end) {
            end_tag(*tag);
            return tag->end;
        }
        return start_tag(*tag);
    }

    std::size_t bogus_comment(std::size_t pos) {
        std::size_t end = text_.find('>', pos + 2);
        return end == std::string_view::npos ? end : end + 1;
    }

    void drop(const Tag& tag) { edits_.push_back({tag.start, tag.end, {}}); }

    // A kept start tag loses the attributes past the limit and those nothing reads.
    void keep(const Tag& tag) {
        // End tags pass through unchanged, so callers may use keep for either kind.
        if (tag.is_end || attributes_.empty()) return;
        bool all = (names_.roles(names_.intern(tag.name)) & kFormatting) || tag.name == "isindex";
        // The limit counts the first attributes in source order, before those that nothing reads
        // are filtered out, and it applies to formatting elements as well.
        std::size_t count = std::min(attributes_.size(), limits_.max_attributes);
        std::string kept;
        bool changed = count < attributes_.size();
        for (std::size_t i = 0; i < count; ++i) {
            const AttributeSpan& a = attributes_[i];
            if (all || attribute_matters(tag.name, text_.substr(a.start, a.name_end - a.start))) {
                kept += ' ';
                kept += text_.substr(a.start, a.end - a.start);
            } else {
                changed = true;
            }
        }
        if (!changed) return;
        kept += tag.self_closing ? "/>" : ">";
        // The edit starts at the character before the first attribute, since the name and at least
        // one separator come before it. `<td class=x colspan=2>` keeps "<td", and the rest becomes
        // " colspan=2>".
        edits_.push_back({attributes_.front().start - 1, tag.end, std::move(kept)});
    }

    std::string_view key_of(const Tag& tag) const { return text_.substr(tag.start, tag.end - tag.start); }

    // Removed entries form an unbroken block at the top of the stack, because nothing live is
    // pushed while the top is removed. Testing the top therefore tells whether the scan is inside
    // removed content.
    bool top_dropped() const { return !open_.empty() && open_.top().dropped; }

    // Decides whether the tag is kept and updates the stack to match. The order is foreign
    // content, raw text, the limit and then implied closes.
    std::size_t start_tag(const Tag& tag) {
        std::uint32_t id = names_.intern(tag.name);
        std::uint32_t roles = names_.roles(id);
        if (open_.in_foreign()) {
            if (roles & kBreakout) {
                // The parser leaves foreign content for such a tag, so the svg or math element and
                // all inside it are popped, and the tag is then handled below as ordinary HTML.
                open_.pop_to(*open_.outermost_foreign_root(), PopMode::Collateral);
            } else {
                if (top_dropped()) {
                    drop(tag);
                } else if (!tag.self_closing) {
                    // A self-closing foreign tag adds no depth, so only tags that stay open are
                    // measured against the limit.
                    bool dropped = open_.estimate() >= limits_.max_depth;
                    open_.push(id, key_of(tag), dropped, true);
                    dropped ? drop(tag) : keep(tag);
                } else {
                    keep(tag);
                }
                return tag.end;
            }
        }
        if (roles & kRawText) return raw_text(tag);
        if (id == PLAINTEXT) {
            if (!top_dropped()) keep(tag);
            return std::string_view::npos;
        }
        bool opens = !(roles & kVoid);
        // The estimate is taken before any implied close. With a limit of 3 and div, div, p open,
        // a further p is removed although it would have replaced the open one. Void elements open
        // nothing, so they go only when they lie inside a removed element.
        if (top_dropped() || (opens && open_.estimate() >= limits_.max_depth)) {
            // A removed start tag must not close anything either: the parser never sees it.
            if (opens) open_.push(id, {}, true, (roles & kForeignRoot) != 0);
            drop(tag);
            return tag.end;
        }
        // Closes come before the push: pushed first, a new p would be found in scope and close
        // itself.
        implied_closes(id, roles);
        if (opens) open_.push(id, key_of(tag), false, (roles & kForeignRoot) != 0);
        keep(tag);
        return tag.end;
    }

    // Raw text elements hold no markup; past the limit they go whole, content and all.
    std::size_t raw_text(const Tag& tag) {
        std::size_t close = find_raw_text_end(text_, tag.end, tag.name);
        if (top_dropped()) {
            std::size_t end = text_.size();
            if (close != std::string_view::npos) {
                auto end_tag = read_tag(text_, close, attributes_);
                end = end_tag ? end_tag->end : text_.size();
            }
            edits_.push_back({tag.start, end, {}});
            return end >= text_.size() ? std::string_view::npos : end;
        }
        implied_closes(names_.intern(tag.name), names_.roles(names_.intern(tag.name)));
        // Must come before the end tag is read, because read_tag overwrites `attributes_`, from
        // which keep takes the attributes of the start tag.
        keep(tag);
        if (close == std::string_view::npos) return std::string_view::npos;
        auto end_tag = read_tag(text_, close, attributes_);
        if (!end_tag) return std::string_view::npos;
        keep(*end_tag);
        return end_tag->end;
    }

    // Applies what the parser closes, or opens, on its own before it inserts this element. It must
    // run only for tags that stay in the output.
    void implied_closes(std::uint32_t id, std::uint32_t roles) {
        using Scope = OpenElements::Scope;
        if (id == LI) close_item({LI});
        if (id == DD || id == DT) close_item({DD, DT});
        if (roles & kClosesP) {
            if (auto p = open_.in_scope(P, Scope::Button)) open_.pop_to(*p, PopMode::Collateral);
        }
        // Runs after the paragraph step because that one can uncover a heading: with h1 and p
        // open, an h2 first closes p and then finds h1 on top and closes it. Only a heading on top
        // of the stack is closed, not one further down.
        if ((roles & kHeading) && !open_.empty() && (open_.top().roles & kHeading) && !open_.top().dropped) {
            open_.pop_to(open_.nearest(open_.top().id).value(), PopMode::Collateral);
        }
        if (id == OPTION && !open_.empty() && open_.top().id == OPTION) {
            open_.pop_to(*open_.nearest(OPTION), PopMode::Collateral);
        }
        if (id == A || id == NOBR) {
            // A link cannot contain a link. With a and b open, a second a closes the first for
            // good, while b becomes reopenable. The estimate is 1 after the pop and 2 once the new
            // link is pushed.
            if (auto pos = open_.nearest(id); pos && !open_.special_inside(*pos)) {
                open_.pop_to(*pos, PopMode::ClosesFormatting);
            }
        }
        if (id == BUTTON) {
            if (auto pos = open_.in_scope(BUTTON, Scope::Default)) open_.pop_to(*pos, PopMode::Collateral);
        }
        // An open cell is closed first, so that the missing parts are then judged from the row or
        // section around it.
        if (id == TD || id == TH) {
            pop_table_part({TD, TH});
            imply_table_parts(true);
        }
        if (id == TR) {
            pop_table_part({TR});
            imply_table_parts(false);
        }
        if (id == TBODY || id == THEAD || id == TFOOT) pop_table_part({TBODY, THEAD, TFOOT});
        if (id == CAPTION || id == COLGROUP) {
            // Pops what is inside the table but leaves the table open, hence the position after
            // it.
            if (auto t = open_.in_scope(TABLE, Scope::Table)) open_.pop_to(*t + 1, PopMode::ClosesMarkers);
        }
        if (id == TABLE) {
            auto t = open_.in_scope(TABLE, Scope::Table);
            // A table inside a cell or caption of the open table is nested and closes nothing.
            // Without one in between, the new start tag ends the open table.
            auto cell = latest({TD, TH, CAPTION}, false);
            if (t && (!cell || *cell < *t)) open_.pop_to(*t, PopMode::Collateral);
        }
    }

    // A new list item (or definition) closes the open one unless a special element lies between.
    void close_item(std::initializer_list<std::uint32_t> ids) {
        // In `<li><div><li>` the div does not stop the search, so the first item closes. With ul
        // at 0, li at 1 and a second ul at 2, the stop at 2 lies above the item, so a new li nests
        // inside it.
        auto pos = latest(ids, false);
        if (pos && !open_.item_stop_inside(*pos)) open_.pop_to(*pos, PopMode::Collateral);
    }

    // A row outside a table section, or a cell outside a row, makes the parser open
    // the missing section and row itself.
    void imply_table_parts(bool cell) {
        auto table = open_.in_scope(TABLE, OpenElements::Scope::Table);
        if (!table) return;
        auto section = latest({TBODY, THEAD, TFOOT}, true);
        // A section below the table belongs to an outer table and does not count. For a cell
        // directly in a table at position 0, this pushes a tbody at 1 and the step below a tr at
        // 2, so the cell lands at 3. These entries have no tag in the text, so their key is empty.
        if (!section || *section < *table) open_.push(TBODY, {}, false, false);
        if (cell) {
            auto row = open_.in_scope(TR, OpenElements::Scope::Table);
            if (!row || *row < *table) open_.push(TR, {}, false, false);
        }
    }

    // Does nothing when none of the parts is open in table scope, so parts of an outer table are
    // left alone.
    void pop_table_part(std::initializer_list<std::uint32_t> ids) {
        if (auto pos = latest(ids, true)) open_.pop_to(*pos, PopMode::ClosesMarkers);
    }

    // The innermost open element with one of `ids` (in table scope when asked).
    std::optional<std::size_t> latest(std::initializer_list<std::uint32_t> ids, bool table_scope) const {
        std::optional<std::size_t> best;
        for (std::uint32_t id : ids) {
            auto pos = table_scope ? open_.in_scope(id, OpenElements::Scope::Table) : open_.nearest(id);
            if (pos && (!best || *pos > *best)) best = pos;
        }
        return best;
    }

    void end_tag(const Tag& tag) {
        std::uint32_t id = names_.intern(tag.name);
        if (open_.in_foreign()) {
            // Inside svg or math, a foreign element of that name closes directly, with no scope
            // rules. If the nearest one is an HTML element or there is none, the HTML rules below
            // decide.
            if (auto pos = open_.nearest(id); pos && open_.at(*pos).foreign) {
                close(tag, *pos, PopMode::Collateral);
                return;
            }
        }
        auto [target, mode] = end_tag_target(id, names_.roles(id));
        if (target) {
            close(tag, *target, mode);
        } else {
            // Closes nothing in the model, so the stack stays as it is and the tag stays in the
            // text.
            keep(tag);
        }
    }

    void close(const Tag& tag, std::size_t pos, PopMode mode) {
        // The flag is read before the pop, which removes the entry. Start and end tag thus stay or
        // go as a pair; a stray end tag left behind could close some outer element of the same
        // name.
        open_.at(pos).dropped ? drop(tag) : keep(tag);
        open_.pop_to(pos, mode);
    }

    // Names the element that an end tag closes and how its pop is to be counted, without changing
    // the stack. No position means that the tag closes nothing.
    std::pair<std::optional<std::size_t>, PopMode> end_tag_target(std::uint32_t id, std::uint32_t roles) const {
        using Scope = OpenElements::Scope;
        if (roles & kVoid) return {std::nullopt, PopMode::Collateral};
        if (id == P) return {open_.in_scope(P, Scope::Button), PopMode::Collateral};
        if (id == LI) return {open_.in_scope(LI, Scope::ListItem), PopMode::Collateral};
        if (roles & kHeading) {
            std::optional<std::size_t> best;
            // An end tag of any heading level closes the innermost heading in scope, so `</h2>`
            // also closes an open h1.
            for (std::uint32_t h : {H1, H2, H3, H4, H5, H6}) {
                auto pos = open_.in_scope(h, Scope::Default);
                if (pos && (!best || *pos > *best)) best = pos;
            }
            return {best, PopMode::Collateral};
        }
        if (id == TABLE) return {open_.in_scope(TABLE, Scope::Table), PopMode::Collateral};
        if (id == TBODY || id == THEAD || id == TFOOT || id == TR || id == TD || id == TH || id == CAPTION ||
            id == COLGROUP) {
            return {open_.in_scope(id, Scope::Table), PopMode::ClosesMarkers};
        }
        if (id == TEMPLATE) return {open_.nearest(TEMPLATE), PopMode::ClosesMarkers};
        if (roles & kBlock) return {open_.in_scope(id, Scope::Default), PopMode::ClosesMarkers};
        // Formatting and other elements: the parser only closes them when no special element is open inside.
        auto pos = open_.nearest(id);
        if (!pos || open_.special_inside(*pos)) return {std::nullopt, PopMode::Collateral};
        return {pos, PopMode::ClosesFormatting};
    }

    // Copies the text between edits and puts each replacement in place of its range. The size
    // reserved is only a guess, since a placeholder of 10 bytes can be longer than the segment it
    // stands for.
    std::string rebuild() const {
        std::string out;
        out.reserve(text_.size());
        std::size_t pos = 0;
        for (const Edit& e : edits_) {
            out.append(text_.substr(pos, e.start - pos));
            out.append(e.replacement);
            pos = e.end;
        }
        out.append(text_.substr(pos));
        return out;
    }

    static constexpr std::size_t kMinLifted = 8;

    // Not owned. The keys in `open_` and the segments in `lifted_` are views into the same text.
    std::string_view text_;
    HtmlLimits limits_;
    // Declared before `open_`, which is constructed with a reference to it.
    Names names_;
    OpenElements open_;
    std::vector<Edit> edits_;
    std::vector<AttributeSpan> attributes_;  // of the tag read last
    bool lift_ = false;
    std::vector<std::string_view> lifted_;
};

}  // namespace

// Applies the nesting and attribute limits without lifting any text. An empty result means that
// the input needs no change.
std::optional<std::string> bound_html_nesting(std::string_view html, const HtmlLimits& limits) {
    return NestingBound(html, limits).run();
}

// Gives a text in every case, copying the input when there were no edits. The lifted segments
// point into `html`, not into the new text, so `html` must stay alive for as long as they are
// used.
PreparedHtml prepare_html(std::string_view html, const HtmlLimits& limits, bool lift_text) {
    NestingBound bound(html, limits);
    if (lift_text) bound.enable_lifting();
    auto text = bound.run();
    return {text ? std::move(*text) : std::string(html), bound.lifted()};
}

// Cuts text at the placeholders and appends the pieces to `out`, which is not cleared. "ab",
// placeholder 0 and "cd" give three segments: "ab" marked false, the first lifted segment marked
// true, and "cd" marked false. Neighbouring placeholders leave no empty segment between them.
void split_lifted_text(std::string_view text, const std::vector<std::string_view>& lifted,
                       std::vector<TextSegment>& out) {
    std::size_t pos = 0;
    while (true) {
        std::size_t at = text.find(kSentinel, pos);
        if (at == std::string_view::npos) break;
        std::size_t digits = at + kSentinel.size();
        // Each call moves `digits` past the character it reads, so the high digit must be read
        // before the low one, and afterwards `digits` is where the next search starts.
        char32_t high = base::utf8::decode_next(text, digits);
        char32_t low = base::utf8::decode_next(text, digits);
        std::size_t index = (high - kDigitBase) * kDigits + (low - kDigitBase);
        if (at > pos) out.push_back({text.substr(pos, at - pos), false});
        // A number beyond the list adds no segment, and its placeholder is left out of the result.
        if (index < lifted.size()) out.push_back({lifted[index], true});
        pos = digits;
    }
    if (pos < text.size()) out.push_back({text.substr(pos), false});
}

}  // namespace varnel::transforms::builtin
