// Runs the Markdown-to-HTML transform on standard input and writes its HTML, like
// `run-transform markdown_to_html --raw`, but links only what that transform needs.
// run-transform loads the libraries of every transform (about 80 shared objects),
// a start-up cost the tray program pays once; comparing one conversion with the
// cmark-gfm command must count only the transform's own overhead.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/utf8.h"
#include "transforms/builtin/markup.h"

using namespace varnel;
using namespace varnel::transforms;

int main() {
    std::string input;
    struct stat st;
    if (fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) input.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) input.append(buffer, n);

    TransformInfo info;
    info.id = "markdown_to_html";
    info.input_types = {"text/markdown", "text/plain"};
    info.output_type = "text/html";
    auto transform = builtin::make_markdown_to_html(std::move(info));
    auto content = base::utf8::is_valid(input) ? ClipboardContent::plain(std::move(input))
                                                  : ClipboardContent::from_plain_text(input);
    auto result = transform->execute(content);
    if (!result || !result->success || !result->content || !result->content->html) {
        std::fputs(result ? result->error.value_or("no output").c_str() : result.error().display().c_str(), stderr);
        return 1;
    }
    std::fwrite(result->content->html->data(), 1, result->content->html->size(), stdout);
    return 0;
}
