#include "base/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace varnel::base::process;
using namespace std::chrono_literals;

namespace {

Command bash(std::string script) { return {"bash", {"-c", std::move(script)}, true}; }

Limits limits(std::chrono::milliseconds time_limit) { return {time_limit, 200ms}; }

}  // namespace

// Input larger than a pipe holds, echoed back while it is still being written:
// writing everything before reading would deadlock here.
TEST(Process, WritesInputWhileReadingBothOutputs) {
    std::string input(4 << 20, 'x');
    input += "\nend";
    auto run = varnel::base::process::run(bash("cat; echo done >&2"), input, limits(20s));
    ASSERT_TRUE(run) << run.error().message;
    EXPECT_EQ(run->exit_code, 0);
    EXPECT_EQ(run->out, input);
    EXPECT_EQ(run->err, "done\n");
}

TEST(Process, ReportsExitCodeOrSignal) {
    auto exited = varnel::base::process::run(bash("exit 3"), "", limits(10s));
    ASSERT_TRUE(exited);
    EXPECT_EQ(exited->exit_code, 3);

    auto killed = varnel::base::process::run(bash("kill -KILL $$"), "", limits(10s));
    ASSERT_TRUE(killed);
    EXPECT_FALSE(killed->exit_code);
    EXPECT_EQ(killed->signal, SIGKILL);
}

TEST(Process, ChildInheritsOnlyItsThreeStreams) {
    int stray = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
    ASSERT_GE(stray, 3);
    auto script = "if [ -e /proc/$$/fd/" + std::to_string(stray) + " ]; then echo leaked; else echo clean; fi";
    auto run = varnel::base::process::run(bash(script), "", limits(10s));
    ::close(stray);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->out, "clean\n");
}

TEST(Process, PathIsExecutedExactlyUnlessSearchIsAsked) {
    auto exact = varnel::base::process::run({"true", {}, false}, "", limits(10s));
    ASSERT_FALSE(exact);
    EXPECT_EQ(exact.error().kind, Failure::Kind::Start);
    EXPECT_EQ(exact.error().message, "No such file or directory (os error 2)");

    auto searched = varnel::base::process::run({"true", {}, true}, "", limits(10s));
    ASSERT_TRUE(searched);
    EXPECT_EQ(searched->exit_code, 0);
}

// A child that exits without taking its input fails the run, as any write
// failure does; one that reads it all succeeds whatever it does afterwards.
TEST(Process, ChildThatLeavesItsInputUnreadFailsTheWrite) {
    auto run = varnel::base::process::run(bash("echo ignored input"), std::string(1 << 20, 'y'), limits(10s));
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().kind, Failure::Kind::WriteInput);
    EXPECT_EQ(run.error().message, "Broken pipe (os error 32)");

    auto read_all = varnel::base::process::run(bash("cat >/dev/null; echo read"), std::string(1 << 20, 'y'),
                                                   limits(10s));
    ASSERT_TRUE(read_all) << read_all.error().message;
    EXPECT_EQ(read_all->out, "read\n");
}

// Each output is read up to its cap; more fails the run and ends the child.
TEST(Process, OutputsAreCapped) {
    Limits capped = limits(10s);
    capped.max_output = 1000;
    auto exact = varnel::base::process::run(bash("head -c 1000 /dev/zero"), "", capped);
    ASSERT_TRUE(exact) << exact.error().message;
    EXPECT_EQ(exact->out.size(), 1000u);
    for (auto [script, stream] : {std::pair{"exec cat /dev/zero", "output"}, std::pair{"head -c 1001 /dev/zero >&2", "error output"}}) {
        auto run = varnel::base::process::run(bash(script), "", capped);
        ASSERT_FALSE(run) << script;
        EXPECT_EQ(run.error().kind, Failure::Kind::OutputTooLarge);
        EXPECT_EQ(run.error().message, stream);
    }
}

// ---- Output handed to a sink while the child writes ----

namespace {

struct Collected {
    std::string out;
    int pieces = 0;
    OutputSink sink() {
        return [this](std::string_view piece) {
            out.append(piece);
            ++pieces;
            return true;
        };
    }
};

}  // namespace

// What a child wrote reaches the sink whole and in order, also when it then dies
// or writes nothing; the gathered output stays empty.
TEST(ProcessSink, TakesWhatTheChildWroteBeforeItEnded) {
    Collected written;
    auto run = varnel::base::process::run(bash("seq 1 200000; kill -KILL $$"), "", limits(20s), written.sink());
    ASSERT_TRUE(run) << run.error().message;
    EXPECT_EQ(run->signal, SIGKILL);
    EXPECT_TRUE(run->out.empty());
    std::string expected;
    for (int i = 1; i <= 200000; ++i) expected += std::to_string(i) + "\n";
    EXPECT_EQ(written.out, expected);
    EXPECT_GT(written.pieces, 1);

    Collected nothing;
    auto quiet = varnel::base::process::run(bash("echo only errors >&2"), "", limits(10s), nothing.sink());
    ASSERT_TRUE(quiet) << quiet.error().message;
    EXPECT_EQ(quiet->exit_code, 0);
    EXPECT_EQ(quiet->err, "only errors\n");
    EXPECT_EQ(nothing.pieces, 0);
}

// The cap counts every byte handed on: the sink never sees more than it, and the
// run fails as before. A time-out after some output fails the run too.
TEST(ProcessSink, CapAndTimeLimitHoldMidStream) {
    Limits capped = limits(10s);
    capped.max_output = 100'000;
    Collected over;
    auto large = varnel::base::process::run(bash("exec cat /dev/zero"), "", capped, over.sink());
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error().kind, Failure::Kind::OutputTooLarge);
    EXPECT_EQ(large.error().message, "output");
    EXPECT_GT(over.out.size(), 0u);
    EXPECT_LE(over.out.size(), 100'000u);

    Collected slow;
    auto timed_out = varnel::base::process::run(bash("echo started; exec sleep 30"), "", limits(300ms), slow.sink());
    ASSERT_FALSE(timed_out);
    EXPECT_EQ(timed_out.error().kind, Failure::Kind::TimedOut);
    EXPECT_EQ(slow.out, "started\n");
}

// A sink that has seen enough ends a child that would write forever.
TEST(ProcessSink, SinkStopsTheChild) {
    std::size_t seen = 0;
    auto run = varnel::base::process::run(bash("exec cat /dev/zero"), "", limits(20s), [&seen](std::string_view piece) {
        seen += piece.size();
        return seen < 1'000'000;
    });
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().kind, Failure::Kind::Stopped);
    EXPECT_GE(seen, 1'000'000u);
}
