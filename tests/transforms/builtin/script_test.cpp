/*
 * Runs the script transform against real shell and Python scripts and checks the result it
 * reports. The fixture gives a test its own temporary directory; a test writes a script there,
 * runs it through a freshly built transform with text on its standard input, and compares output
 * or error text exactly. Two kinds of failure are kept apart throughout: a Result that holds an
 * error, and a Result that holds an outcome whose success is false. The tests rely on a POSIX
 * system with bash, python3 and, for zombies, /proc.
 */
#include "transforms/builtin/script.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "run_builtin.h"

using namespace varnel;
using namespace varnel::transforms;
using namespace varnel::transforms::builtin;
using varnel::testing::builtin_info;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Owns one scratch directory per test, so scripts and marker files of different tests cannot meet.
// The path is set in SetUp and the whole tree is removed in TearDown.
class ScriptDir : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "varnel-script-XXXXXX").string();
        // mkdtemp replaces the six X's in place, which is why it needs the writable buffer and why
        // dir_ is taken from the pattern only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Returns the full path of the new file. The execute bit is set only on request, since a
    // script handed to an interpreter does not need it.
    std::string write(const std::string& name, const std::string& body, bool executable = false) {
        fs::path path = dir_ / name;
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before anything runs it.
        std::ofstream(path, std::ios::binary) << body;
        if (executable) fs::permissions(path, fs::perms::owner_all);
        return path.string();
    }

    static Result<TransformResult> run(ScriptSettings settings, const std::string& text,
                                       std::chrono::milliseconds grace = 300ms) {
        // The settings are moved into a new transform on each call, so no run can inherit state
        // from an earlier one.
        ScriptTransform transform(builtin_info("script_transform"), std::move(settings), grace);
        return transform.execute(ClipboardContent::plain(text));
    }

    fs::path dir_;
};

// Gone, or a zombie that only an outside reaper can still collect.
bool process_is_gone(pid_t pid) {
    // Polls up to 200 times with 10 ms between tries, about two seconds, because a killed process
    // may take a moment to disappear.
    for (int i = 0; i < 200; ++i) {
        // Signal 0 delivers nothing and only probes the pid. Only ESRCH proves absence; a refusal
        // for lack of permission would mean that the process still exists.
        if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        // The command name in /proc stat stands in parentheses and may itself hold spaces or a
        // ')', so the last ')' is the anchor. In "123 (sleep) Z 1" it is at index 10 and the state
        // letter at index 12. If the process vanished meanwhile the text is empty, and the next
        // round settles it.
        auto close = text.rfind(')');
        if (close != std::string::npos && text.size() > close + 2 && text[close + 2] == 'Z') return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

}  // namespace

TEST(ScriptTransformDefaults, AnswersNotConfigured) {
    auto transform = make_script_transform(builtin_info("script_transform"));
    EXPECT_EQ(transform->debug(),
              "ScriptTransform { info: " + builtin_info("script_transform").debug() +
                  ", script_path: None, script_args: [], timeout_secs: 30 }");
    // The transform has no script either, yet the missing text is what gets reported: that check
    // comes first.
    auto no_text = transform->execute(ClipboardContent::with_html("<p>x</p>", std::nullopt));
    ASSERT_FALSE(no_text);
    EXPECT_EQ(no_text.error().display(), "Transform error: No text content");
    auto run = transform->execute(ClipboardContent::plain("text"));
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().display(),
              "Transform error: Script not configured. Please configure a script path in settings.");
}

TEST(ScriptTransformDefaults, InterpreterByExactExtension) {
    struct Case {
        std::string path;
        std::string program;
        std::vector<std::string> args;
        bool search;
    };
    // With a known extension the interpreter becomes the program and the script path its first
    // argument, ahead of the configured ones; otherwise the file itself is the program and is not
    // searched for. Matching is case sensitive and looks at the last extension only, so "a.py.txt"
    // runs directly, as does "dir/.py", a dotfile without an extension.
    const std::vector<Case> cases = {
        {"tool.py", "python3", {"tool.py", "-v"}, true},  {"dir/tool.js", "node", {"dir/tool.js", "-v"}, true},
        {"t.rb", "ruby", {"t.rb", "-v"}, true},           {"t.pl", "perl", {"t.pl", "-v"}, true},
        {"t.sh", "bash", {"t.sh", "-v"}, true},           {"t.bash", "bash", {"t.bash", "-v"}, true},
        {"tool.PY", "tool.PY", {"-v"}, false},            {"tool", "tool", {"-v"}, false},
        {"tool.", "tool.", {"-v"}, false},                {"dir/.py", "dir/.py", {"-v"}, false},
        {"a.py.txt", "a.py.txt", {"-v"}, false},
    };
    for (const auto& c : cases) {
        auto command = script_command(c.path, {"-v"});
        EXPECT_EQ(command.program, c.program) << c.path;
        EXPECT_EQ(command.args, c.args) << c.path;
        EXPECT_EQ(command.search_path, c.search) << c.path;
    }
}

TEST_F(ScriptDir, MissingScriptIsAFailedOutcome) {
    std::string path = (dir_ / "absent.sh").string();
    auto result = run({path, {}, 5}, "x");
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->success);
    EXPECT_EQ(result->error, "Script not found: " + path);
}

