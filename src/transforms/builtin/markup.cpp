/*
 * Converts clipboard content between HTML, Markdown and plain text with three handlers that add no
 * state of their own and come from the factories at the end. A handler picks its source from the
 * content, refuses unusable input and passes the rest to a converter. The two that read HTML
 * prefer the html field and fall back to the text. Converted Markdown goes through tidy_markdown
 * last, while Markdown to be rendered has to clear a size and a cost check first.
 */
#include "transforms/builtin/markup.h"

#include <vector>

#include "base/lines.h"
#include "base/size_caps.h"
#include "transforms/builtin/html_markdown.h"
#include "transforms/builtin/html_strip.h"
#include "transforms/builtin/markdown_render.h"

namespace varnel::transforms::builtin {
namespace {

namespace lines = base::lines;

class HtmlToMarkdown final : public DescribedTransform {
public:
    using DescribedTransform::DescribedTransform;
    Result<TransformResult> execute(const ClipboardContent& content) const override {
        std::string_view source;
        if (content.html) {
            source = *content.html;
        } else if (content.text) {
            // The html field is taken as it comes, but bare text must look like HTML first.
            if (!content.looks_like_html()) return TransformResult::failed("Content does not appear to be HTML");
            source = *content.text;
        } else {
            return TransformResult::failed("No content to transform");
        }
        return TransformResult::ok_text(tidy_markdown(convert_html_to_markdown(source)));
    }

};

class MarkdownToHtml final : public DescribedTransform {
public:
    using DescribedTransform::DescribedTransform;
    Result<TransformResult> execute(const ClipboardContent& content) const override {
        auto text = require_text(content);
        if (!text) return std::unexpected(text.error());
        if (text->size() > kMaxMarkdownBytes) {
            return TransformResult::failed(base::exceeds_text("Markdown input", kMaxMarkdownBytes));
        }
        // The size check runs before this one, so the scan sees at most kMaxMarkdownBytes, and a
        // text is rendered only after passing both.
        if (!markdown_render_is_bounded(*text)) return TransformResult::failed("Markdown is too complex to render");
        ClipboardContent out{ContentType::html(), std::string(*text), render_markdown_html(*text), std::nullopt};
        return TransformResult::ok(std::move(out));
    }

};

class PasteAsPlainText final : public DescribedTransform {
public:
    using DescribedTransform::DescribedTransform;
    Result<TransformResult> execute(const ClipboardContent& content) const override {
        if (content.html) return TransformResult::ok_text(strip_html_to_text(*content.html));
        if (!content.text) return TransformResult::failed("No content to transform");
        // Unlike HtmlToMarkdown, text that does not look like HTML is no failure here: it passes
        // through unchanged.
        if (content.looks_like_html()) return TransformResult::ok_text(strip_html_to_text(*content.text));
        return TransformResult::ok_text(*content.text);
    }

};

}  // namespace

std::string tidy_markdown(std::string_view markdown) {
    std::vector<std::string_view> kept;
    for (std::string_view line : lines::split_lines(markdown)) kept.push_back(lines::trim_end(line));
    // The trimmed part is copied while the joined temporary still lives.
    return std::string(lines::trim(lines::join(kept, "\n")));
}

std::unique_ptr<TransformHandler> make_html_to_markdown(TransformInfo info) {
    return std::make_unique<HtmlToMarkdown>(std::move(info));
}

std::unique_ptr<TransformHandler> make_markdown_to_html(TransformInfo info) {
    return std::make_unique<MarkdownToHtml>(std::move(info));
}

std::unique_ptr<TransformHandler> make_paste_as_plain_text(TransformInfo info) {
    return std::make_unique<PasteAsPlainText>(std::move(info));
}

}  // namespace varnel::transforms::builtin
