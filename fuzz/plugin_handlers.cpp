// The native handlers of plugin transforms on clipboard text from the fuzzer: the
// first byte picks the handler (its index in the handler table, modulo their
// count), the rest is the text. Each answer must be valid UTF-8; where a handler
// has an inverse, it must give the text back: reverse twice, and base64 encoded
// then decoded.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/utf8.h"
#include "fuzz_input.h"
#include "plugins/handlers.h"

namespace {

using namespace varnel;
using transforms::ClipboardContent;

void fail(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    std::abort();
}

// The handler's text, checked; none when it refused the input.
std::optional<std::string> run(plugins::NativeHandler handler, const std::string& text) {
    auto result = handler(ClipboardContent::plain(text));
    if (!result) {
        (void)result.error().display();
        return std::nullopt;
    }
    if (!result->success || !result->content || !result->content->text) return std::nullopt;
    if (!base::utf8::is_valid(*result->content->text)) fail("a handler answered text that is not UTF-8");
    return result->content->text;
}

plugins::NativeHandler handler_named(std::string_view name) {
    for (const auto& [handler_name, handler] : plugins::native_handlers()) {
        if (handler_name == name) return handler;
    }
    std::fprintf(stderr, "no native handler %.*s\n", static_cast<int>(name.size()), name.data());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_log();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto& table = plugins::native_handlers();
    static const auto reverse = handler_named("reverse");
    static const auto encode = handler_named("base64_encode");
    static const auto decode = handler_named("base64_decode");
    if (size == 0) return -1;
    const auto& [name, handler] = table[data[0] % table.size()];
    // The clipboard hands over valid UTF-8 only.
    std::string text = base::utf8::to_valid(fuzz::text_of(data + 1, size - 1));
    auto out = run(handler, text);
    if (!out) return 0;
    if (handler == reverse && run(reverse, *out) != text) fail("reverse twice changed the text");
    if (handler == encode && run(decode, *out) != text) fail("base64 decode of the encoded text changed it");
    return 0;
}
