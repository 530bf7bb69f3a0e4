// keytrial's X11 clipboard against a real X server, with xclip as the other program.
#include "common/run_tool.h"
#include "keytrial/desktop_tools.h"
#include "keytrial/x11_clipboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace keytrial {
namespace {

using namespace std::chrono_literals;
using testing::Background;

// About `size` bytes of text with multibyte characters throughout.
std::string sample_text(std::size_t size) {
    // Each line ends with the offset at which it starts: the first is 30 bytes long and ends in 0,
    // the second ends in 30. A lost, doubled or swapped piece therefore changes the text. Whole
    // lines are added, so the result may run a little over the size but never ends inside a
    // character.
    std::string text;
    while (text.size() < size) text += "Grüße, Welt ✓ 😀 line " + std::to_string(text.size()) + "\n";
    return text;
}

// xclip owning the clipboard with `bytes` as its only text target, as another program would.
std::unique_ptr<Background> xclip_owner(const std::string& target, const std::string& bytes) {
    // The process id keeps test processes that run at the same time from sharing a file.
    auto path = std::filesystem::temp_directory_path() / ("keytrial-owner-" + std::to_string(getpid()));
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before xclip opens it.
    std::ofstream(path, std::ios::binary) << bytes;
    // Taken before xclip starts: read later, this could already be xclip's window, and the wait
    // would then see no change until its limit.
    unsigned long before = testing::selection_owner("CLIPBOARD");
    // With -quiet xclip stays in the foreground; otherwise it forks, and Background would be left
    // with a process that has already ended.
    auto owner = std::make_unique<Background>(
        std::vector<std::string>{"xclip", "-selection", "clipboard", "-t", target, "-quiet", path.string()});
    EXPECT_TRUE(testing::wait_for_owner("CLIPBOARD", before, 10s)) << "xclip did not take the clipboard";
    // Removed only after the wait, because xclip needs the file until it has taken the selection.
    std::filesystem::remove(path);
    return owner;
}

TEST(X11Clipboard, ReadsBackWhatItSet) {
    // The large one goes to ourselves and back piece by piece.
    for (const std::string& text : {std::string(), std::string("plain"), std::string("Grüße ✓ 😀\n"),
                                    sample_text(std::size_t{3} << 20)}) {
        SCOPED_TRACE(text.size());
        // Made anew for each text, so nothing is left over from the previous one. The empty text
        // must come back as a value, unlike a clipboard without an owner, which is an error.
        X11Clipboard clipboard;
        ASSERT_TRUE(clipboard.set_text(text).has_value());
        auto read = clipboard.get_text();
        ASSERT_TRUE(read.has_value()) << describe(read.error());
        // A plain comparison keeps megabytes of text out of the message when it fails.
        EXPECT_TRUE(*read == text);
    }
}

TEST(X11Clipboard, ReadsTextAnotherProgramOwns) {
    // The offered bytes and the expected text differ for Latin-1: the 5 bytes of the last case
    // become 7 in UTF-8, as ü and ß take two each. Its literal is split because the "e" would
    // otherwise be read as part of the hex escape.
    struct Case {
        const char* target;
        std::string offered;
        std::string read;
    };
    const std::string large = sample_text(std::size_t{5} << 20);  // xclip sends this one piece by piece
    const Case cases[] = {
        {"UTF8_STRING", "Grüße ✓", "Grüße ✓"},
        {"UTF8_STRING", large, large},
        {"STRING", "Gr\xfc\xdf" "e", "Grüße"},  // an owner offering Latin-1 text only
    };
    // One clipboard serves all cases, so each read has to ask the present owner and not reuse an
    // earlier answer.
    X11Clipboard clipboard;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + ", " + std::to_string(c.offered.size()) + " bytes");
        auto owner = xclip_owner(c.target, c.offered);
        auto read = clipboard.get_text();
        ASSERT_TRUE(read.has_value()) << describe(read.error());
        EXPECT_TRUE(*read == c.read);
    }
}

