#include "keytrial/keytrial.h"

#include "keytrial/markdown.h"

#include <source_location>
#include <string>
#include <type_traits>
#include <utility>

namespace keytrial {
namespace {

struct StepFailed {
    const char* message;
    ClipboardError error;
    std::source_location where;
};

// The location as a path from the source root, whatever path the compiler was given.
std::string_view source_path(const std::source_location& where) {
    std::string_view path = where.file_name();
    std::size_t root = path.rfind("src/bin/keytrial/");
    return root == std::string_view::npos ? path : path.substr(root);
}

template <class T>
T succeed(std::expected<T, ClipboardError> result, const char* message,
          std::source_location where = std::source_location::current()) {
    if (!result) throw StepFailed{message, std::move(result.error()), where};
    if constexpr (!std::is_void_v<T>) return std::move(*result);
}

void run_steps(Clipboard& clipboard, std::ostream& out) {
    out << "=== Testing Hotkey Flow ===\n\n";

    succeed(clipboard.set_text(kMarkdown), "Failed to set clipboard");
    out << "1. Set clipboard to markdown:\n" << kMarkdown << "\n\n";

    std::string read = succeed(clipboard.get_text(), "Failed to read");
    out << "2. Verified clipboard contents:\n" << read << "\n\n";

    // What was read is rendered, not the fixed text: another program may have
    // replaced it in between.
    std::string html = render_html(read);
    out << "3. Transform output (HTML):\n" << html << "\n\n";

    succeed(clipboard.set_text(html), "Failed to write HTML");
    out << "4. Wrote HTML to clipboard (" << html.size() << " chars)\n";

    std::string final_text = succeed(clipboard.get_text(), "Failed to read final");
    out << "\n5. Final clipboard contents:\n" << final_text << "\n";
}

}  // namespace

int run_keytrial(Clipboard& clipboard, std::ostream& out, std::ostream& err) {
    try {
        run_steps(clipboard, out);
        return 0;
    } catch (const StepFailed& failed) {
        // The steps already printed come first wherever both streams go.
        out.flush();
        err << "thread 'main' failed at " << source_path(failed.where) << ':' << failed.where.line() << ':'
            << failed.where.column() << ":\n"
            << failed.message << ": " << describe(failed.error) << '\n';
        err.flush();
        return kFailureStatus;
    }
}

}  // namespace keytrial
