#include "backends/qt_clipboard.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "base/utf8.h"
#include "common/run_tool.h"
#include "desktop_test_support.h"
#include "x11_test_tools.h"

using namespace varnel::platform;
using namespace varnel::testing;
using namespace std::chrono_literals;

namespace {

ToolRun xclip_output(const std::string& target = "") {
    if (target.empty()) return run_program({"/usr/bin/xclip", "-selection", "clipboard", "-o"}, "");
    return run_program({"/usr/bin/xclip", "-selection", "clipboard", "-o", "-t", target}, "");
}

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

// Every text target serves the written text: the UTF-8 ones its exact bytes, STRING
// and TEXT its Latin-1 form, '?' for what Latin-1 lacks; a text past one piece goes
// out in INCR steps. The program reads its own text back while it holds it.
TEST(QtClipboard, EveryTextTargetServesTheText) {
    QtClipboard clipboard;
    struct Case {
        std::string text, latin1;
    };
    Case large;
    while (large.text.size() < (3 << 20)) {
        std::string n = std::to_string(large.text.size());
        large.text += "abc ünï 文字 ✓ 𝄞 " + n + "\n";
        large.latin1 += "abc \xFCn\xEF ?? ? ? " + n + "\n";
    }
    const Case cases[] = {
        {"Grüße ✓ 𝄞 и 文字", "Gr\xFC\xDF" "e ? ? ? ??"},
        {"café", "caf\xE9"},
        // A leading byte order mark is part of the text.
        {"\xEF\xBB\xBF with a mark", "? with a mark"},
        {"bad \xC3 byte", "bad ? byte"},
        large,
    };
    for (const auto& [text, latin1] : cases) {
        run_off_main_thread([&] {
            auto written = clipboard.write_text(text);
            ASSERT_TRUE(written) << written.error();
            auto targets = xclip_output("TARGETS");
            EXPECT_EQ(targets.out,
                      "UTF8_STRING\ntext/plain;charset=utf-8\ntext/plain\nSTRING\nTEXT\nTARGETS\nMULTIPLE\nTIMESTAMP\n");
            const std::pair<std::string, const std::string*> served[] = {{"UTF8_STRING", &text},
                                                                         {"text/plain;charset=utf-8", &text},
                                                                         {"text/plain", &text},
                                                                         {"STRING", &latin1},
                                                                         {"TEXT", &latin1}};
            for (const auto& [target, expected] : served) {
                auto pasted = xclip_output(target);
                EXPECT_EQ(pasted.status, 0) << target << ": " << pasted.err;
                EXPECT_TRUE(pasted.out == *expected) << target << ", " << text.size() << " bytes: got " << pasted.out.size();
            }
            auto read = clipboard.read_text();
            ASSERT_TRUE(read) << read.error();
            EXPECT_TRUE(*read == varnel::base::utf8::to_valid(text)) << text.size() << " bytes: got " << read->size();
        });
    }
}

TEST(QtClipboard, ReadsTheTextAnotherProgramCopiedUpToItsFirstNul) {
    QtClipboard clipboard;
    const std::pair<std::string, std::string> cases[] = {
        {"copied elsewhere", "copied elsewhere"},
        {"ünïcödé ✓ 𝄞\nline", "ünïcödé ✓ 𝄞\nline"},
        {std::string("before\0after", 12), "before"},
        // Large enough to come in pieces.
        {std::string(6 << 20, 'x') + "end", std::string(6 << 20, 'x') + "end"},
    };
    for (const auto& [copied, expected] : cases) {
        run_off_main_thread([&] {
            xclip_input(copied);
            auto read = read_until(clipboard, expected);
            ASSERT_TRUE(read) << read.error();
            EXPECT_EQ(read->size(), expected.size());
            EXPECT_TRUE(*read == expected) << expected.substr(0, 40);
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

// The owner answers only once the event loop has run a call posted after the
// request reached it: a read that held the event loop while it waited would never
// get the answer.
TEST(QtClipboard, ReadLeavesTheEventLoopFreeWhileTheOwnerTakesItsTime) {
    ClipboardOwner owner("slow but there");
    ASSERT_TRUE(owner.ok());
    QtClipboard clipboard;
    std::atomic<bool> done{false};
    ServiceResult<std::string> read;
    std::thread reader([&] {
        read = clipboard.read_text();
        done = true;
    });
    EXPECT_TRUE(wait_until([&] { return owner.requests() > 0; }));
    QTimer::singleShot(0, [&] { owner.answer(); });
    wait_until([&] { return done.load(); }, 20s);
    reader.join();
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, "slow but there");
}

// Silence is not an empty clipboard: the error says the owner did not answer.
TEST(QtClipboard, OwnerThatNeverAnswersIsATimeOut) {
    ClipboardOwner owner("never sent");
    ASSERT_TRUE(owner.ok());
    QtClipboard clipboard(300ms);
    run_off_main_thread([&] {
        auto read = clipboard.read_text();
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), "the program that holds the clipboard did not answer within 300 ms");
    });
    EXPECT_GT(owner.requests(), 0);
}

// The main thread serves the clipboard; waiting for itself would hang the program.
TEST(QtClipboard, CallsOnTheMainThreadAreRefusedAtOnce) {
    QtClipboard clipboard;
    auto read = clipboard.read_text();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "called on the main thread, which would wait on itself");
    EXPECT_FALSE(clipboard.write_text("x"));
}
