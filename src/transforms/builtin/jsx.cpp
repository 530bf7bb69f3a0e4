#include "transforms/builtin/jsx.h"

#include <array>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/large_buffer.h"
#include "base/lines.h"
#include "base/regex.h"

namespace varnel::transforms::builtin {
namespace {

namespace lines = base::lines;

constexpr std::string_view kVoidElements[] = {"img",  "br",   "hr",    "input",  "meta",  "link", "area",
                                              "base", "col",  "embed", "source", "track", "wbr"};

constexpr std::pair<std::string_view, std::string_view> kEventAttributes[] = {
    {"onclick=", "onClick="},         {"onchange=", "onChange="},     {"onsubmit=", "onSubmit="},
    {"onblur=", "onBlur="},           {"onfocus=", "onFocus="},       {"onmouseover=", "onMouseOver="},
    {"onmouseout=", "onMouseOut="},   {"onkeydown=", "onKeyDown="},   {"onkeyup=", "onKeyUp="},
    {"onkeypress=", "onKeyPress="}};

constexpr std::pair<std::string_view, std::string_view> kOtherAttributes[] = {
    {"tabindex=", "tabIndex="},   {"readonly", "readOnly"},         {"charset=", "charSet="},
    {"colspan=", "colSpan="},     {"rowspan=", "rowSpan="},         {"maxlength=", "maxLength="},
    {"autocomplete=", "autoComplete="}, {"autofocus", "autoFocus"}};

// Each rename only changes letter case, so the renames can be made in place.
constexpr bool keeps_lengths(const auto& table) {
    for (const auto& [from, to] : table) {
        if (from.size() != to.size()) return false;
    }
    return true;
}
static_assert(keeps_lengths(kEventAttributes) && keeps_lengths(kOtherAttributes));

constexpr std::string_view kStyleOpen = "style=\"";

AppError engine_error(const std::string& message) {
    return AppError::transform("Could not convert HTML to JSX: " + message);
}

// The style object for an attribute value, or none when no declaration has a colon.
std::optional<std::string> style_object(std::string_view value) {
    std::string entries;
    for (std::string_view declaration : lines::split(value, ";")) {
        declaration = lines::trim(declaration);
        std::size_t colon = declaration.find(':');
        if (declaration.empty() || colon == std::string_view::npos) continue;
        if (!entries.empty()) entries += ", ";
        entries += jsx_style_name(lines::trim(declaration.substr(0, colon)));
        entries += ": \"";
        entries += lines::trim(declaration.substr(colon + 1));
        entries += '"';
    }
    if (entries.empty()) return std::nullopt;
    return "style={{" + entries + "}}";
}

// Every other occurrence of a matched text is rewritten as well. An occurrence that
// is no match itself can only overlap a match that ends in `style="`; in that rare
// case the text is walked once more, looking every candidate up among the matched
// texts (a candidate starts with `style="` and ends at the next quotation mark).
std::string rewrite_style_occurrences(std::string_view text, const std::vector<base::Regex::Match>& matches) {
    std::unordered_map<std::string_view, std::string> objects;
    for (const auto& m : matches) {
        std::string_view whole = text.substr(m.whole.start, m.whole.size());
        if (objects.contains(whole)) continue;
        const auto& group = m.groups[0];
        if (auto object = style_object(text.substr(group->start, group->size()))) objects.emplace(whole, *object);
    }
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (!objects.empty()) {
        std::size_t at = text.find(kStyleOpen, pos);
        if (at == std::string_view::npos) break;
        std::size_t close = text.find('"', at + kStyleOpen.size());
        if (close == std::string_view::npos) break;
        auto hit = objects.find(text.substr(at, close + 1 - at));
        if (hit == objects.end()) {
            out.append(text.substr(pos, at + 1 - pos));
            pos = at + 1;
            continue;
        }
        out.append(text.substr(pos, at - pos));
        out.append(hit->second);
        pos = close + 1;
    }
    out.append(text.substr(pos));
    return out;
}

// Inline styles: each matched attribute with at least one declaration becomes its
// style object, and so does every other occurrence of the same text.
Result<std::string> rewrite_styles(std::string working) {
    std::string_view text = working;
    if (text.find(kStyleOpen) == std::string_view::npos) return working;  // nothing the pattern could match
    auto pattern = base::Regex::compile(R"re(style="([^"]*)")re");
    if (!pattern) return working;
    auto matches = pattern->find_all(text);
    if (!matches) return std::unexpected(engine_error(matches.error()));
    if (matches->empty()) return working;
    for (const auto& m : *matches) {
        if (text.substr(m.whole.start, m.whole.size()).substr(1).ends_with(kStyleOpen)) {
            return rewrite_style_occurrences(text, *matches);
        }
    }
    // Otherwise every occurrence of a matched text is a match: rewrite them in place.
    std::string out;
    base::reserve_large(out, text.size());
    std::size_t pos = 0;
    for (const auto& m : *matches) {
        const auto& group = m.groups[0];
        auto object = style_object(text.substr(group->start, group->size()));
        if (!object) continue;
        out.append(text.substr(pos, m.whole.start - pos));
        out.append(*object);
        pos = m.whole.end;
    }
    if (pos == 0) return working;  // no attribute had a declaration
    out.append(text.substr(pos));
    return out;
}

// Steps 2 and 3 in one scan. "className=" and "htmlFor=" still end in "=" and
// start where the old names did, so neither replacement changes a boundary or a
// match the other step reads. Answers where each name starts.
Result<std::vector<std::size_t>> class_and_for_matches(std::string_view text) {
    std::vector<std::size_t> starts;
    auto pattern = base::Regex::compile(R"(\b(?:class|for)=)");
    if (!pattern) return starts;
    auto matches = pattern->find_all(text);
    if (!matches) return std::unexpected(engine_error(matches.error()));
    starts.reserve(matches->size());
    for (const auto& m : *matches) starts.push_back(m.whole.start);
    return starts;
}

// The length of the void element name that follows the "<" at `at`, or 0. No name
// begins another, so at most one matches.
std::size_t void_name_at(std::string_view text, std::size_t at) {
    std::string_view after = text.substr(at + 1);
    for (std::string_view name : kVoidElements) {
        if (after.starts_with(name)) return name.size();
    }
    return 0;
}

// The void-element step for all names in one scan: where each matched start tag
// gets " /", before the ">" that closes it. Taking the names one after another
// gives the same as long as no candidate start tag begins before the ">" of the
// previous one (its rewrite could then move that ">"); such texts answer nothing
// and take the names one at a time. The class and for renames touch no "<", ">"
// or "/" and begin no tag name, so the scan may read the text before them.
std::optional<std::vector<std::size_t>> void_element_closings(std::string_view text) {
    std::vector<std::size_t> closings;
    std::size_t gt = std::string_view::npos;
    bool any = false;
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        std::size_t name = void_name_at(text, at);
        if (name == 0) continue;
        if (any && at < gt) return std::nullopt;
        std::size_t inner = at + 1 + name;
        // The first ">" after the name (see close_void_element).
        if (!any || gt < inner) gt = text.find('>', inner);
        any = true;
        if (gt == std::string_view::npos) break;  // no later start can match either
        if (gt + 1 < text.size() && text[gt + 1] == '>') {
            closings.push_back(gt + 1);
        } else if (gt > inner && text[gt - 1] != '/') {
            closings.push_back(gt);
        }
    }
    return closings;
}

// The text with "class=" and "for=" renamed at `names` and " /" put in at
// `closings`, in one copy.
std::string apply_edits(std::string_view text, const std::vector<std::size_t>& names,
                        const std::vector<std::size_t>& closings) {
    std::string out;
    base::reserve_large(out, text.size() + 4 * names.size() + 2 * closings.size());
    std::size_t pos = 0;
    auto name = names.begin();
    auto closing = closings.begin();
    while (name != names.end() || closing != closings.end()) {
        if (closing == closings.end() || (name != names.end() && *name < *closing)) {
            out.append(text.substr(pos, *name - pos));
            bool is_class = text[*name] == 'c';
            out.append(is_class ? "className=" : "htmlFor=");
            pos = *name + (is_class ? 6 : 4);
            ++name;
        } else {
            out.append(text.substr(pos, *closing - pos));
            out.append(" /");
            pos = *closing;
            ++closing;
        }
    }
    out.append(text.substr(pos));
    return out;
}

// Steps 6 and 7 in one pass, in place: every rename only changes the case of a
// letter or two, no searched text can overlap another, and no renamed text
// contains or borders on a searched one, so renaming them all at once gives what
// the tables' order would.
void rename_attributes(std::string& text) {
    static const auto first_letters = [] {
        std::array<bool, 256> table{};
        for (const auto& [from, to] : kEventAttributes) table[static_cast<unsigned char>(from[0])] = true;
        for (const auto& [from, to] : kOtherAttributes) table[static_cast<unsigned char>(from[0])] = true;
        return table;
    }();
    auto rename_at = [&](std::size_t pos, const auto& table) -> std::size_t {
        std::string_view at = std::string_view(text).substr(pos);
        for (const auto& [from, to] : table) {
            if (at.starts_with(from)) {
                std::memcpy(text.data() + pos, to.data(), to.size());
                return to.size();
            }
        }
        return 0;
    };
    for (std::size_t pos = 0; pos < text.size();) {
        if (!first_letters[static_cast<unsigned char>(text[pos])]) {
            ++pos;
            continue;
        }
        std::size_t renamed = rename_at(pos, kEventAttributes);
        if (renamed == 0) renamed = rename_at(pos, kOtherAttributes);
        pos += renamed == 0 ? 1 : renamed;
    }
}

class HtmlToJsx final : public DescribedTransform {
public:
    using DescribedTransform::DescribedTransform;
    Result<TransformResult> execute(const ClipboardContent& content) const override {
        const auto& source = content.html ? content.html : content.text;
        if (!source) return TransformResult::failed("No content to transform");
        auto jsx = html_to_jsx(*source);
        if (!jsx) return std::unexpected(jsx.error());
        return TransformResult::ok_text(std::move(*jsx));
    }

};

}  // namespace

Result<std::string> jsx_regex_replace(std::string_view text, std::string_view pattern,
                                      std::string_view replacement) {
    auto regex = base::Regex::compile(pattern);
    if (!regex) return std::string(text);
    auto replaced = regex->replace_all(text, replacement);
    if (!replaced) return std::unexpected(engine_error(replaced.error()));
    return std::move(*replaced);
}

std::string close_void_element(std::string_view text, std::string_view name) {
    std::string open = "<";
    open.append(name);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;       // copied up to here
    std::size_t search = 0;    // next place to look for the tag name
    std::size_t gt = std::string_view::npos;
    bool gt_known = false;
    while (true) {
        std::size_t at = text.find(open, search);
        if (at == std::string_view::npos) break;
        std::size_t inner = at + open.size();
        // The first ">" after the name; it only moves forward, which keeps the scan linear.
        if (!gt_known || gt < inner) {
            gt = text.find('>', inner);
            gt_known = true;
        }
        if (gt == std::string_view::npos) break;  // no later start can match either
        std::size_t end;
        std::string_view captured;
        if (gt + 1 < text.size() && text[gt + 1] == '>') {
            // The greedy reading: "[^/]" takes the first ">" and the second one closes.
            captured = text.substr(inner, gt + 1 - inner);
            end = gt + 2;
        } else if (gt > inner && text[gt - 1] != '/') {
            captured = text.substr(inner, gt - inner);
            end = gt + 1;
        } else {
            search = at + 1;
            continue;
        }
        out.append(text.substr(pos, at - pos));
        out.append(open).append(captured).append(" />");
        pos = search = end;
    }
    out.append(text.substr(pos));
    return out;
}

std::string jsx_style_name(std::string_view property) {
    std::string out;
    out.reserve(property.size());
    bool after_hyphen = false;
    for (char c : property) {
        if (c == '-') {
            after_hyphen = true;
            continue;
        }
        if (after_hyphen && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        after_hyphen = false;
        out.push_back(c);
    }
    return out;
}

Result<std::string> html_to_jsx(std::string_view html) {
    auto names = class_and_for_matches(html);
    if (!names) return std::unexpected(names.error());
    std::string working;
    if (auto closings = void_element_closings(html)) {
        working = apply_edits(html, *names, *closings);
    } else {
        working = apply_edits(html, *names, {});
        for (std::string_view name : kVoidElements) working = close_void_element(working, name);
    }
    auto styled = rewrite_styles(std::move(working));
    if (!styled) return styled;
    rename_attributes(*styled);
    return styled;
}

std::unique_ptr<TransformHandler> make_html_to_jsx(TransformInfo info) {
    return std::make_unique<HtmlToJsx>(std::move(info));
}

}  // namespace varnel::transforms::builtin
