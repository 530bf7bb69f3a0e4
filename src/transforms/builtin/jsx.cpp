#include "transforms/builtin/jsx.h"

#include <unordered_map>
#include <vector>

#include "support/lines.h"
#include "support/regex.h"

namespace varnel::transforms::builtin {
namespace {

namespace lines = support::lines;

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
std::string rewrite_style_occurrences(std::string_view text, const std::vector<support::Regex::Match>& matches) {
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
Result<std::string> rewrite_styles(std::string_view text) {
    auto pattern = support::Regex::compile(R"re(style="([^"]*)")re");
    if (!pattern) return std::string(text);
    auto matches = pattern->find_all(text);
    if (!matches) return std::unexpected(engine_error(matches.error()));
    for (const auto& m : *matches) {
        if (text.substr(m.whole.start, m.whole.size()).substr(1).ends_with(kStyleOpen)) {
            return rewrite_style_occurrences(text, *matches);
        }
    }
    // Otherwise every occurrence of a matched text is a match: rewrite them in place.
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (const auto& m : *matches) {
        const auto& group = m.groups[0];
        auto object = style_object(text.substr(group->start, group->size()));
        if (!object) continue;
        out.append(text.substr(pos, m.whole.start - pos));
        out.append(*object);
        pos = m.whole.end;
    }
    out.append(text.substr(pos));
    return out;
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
    auto regex = support::Regex::compile(pattern);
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
    auto text = jsx_regex_replace(html, R"(\bclass=)", "className=");
    if (!text) return text;
    text = jsx_regex_replace(*text, R"(\bfor=)", "htmlFor=");
    if (!text) return text;
    std::string working = std::move(*text);
    for (std::string_view name : kVoidElements) working = close_void_element(working, name);
    auto styled = rewrite_styles(working);
    if (!styled) return styled;
    working = std::move(*styled);
    for (const auto& [from, to] : kEventAttributes) working = lines::replace_all(working, from, to);
    for (const auto& [from, to] : kOtherAttributes) working = lines::replace_all(working, from, to);
    return working;
}

std::unique_ptr<TransformHandler> make_html_to_jsx(TransformInfo info) {
    return std::make_unique<HtmlToJsx>(std::move(info));
}

}  // namespace varnel::transforms::builtin
