#include "platform/qt_clipboard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/run_tool.h"
#include "desktop_test_support.h"

using namespace varnel::platform;
using namespace varnel::testing;
using namespace std::chrono_literals;

namespace {

ToolRun xclip_output() { return run_program({"/usr/bin/xclip", "-selection", "clipboard", "-o"}, ""); }

// xclip stays behind to serve the selection; its output must not hold our pipes.
void xclip_input(const std::string& bytes, const std::string& target = "") {
    std::string command = "/usr/bin/xclip -selection clipboard -i";
    if (!target.empty()) command += " -t " + target;
    run_program({"/bin/sh", "-c", command + " >/dev/null 2>&1"}, bytes);
}

// Reads until the clipboard answers `expected` (xclip takes the selection in the background).
ServiceResult<std::string> read_until(QtClipboard& clipboard, const ServiceResult<std::string>& expected) {
    ServiceResult<std::string> read;
    auto deadline = std::chrono::steady_clock::now() + 3s;
    do {
        read = clipboard.read_text();
        if (read == expected) break;
        std::this_thread::sleep_for(20ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return read;
}

}  // namespace

TEST(QtClipboard, OtherProgramsPasteTheTextWritten) {
    QtClipboard clipboard;
    for (std::string text : {"plain text", "ünïcödé ✓ 𝄞", "two\nlines\r\nand <b>markup</b>", ""}) {
        run_off_main_thread([&] {
            auto written = clipboard.write_text(text);
            ASSERT_TRUE(written) << written.error();
            auto pasted = xclip_output();
            EXPECT_EQ(pasted.status, 0) << pasted.err;
            EXPECT_EQ(pasted.out, text);
        });
    }
}

TEST(QtClipboard, ReadsTheTextAnotherProgramCopiedUpToItsFirstNul) {
    QtClipboard clipboard;
    const std::pair<std::string, std::string> cases[] = {
        {"copied elsewhere", "copied elsewhere"},
        {"ünïcödé ✓ 𝄞\nline", "ünïcödé ✓ 𝄞\nline"},
        {std::string("before\0after", 12), "before"},
    };
    for (const auto& [copied, expected] : cases) {
        run_off_main_thread([&] {
            xclip_input(copied);
            auto read = read_until(clipboard, expected);
            ASSERT_TRUE(read) << read.error();
            EXPECT_EQ(*read, expected);
        });
    }
}

TEST(QtClipboard, ClipboardWithOnlyAnImageIsAnError) {
    QtClipboard clipboard;
    run_off_main_thread([&] {
        xclip_input("\x89PNG not really", "image/png");
        auto read = read_until(clipboard, std::unexpected(std::string("the clipboard holds no text")));
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), "the clipboard holds no text");
    });
}

// The main thread serves the clipboard; waiting for itself would hang the program.
TEST(QtClipboard, CallsOnTheMainThreadAreRefusedAtOnce) {
    QtClipboard clipboard;
    auto read = clipboard.read_text();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "called on the main thread, which would wait on itself");
    EXPECT_FALSE(clipboard.write_text("x"));
}
