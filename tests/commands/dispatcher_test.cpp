/*
 * Checks that a command call gets exactly one answer, on the right thread, whatever its name, its
 * arguments or its body do. Calls enter through a router, or through dispatch_with and a small
 * table, and the answer returns through a callback held by the call's responder. The fixture tests
 * use the router over the full test state; the DispatcherBoundary tests build what they need by
 * hand, with null state pointers where a context is required. Commands marked sync answer before
 * the call returns, the others from a worker, so a test must wait on a future or let the task
 * runner end before it reads a worker's answer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "base/version.h"
#include "command_fixture.h"
#include "commands/dispatcher.h"

using namespace varnel;
using commands::Answer;
using varnel::testing::CommandTest;

namespace {

using Dispatcher = CommandTest;

}  // namespace

TEST_F(Dispatcher, AnyOtherNameIsNotFound) {
    // Names match exactly: case, blanks and a trailing newline all count, and the answer repeats
    // the name unchanged.
    for (const std::string name : {"Get_Version", "GET_VERSION", "get_version ", " get_version", "getVersion", "",
                                   "plugin:autostart|enable", "get_versio", "get_version\n"}) {
        EXPECT_EQ(call(name), Answer::error("Command " + name + " not found")) << name;
    }
}

TEST_F(Dispatcher, GetVersionIgnoresItsArguments) {
    // Null, a number and an array would not do for a command that reads named arguments; this one
    // must not look at them at all.
    for (const auto& args : {nlohmann::json::object(), nlohmann::json(nullptr), nlohmann::json(5),
                             nlohmann::json::array({1}), nlohmann::json{{"version", "2"}}}) {
        EXPECT_EQ(call("get_version", args), Answer::json_text("\"" + std::string(varnel::kVersion) + "\"")) << args.dump();
    }
}

// The sync pair answers before route() returns, on the calling thread; the others
// answer from a worker.
TEST_F(Dispatcher, SyncCommandsAnswerOnTheCallingThreadOthersOnAWorker) {
    for (const std::string name : {"get_version", "validate_hotkey", "get_settings", "get_packs"}) {
        std::promise<std::thread::id> answered_on;
        auto on = answered_on.get_future();
        // Only the answering thread is examined, not the answer, so one set of arguments serves
        // all four names.
        router->route(commands::Invocation(name, {{"hotkey", "ctrl+a"}},
                                           [&](Answer) { answered_on.set_value(std::this_thread::get_id()); }));
        bool sync = name == "get_version" || name == "validate_hotkey";
        if (sync) {
            // A wait of zero seconds only asks whether the answer is already there, which is what
            // answering before route() returns means.
            ASSERT_EQ(on.wait_for(std::chrono::seconds(0)), std::future_status::ready) << name;
            EXPECT_EQ(on.get(), std::this_thread::get_id()) << name;
        } else {
            // The minute is an upper limit that turns a lost answer into a failure instead of a
            // hang.
            ASSERT_EQ(on.wait_for(std::chrono::seconds(60)), std::future_status::ready) << name;
            EXPECT_NE(on.get(), std::this_thread::get_id()) << name;
        }
    }
}

// A body that throws still answers its call, once; the other calls go on.
TEST(DispatcherBoundary, EveryCallIsAnsweredOnceEvenWhenItsBodyThrows) {
    // Each row is a name, the sync flag and a body. The bodies throw a standard exception, a plain
    // int and a failed allocation, and one throws on the calling thread, so both routes must catch
    // more than std::exception.
    static const commands::CommandSpec table[] = {
        {"throws_std", false, [](const commands::Call&) -> Answer { throw std::runtime_error("secret text"); }},
        {"throws_int", false, [](const commands::Call&) -> Answer { throw 42; }},
        {"throws_alloc", false, [](const commands::Call&) -> Answer { throw std::bad_alloc(); }},
        {"throws_sync", true, [](const commands::Call&) -> Answer { throw std::logic_error("x"); }},
        {"fine", false, [](const commands::Call&) { return Answer::null(); }},
    };
    // Declared outside the block so that they outlive the runner, whose workers write to them. The
    // lock is needed because several workers may answer at once.
    std::mutex mutex;
    std::map<std::string, std::vector<Answer>> answers;
    {
        base::TaskRunner tasks;
        commands::CommandContext context{nullptr, nullptr, &tasks};
        for (int round = 0; round < 20; ++round) {
            for (const auto& spec : table) {
                std::string name(spec.name);
                // The name is copied, since a worker may run this after the loop has moved on and
                // the local string is gone.
                commands::Invocation invocation(name, nlohmann::json::object(), [&, name](Answer a) {
                    std::lock_guard guard(mutex);
                    answers[name].push_back(std::move(a));
                });
                ASSERT_TRUE(commands::dispatch_with(table, context, invocation));
                EXPECT_TRUE(invocation.responder.answered());  // nothing left to answer by the caller
            }
        }
    }  // the runner waits for every task
    ASSERT_EQ(answers.size(), 5u);
    for (const auto& [name, list] : answers) {
        ASSERT_EQ(list.size(), 20u) << name;
        // The answer names the command but not the exception, so "secret text" must not show up in
        // it.
        Answer expected = name == "fine" ? Answer::null() : Answer::error("Command " + name + " failed unexpectedly");
        for (const auto& answer : list) EXPECT_EQ(answer, expected) << name;
    }
}

// A call that comes before set-up handed over the state is answered, not a crash.
TEST(DispatcherBoundary, NoStateYetIsAnError) {
    base::TaskRunner tasks;
    commands::CommandRouter router(commands::CommandContext{nullptr, nullptr, &tasks});
    std::promise<Answer> answered;
    router.route(commands::Invocation("get_settings", {}, [&](Answer a) { answered.set_value(std::move(a)); }));
    // get() waits for the worker, which meets the null state; that ends in the same general error
    // as a body that throws.
    EXPECT_EQ(answered.get_future().get(), Answer::error("Command get_settings failed unexpectedly"));
}

TEST(DispatcherBoundary, AResponderAnswersOnceAndNeverLeavesACallWaiting) {
    std::vector<Answer> got;
    {
        commands::Responder responder("get_settings", [&](Answer a) { got.push_back(std::move(a)); });
        responder.send(Answer::null());
        // Ignored, because the first answer has settled the call.
        responder.send(Answer::error("second"));
    }
    {
        commands::Responder dropped("get_settings", [&](Answer a) { got.push_back(std::move(a)); });
        // The duty to answer moves along: the emptied responder stays silent and the new one
        // reports at the end of its scope. Two answers from this block would show that both had
        // spoken.
        commands::Responder moved = std::move(dropped);
    }
    EXPECT_EQ(got, (std::vector<Answer>{Answer::null(), Answer::error("Command get_settings ended without an answer")}));
}

TEST_F(Dispatcher, PluginCallsGoToTheirOwnHalfFirst) {
    std::vector<std::string> seen;
    // The hook returns true when it has answered the call itself. On false the router goes on with
    // its own lookup, which is how "plugin:other|x" ends as not found.
    commands::CommandRouter routed(router->context(), [&](commands::Invocation& invocation) {
        seen.push_back(invocation.command + "@" + invocation.window);
        if (invocation.command != "plugin:autostart|enable") return false;
        invocation.responder.send(Answer::error("Command plugin:autostart|enable not allowed by ACL"));
        return true;
    });
    std::vector<Answer> got;
    auto sink = [&](Answer a) { got.push_back(std::move(a)); };
    routed.route(commands::Invocation("plugin:autostart|enable", {}, sink));
    routed.route(commands::Invocation("plugin:other|x", {}, sink, "other"));
    routed.route(commands::Invocation("get_version", {}, sink));
    // get_version is missing here because only plugin names are offered to the hook. The first
    // call names no window and is seen as coming from "main".
    EXPECT_EQ(seen, (std::vector<std::string>{"plugin:autostart|enable@main", "plugin:other|x@other"}));
    // Read without a wait or a lock, so all three answers must have arrived by the time route()
    // returned.
    EXPECT_EQ(got, (std::vector<Answer>{Answer::error("Command plugin:autostart|enable not allowed by ACL"),
                                        Answer::error("Command plugin:other|x not found"),
                                        Answer::json_text("\"" + std::string(varnel::kVersion) + "\"")}));
}
