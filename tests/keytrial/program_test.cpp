// The keytrial program itself in a private desktop.
#include "common/run_tool.h"
#include "keytrial/desktop_tools.h"
#include "keytrial/expected_output.h"

#include <gtest/gtest.h>

namespace keytrial {
namespace {

using namespace std::chrono_literals;
using varnel::testing::run_program;

varnel::testing::ToolRun read_clipboard() {
    return run_program({"/usr/bin/xclip", "-selection", "clipboard", "-o"}, "");
}

// Without a manager nobody takes the text over, so the clipboard has no owner once the program has
// exited.
TEST(KeytrialProgram, RoundTripLeavesNothingBehindWithoutClipboardManager) {
    auto run = run_program({KEYTRIAL_PROGRAM}, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, testing::kUntouchedOutput);
    EXPECT_EQ(run.err, "");
    // An X selection ends with its owner.
    auto after = read_clipboard();
    // With no owner to ask, xclip fails instead of printing an empty text.
    EXPECT_NE(after.status, 0);
    EXPECT_EQ(after.out, "");
}

TEST(KeytrialProgram, HandsTheFinalTextToClipboardManager) {
    testing::Background manager({CLIPBOARD_MANAGER_STUB});
    // With 0 as the previous owner, whichever window appears counts. The program must not start
    // before that, or its hand-over could find no manager.
    ASSERT_TRUE(testing::wait_for_owner("CLIPBOARD_MANAGER", 0, 10s));
    auto run = run_program({KEYTRIAL_PROGRAM}, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, testing::kUntouchedOutput);
    EXPECT_EQ(run.err, "");
    auto after = read_clipboard();
    EXPECT_EQ(after.status, 0);
    EXPECT_EQ(after.out, testing::kHtml);
}

TEST(KeytrialProgram, UnwritableStandardOutputFails) {
    // The program's path arrives as $0, and exec replaces the shell, so the status checked is the
    // program's own. Writes to /dev/full fail with "no space left".
    auto run = run_program({"/bin/sh", "-c", "exec \"$0\" >/dev/full", KEYTRIAL_PROGRAM}, "");
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(run.err, "keytrial: cannot write to standard output\n");
}

}  // namespace
}  // namespace keytrial
