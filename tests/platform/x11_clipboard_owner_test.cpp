#include "backends/x11_clipboard_owner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/run_tool.h"
#include "desktop_test_support.h"
#include "x11_test_tools.h"

using namespace varnel::platform;
using namespace varnel::testing;
using namespace std::chrono_literals;

namespace {

std::string pasted(const std::string& target = "UTF8_STRING") {
    return run_program({"/usr/bin/xclip", "-selection", "clipboard", "-o", "-t", target}, "").out;
}

// Several INCR pieces of mixed scripts.
std::string large_text() {
    std::string text;
    while (text.size() < (3 << 20)) text += "line " + std::to_string(text.size()) + " ünï 文字 𝄞\n";
    return text;
}

std::unique_ptr<X11ClipboardOwner> open_owner(X11ClipboardOwner::Options options = {}) {
    auto owner = X11ClipboardOwner::open({}, options);
    EXPECT_TRUE(owner) << owner.error();
    return owner ? std::move(*owner) : nullptr;
}

}  // namespace

// Another program's copy ends our ownership and frees the text; a later write
// must take the clipboard again rather than trust the old ownership.
TEST(X11ClipboardOwner, LosingTheClipboardThenTakingItBack) {
    auto owner = open_owner();
    ASSERT_TRUE(owner);
    ASSERT_TRUE(owner->offer("ours"));
    EXPECT_TRUE(owner->owns_clipboard());
    run_program({"/bin/sh", "-c", "printf theirs | /usr/bin/xclip -selection clipboard -i >/dev/null 2>&1"}, "");
    EXPECT_TRUE(wait_until([&] { return !owner->owns_clipboard(); }));
    EXPECT_EQ(pasted(), "theirs");

    ASSERT_TRUE(owner->offer("ours again"));
    EXPECT_TRUE(owner->owns_clipboard());
    EXPECT_EQ(pasted(), "ours again");
}

// A reader that quits or stops taking pieces halfway through a large answer must
// not keep the transfer (and the text) forever, nor hold up other readers.
TEST(X11ClipboardOwner, ReaderThatGoesAwayMidTransferIsDropped) {
    const std::string text = large_text();
    struct Case {
        const char* name;
        bool disconnects;
        std::chrono::milliseconds stalled_reader;
    };
    // A reader that quits is noticed by its window's end, long before the stall limit.
    for (const Case& c : {Case{"quits", true, 60s}, Case{"stops reading", false, 1s}}) {
        SCOPED_TRACE(c.name);
        auto owner = open_owner({.stalled_reader = c.stalled_reader});
        ASSERT_TRUE(owner);
        auto offered = owner->offer(text);
        ASSERT_TRUE(offered) << offered.error();
        ClipboardRequestor reader;
        ASSERT_TRUE(reader.ok());
        auto answer = reader.convert("UTF8_STRING");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->type, "INCR");
        auto piece = reader.next_piece();
        ASSERT_TRUE(piece);
        EXPECT_FALSE(piece->empty());
        EXPECT_LT(piece->size(), text.size());
        EXPECT_EQ(text.compare(0, piece->size(), *piece), 0);
        EXPECT_EQ(owner->transfers_in_progress(), 1u);
        if (c.disconnects) reader.disconnect();
        EXPECT_TRUE(pasted() == text) << "another reader got the text while one hung";
        EXPECT_TRUE(wait_until([&] { return owner->transfers_in_progress() == 0; }, 5s));
    }
}

// MULTIPLE (as clipboard managers ask) answers each pair, and marks the targets
// it does not serve instead of failing them all.
TEST(X11ClipboardOwner, MultipleAnswersEachTargetItServes) {
    auto owner = open_owner();
    ASSERT_TRUE(owner);
    ASSERT_TRUE(owner->offer("Grüße ✓"));
    ClipboardRequestor reader;
    ASSERT_TRUE(reader.ok());
    auto answers = reader.convert_multiple({"UTF8_STRING", "image/png", "STRING", "text/plain;charset=utf-8"});
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers[0], "Grüße ✓");
    EXPECT_EQ(answers[1], std::nullopt);
    EXPECT_EQ(answers[2], "Gr\xFC\xDF" "e ?");
    EXPECT_EQ(answers[3], "Grüße ✓");
}

// On quit the text outlives the program when a clipboard manager runs: closing
// serves the manager's read (in pieces here) before the connection goes.
TEST(X11ClipboardOwner, ClosingHandsTheTextToAClipboardManager) {
    ClipboardManager manager;
    ASSERT_TRUE(manager.ok());
    const std::string text = large_text();
    {
        auto owner = open_owner();
        ASSERT_TRUE(owner);
        ASSERT_TRUE(owner->offer(text));
    }
    auto saved = manager.saved();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->size(), text.size());
    EXPECT_TRUE(*saved == text);
}
