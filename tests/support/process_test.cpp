/*
 * Runs real child processes, mostly short bash scripts, and checks what process::run reports about
 * them. A child that ran gives a result with its output and either an exit code or a signal, even
 * when it ended badly. An error is kept for a run that could not be carried out, such as a program
 * that cannot be started. Each run has a time limit, so a hang becomes a failed test.
 */
#include "support/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace varnel::support::process;
using namespace std::chrono_literals;

namespace {

Command bash(std::string script) { return {"bash", {"-c", std::move(script)}, true}; }

Limits limits(std::chrono::milliseconds time_limit) { return {time_limit, 200ms}; }

}  // namespace

// Input larger than a pipe holds, echoed back while it is still being written:
// writing everything before reading would deadlock here.
TEST(Process, WritesInputWhileReadingBothOutputs) {
    std::string input(4 << 20, 'x');
    // The marker at the very end shows that the tail arrived and not just the first 4 MiB.
    input += "\nend";
    auto run = varnel::support::process::run(bash("cat; echo done >&2"), input, limits(20s));
    ASSERT_TRUE(run) << run.error().message;
    EXPECT_EQ(run->exit_code, 0);
    EXPECT_EQ(run->out, input);
    EXPECT_EQ(run->err, "done\n");
}

TEST(Process, ReportsExitCodeOrSignal) {
    auto exited = varnel::support::process::run(bash("exit 3"), "", limits(10s));
    ASSERT_TRUE(exited);
    EXPECT_EQ(exited->exit_code, 3);

    // $$ is the shell's own process id, so bash kills itself. The run still counts as carried out,
    // with exit_code empty and signal set.
    auto killed = varnel::support::process::run(bash("kill -KILL $$"), "", limits(10s));
    ASSERT_TRUE(killed);
    EXPECT_FALSE(killed->exit_code);
    EXPECT_EQ(killed->signal, SIGKILL);
}

TEST(Process, ChildInheritsOnlyItsThreeStreams) {
    int stray = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
    // Numbers 0 to 2 exist in the child anyway, so a stray descriptor there would prove nothing.
    ASSERT_GE(stray, 3);
    auto script = "if [ -e /proc/$$/fd/" + std::to_string(stray) + " ]; then echo leaked; else echo clean; fi";
    auto run = varnel::support::process::run(bash(script), "", limits(10s));
    ::close(stray);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->out, "clean\n");
}

TEST(Process, PathIsExecutedExactlyUnlessSearchIsAsked) {
    // Without the search, "true" is a path relative to the working directory, where no such file
    // is expected.
    auto exact = varnel::support::process::run({"true", {}, false}, "", limits(10s));
    ASSERT_FALSE(exact);
    EXPECT_EQ(exact.error().kind, Failure::Kind::Start);
    EXPECT_EQ(exact.error().message, "No such file or directory (os error 2)");

    auto searched = varnel::support::process::run({"true", {}, true}, "", limits(10s));
    ASSERT_TRUE(searched);
    EXPECT_EQ(searched->exit_code, 0);
}

// A child that takes no input while a large input waits must not fail the run.
TEST(Process, ChildThatIgnoresItsInputStillSucceeds) {
    // The child exits without reading, and 1 MiB is more than a pipe holds by default, so the
    // parent is left writing to a closed pipe.
    auto run = varnel::support::process::run(bash("echo ignored input"), std::string(1 << 20, 'y'), limits(10s));
    ASSERT_TRUE(run) << run.error().message;
    EXPECT_EQ(run->exit_code, 0);
    EXPECT_EQ(run->out, "ignored input\n");
}