TEST(X11Clipboard, ReportsWhatItCannotRead) {
    struct Case {
        const char* name;
        // A shared_ptr<void> can hold either kind of owner and still destroys it as its real type;
        // null means that no owner is set up.
        std::function<std::shared_ptr<void>()> arrange;  // holds the other program while the read runs
        X11ClipboardLimits limits;
        ClipboardErrorKind kind;
        std::string detail;
    };
    // Shortens the wait for the owner that never answers.
    X11ClipboardLimits quick;
    quick.answer_wait = 20ms;
    // 64 << 10 is 65536 bytes, the 64 KiB named in the expected detail. The 512 KiB and 5 MiB
    // texts both exceed it, one sent whole and one in pieces.
    X11ClipboardLimits small;
    small.max_text = std::size_t{64} << 10;
    const Case cases[] = {
        {"empty clipboard", [] { return std::shared_ptr<void>(); }, {}, ClipboardErrorKind::ContentNotAvailable, ""},
        {"an image only", [] { return std::shared_ptr<void>(xclip_owner("image/png", "\x89PNG")); }, {},
         ClipboardErrorKind::ContentNotAvailable, ""},
        {"malformed UTF-8", [] { return std::shared_ptr<void>(xclip_owner("UTF8_STRING", "ab\xff\xfe")); }, {},
         ClipboardErrorKind::ConversionFailure, ""},
        {"an owner that never answers", [] { return std::make_shared<testing::SilentOwner>(); }, quick,
         ClipboardErrorKind::ClipboardOccupied, ""},
        {"a text over the limit",
         [] { return std::shared_ptr<void>(xclip_owner("UTF8_STRING", sample_text(std::size_t{512} << 10))); },
         small, ClipboardErrorKind::Unknown, "the clipboard text exceeds 64 KiB"},
        {"a text over the limit, sent in pieces",
         [] { return std::shared_ptr<void>(xclip_owner("UTF8_STRING", sample_text(std::size_t{5} << 20))); },
         small, ClipboardErrorKind::Unknown, "the clipboard text exceeds 64 KiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the clipboard, so the other program owns the selection before the read
        // starts and is stopped only after the clipboard is gone.
        auto other_program = c.arrange();
        X11Clipboard clipboard(c.limits);
        auto read = clipboard.get_text();
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().kind, c.kind) << describe(read.error());
        EXPECT_EQ(read.error().detail, c.detail);
    }
}

// Runs xclip -o for `target` while the clipboard serves it (it does so only while it waits).
varnel::testing::ToolRun read_with_xclip(X11Clipboard& clipboard, const char* target) {
    // Ends the loop below. The result itself is not atomic: the reader thread writes it, and it is
    // read only after the join.
    std::atomic<bool> done = false;
    varnel::testing::ToolRun run;
    std::thread reader([&] {
        run = varnel::testing::run_program({"/usr/bin/xclip", "-selection", "clipboard", "-o", "-t", target}, "");
        done = true;
    });
    // Bounds the serving, not the join, which still waits for xclip to end.
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done && std::chrono::steady_clock::now() < deadline) (void)clipboard.get_text();
    reader.join();
    return run;
}

TEST(X11Clipboard, ServesItsTextToOtherPrograms) {
    const std::string large = sample_text(std::size_t{3} << 20);  // goes to xclip piece by piece
    X11Clipboard clipboard;
    ASSERT_TRUE(clipboard.set_text(large).has_value());
    auto utf8 = read_with_xclip(clipboard, "UTF8_STRING");
    EXPECT_EQ(utf8.status, 0);
    EXPECT_TRUE(utf8.out == large) << utf8.out.size() << " bytes";

    ASSERT_TRUE(clipboard.set_text("Grüße").has_value());
    auto mime = read_with_xclip(clipboard, "text/plain;charset=utf-8");
    EXPECT_EQ(mime.out, "Grüße");
    auto targets = read_with_xclip(clipboard, "TARGETS");
    // The exact list and order offered to other programs; xclip prints one target name per line.
    EXPECT_EQ(targets.out, "TARGETS\nMULTIPLE\nTIMESTAMP\nUTF8_STRING\ntext/plain;charset=utf-8\n");
    auto image = read_with_xclip(clipboard, "image/png");
    // A target missing from that list is refused, so xclip fails without output.
    EXPECT_NE(image.status, 0);
    EXPECT_EQ(image.out, "");
}

TEST(X11Clipboard, LostServerFailsTheOperationInsteadOfTheProgram) {
    // Comes before the clipboard, which connects to the server DISPLAY names at that time; being
    // declared first, it also outlives the clipboard.
    testing::PrivateServer server;
    ASSERT_TRUE(server.ok());
    X11Clipboard clipboard;
    ASSERT_TRUE(clipboard.set_text("text").has_value());
    // The connection is open and owns the selection at this point. Xlib by default ends the
    // process when a connection breaks, so reaching the checks below is part of the test.
    server.stop();
    auto read = clipboard.get_text();
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind, ClipboardErrorKind::Unknown);
    EXPECT_EQ(read.error().detail, "the connection to the X server was lost");
    // The loss is lasting: a later operation gets the same error and does not try a closed
    // connection as if it were new.
    auto write = clipboard.set_text("more");
    ASSERT_FALSE(write.has_value());
    EXPECT_EQ(write.error().detail, "the connection to the X server was lost");
    clipboard.hand_over();  // does nothing, and the clipboard closes without a fault
}

}  // namespace
}  // namespace keytrial