TEST_F(ScriptDir, RunsBashAndPythonScriptsWithTextAndArguments) {
    // The shell's printf repeats its format for each argument, so "two words|" proves that the
    // argument with a space arrived as one.
    std::string sh = write("upper.sh", "printf '%s|' \"$@\"; tr a-z A-Z\n");
    auto result = run({sh, {"one", "two words"}, 10}, "hello\nworld\n");
    ASSERT_TRUE(result) << result.error().display();
    ASSERT_TRUE(result->success) << result->error.value_or("");
    EXPECT_EQ(result->content->text, "one|two words|HELLO\nWORLD\n");  // trailing line break kept

    // The reversal goes by character: the two bytes of the accented letter stay in order only if
    // Python decoded its input as UTF-8.
    std::string py = write("rev.py", "import sys\ndata = sys.stdin.read()\nprint(sys.argv[1] + data[::-1])\n");
    auto reversed = run({py, {">"}, 10}, "abc \xC3\xA9");
    ASSERT_TRUE(reversed) << reversed.error().display();
    ASSERT_TRUE(reversed->success) << reversed->error.value_or("");
    EXPECT_EQ(reversed->content->text, ">\xC3\xA9 cba\n");

    // Without an extension the file is executed itself, so it needs both the shebang line and the
    // execute bit. Empty input is still a valid run.
    std::string direct = write("direct", "#!/bin/sh\necho direct \"$1\"\n", true);
    auto ran = run({direct, {"arg"}, 10}, "");
    ASSERT_TRUE(ran) << ran.error().display();
    EXPECT_EQ(ran->content->text, "direct arg\n");
}

// Each script takes its input first: one that exits before the text is written
// fails the run for that reason instead, whichever comes first on a loaded machine.
TEST_F(ScriptDir, FailuresAndTheirTexts) {
    // What the script printed before failing is dropped: the message carries the exit status and
    // standard error, not "partial".
    std::string failing = write("fail.sh", "cat >/dev/null; echo partial; printf 'bad input' >&2; exit 3\n");
    auto failed = run({failing, {}, 10}, "x");
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->success);
    EXPECT_EQ(failed->error, "Script exited with status 3: bad input");

    // A script killed by a signal has no exit status and is reported as -1; nothing was written to
    // standard error, so the message ends after the colon.
    std::string killed = write("killed.sh", "cat >/dev/null; kill -KILL $$\n");
    auto by_signal = run({killed, {}, 10}, "x");
    ASSERT_TRUE(by_signal);
    EXPECT_EQ(by_signal->error, "Script exited with status -1: ");

    // The shell turns \377 into the byte 0xFF, which is not UTF-8 and comes back as U+FFFD. The
    // expected literal is split because "b" would otherwise be read as part of the hex escape.
    std::string bytes = write("bytes.sh", "cat >/dev/null; printf 'a\\377b\\n'\n");
    auto lossy = run({bytes, {}, 10}, "x");
    ASSERT_TRUE(lossy && lossy->success);
    EXPECT_EQ(lossy->content->text, "a\xEF\xBF\xBD" "b\n");

    // A script that cannot be started is an error, unlike one that starts and then fails.
    std::string not_executable = write("plain", "echo never\n");
    auto refused = run({not_executable, {}, 10}, "x");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "Transform error: Failed to execute script: Permission denied (os error 13)");
}

// The script and what it started ignore SIGTERM; the time limit still ends the run,
// which does not wait for what the script left holding its output, and nothing is
// left running. A run that waited would return only after the marker was written.
TEST_F(ScriptDir, TimeOutLeavesNoProcessBehind) {
    std::string pids = (dir_ / "pids").string(), marker = (dir_ / "late").string();
    // An ignored signal stays ignored in child processes, so the one trap covers the subshell and
    // its sleep as well. The script's pid is written first and the sleep's appended, the order in
    // which they are read back.
    std::string stubborn = write("stubborn.sh", "trap '' TERM\necho $$ > " + pids + "\n{ sleep 60 & echo $! >> " + pids +
                                                    "; wait; echo late > " + marker + "; } &\nwait\n");
    auto result = run({stubborn, {}, 1}, "x");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(), "Transform error: Script execution timed out after 1 seconds");

    std::ifstream in(pids);
    pid_t script_pid = 0, sleep_pid = 0;
    // Both pids must have been read before they are probed: a pid of 0 would address the test's
    // own process group.
    ASSERT_TRUE(in >> script_pid >> sleep_pid);
    EXPECT_TRUE(process_is_gone(script_pid));
    EXPECT_TRUE(process_is_gone(sleep_pid));
    // The shell between them died too: it would have written the marker once its sleep ended.
    EXPECT_FALSE(fs::exists(marker));
}

// Output far beyond a pipe's capacity, written before the script reads any of its
// (also large) input: both directions must flow at once.
TEST_F(ScriptDir, FloodingScriptCompletes) {
    std::string flood = write("flood.sh",
                              "head -c 8388608 /dev/zero | tr '\\0' 'a'\n"
                              "head -c 1048576 /dev/zero >&2\n"
                              "wc -c\n");
    std::string input(2 << 20, 'i');
    auto result = run({flood, {}, 30}, input);
    ASSERT_TRUE(result) << result.error().display();
    ASSERT_TRUE(result->success) << result->error.value_or("");
    const std::string& out = *result->content->text;
    // 8388608 letters, the seven digits of 2097152 and a line break make 8388616 bytes; the
    // megabyte sent to standard error must not be among them.
    ASSERT_EQ(out.size(), (8u << 20) + std::to_string(input.size()).size() + 1);
    EXPECT_EQ(out.find_first_not_of('a'), 8u << 20);
    EXPECT_EQ(out.substr(8u << 20), std::to_string(input.size()) + "\n");
}
