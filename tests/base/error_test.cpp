/*
 * Pins the texts that AppError gives for its kinds: `display` for messages and `debug` for a
 * structured form with quoted, escaped strings. It also checks that a wrapped exception and a
 * system error code can be read back from the error. Other tests and log lines compare these texts
 * literally, so a change of wording shows up there too.
 */
#include "base/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

using varnel::AppError;

TEST(AppError, DisplayTexts) {
    struct Case {
        AppError error;
        std::string display;
    };
    // Messages are taken over as they are: an empty one leaves the prefix with its trailing space,
    // and a line break stays. For JSON and TOML errors the first text is displayed, not the
    // second.
    const Case cases[] = {
        {AppError::clipboard("busy"), "Clipboard error: busy"},
        {AppError::transform(""), "Transform error: "},
        {AppError::transform_not_found("html_to_markdown"), "Transform not found: html_to_markdown"},
        {AppError::incompatible_content("text/html", "image/png"),
         "Incompatible content type: expected text/html, got image/png"},
        {AppError::hotkey("Unknown key: Foo"), "Hotkey error: Unknown key: Foo"},
        {AppError::hotkey_conflict("Ctrl+Alt+H", "html_to_markdown"),
         "Hotkey conflict: Ctrl+Alt+H is already bound to html_to_markdown"},
        {AppError::config("Could not find config directory"), "Config error: Could not find config directory"},
        {AppError::plugin("bad"), "Plugin error: bad"},
        {AppError::plugin_not_found("p"), "Plugin not found: p"},
        {AppError::io(std::error_code(ENOENT, std::generic_category())),
         "IO error: No such file or directory (os error 2)"},
        {AppError::json({"expected value at line 1 column 1", "Error(...)", nullptr}),
         "JSON error: expected value at line 1 column 1"},
        {AppError::toml_parse({"line one\nline two", "ParseError", nullptr}), "TOML parse error: line one\nline two"},
        {AppError::ai_transform("no key"), "AI transform error: no key"},
        {AppError::network("timeout"), "Network error: timeout"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.display(), c.display);
}

TEST(AppError, DebugTexts) {
    EXPECT_EQ(AppError::transform("a\"b").debug(), R"(Transform("a\"b"))");
    EXPECT_EQ(AppError::config("x").debug(), R"(Config("x"))");
    EXPECT_EQ(AppError::incompatible_content("e", "a").debug(), R"(IncompatibleContent { expected: "e", actual: "a" })");
    EXPECT_EQ(AppError::hotkey_conflict("h", "t").debug(), R"(HotkeyConflict { hotkey: "h", existing_transform: "t" })");
    EXPECT_EQ(AppError::io(std::error_code(ENOENT, std::generic_category())).debug(),
              R"(Io(Os { code: 2, message: "No such file or directory" }))");
    // An error made from a text has no system code, so the "(os error 2)" ending of the ENOENT
    // case is missing here.
    EXPECT_EQ(AppError::io_other("InvalidData", "stream did not contain valid UTF-8").display(),
              "IO error: stream did not contain valid UTF-8");
}

TEST(AppError, KeepsTheWrappedCause) {
    std::exception_ptr cause;
    try {
        // Thrown and caught at once to obtain an exception pointer.
        throw std::runtime_error("inner");
    } catch (...) {
        cause = std::current_exception();
    }
    AppError e = AppError::json({"inner", "Syntax", cause});
    ASSERT_TRUE(e.cause());
    // Rethrowing shows that the exception itself was kept, with its type, and not just its text.
    EXPECT_THROW(std::rethrow_exception(e.cause()), std::runtime_error);
    AppError io = AppError::io(std::error_code(EACCES, std::generic_category()));
    EXPECT_EQ(io.os_error().value(), EACCES);
}
