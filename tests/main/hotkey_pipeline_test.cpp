/*
 * Runs hotkey presses through the transform pipeline with a fake clipboard, notifier and key
 * injector, and checks what each press writes, shows, types and logs. A press reads the clipboard
 * text, runs the transform, writes the output, notifies if the settings allow it, and then pastes
 * if auto-paste is on; a failure on the way to the write ends it early. The first tests call the
 * pipeline directly and get its result at once. The later ones go through the handler made for a
 * shortcut, which starts a task, so they must wait for the tasks before they look at the fakes.
 */
#include "shell/hotkey_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "common/log_capture.h"
#include "core_on_disk.h"
#include "main_fakes.h"

using namespace varnel::shell;
namespace vt = varnel::testing;
using varnel::AppError;
using varnel::Result;
using varnel::transforms::ClipboardContent;
using varnel::transforms::TransformResult;
using Shown = vt::FakeNotifier::Shown;
using Strings = std::vector<std::string>;

namespace {

// Registers one small transform for each kind of outcome that the pipeline must tell apart, and
// puts "hello" on the clipboard. Tests that need untouched fakes for each case build their own app
// and share only the core.
struct Pipeline : ::testing::Test {
    Pipeline() {
        disk.add("test.failed_silent", "Silent Failure", [](const ClipboardContent&) -> Result<TransformResult> {
            TransformResult result;  // failed, and no error text
            return result;
        });
        disk.add("test.image_only", "Image Only", [](const ClipboardContent&) -> Result<TransformResult> {
            return TransformResult::ok(ClipboardContent::with_image({1, 2, 3}));
        });
        // An empty HTML string still counts as output: the outcome table expects one write of "",
        // neither the plain text given beside it nor the warning about missing output.
        disk.add("test.empty_html", "Empty HTML", [](const ClipboardContent&) -> Result<TransformResult> {
            return TransformResult::ok(ClipboardContent::with_html("", "the text"));
        });
        // Success without any content is an outcome of its own: unlike the image, which brings a
        // warning, it is expected to stay quiet and leave the clipboard alone.
        disk.add("test.no_content", "No Content", [](const ClipboardContent&) -> Result<TransformResult> {
            TransformResult result;
            result.success = true;
            return result;
        });
        disk.add("test.app_error", "App Error", [](const ClipboardContent&) -> Result<TransformResult> {
            return std::unexpected(AppError::transform("bad input"));
        });
        // Reads the text without a check, so it relies on the pipeline stopping before the
        // transform when the clipboard holds no text.
        disk.add("test.echo", "Echo", [](const ClipboardContent& content) -> Result<TransformResult> {
            return TransformResult::ok_text(*content.text);
        });
        // Throws instead of returning an error, to show that an exception inside a transform ends
        // as an ordinary error outcome.
        disk.add("test.out_of_memory", "Out Of Memory", [](const ClipboardContent&) -> Result<TransformResult> {
            throw std::bad_alloc();
        });
        app.clipboard->text = "hello";
    }

    void press(std::string_view id) { handle_hotkey_transform(app.handle(), *disk.core, id); }

    vt::CoreOnDisk disk;
    vt::FakeApp app;
};

}  // namespace

TEST_F(Pipeline, SuccessWritesTheOutputNotifiesAndLogsOnlyItsSize) {
    vt::LogCapture logs;
    press("base64_encode_text");
    EXPECT_EQ(app.clipboard->writes, Strings{"aGVsbG8="});
    EXPECT_EQ(app.notifier->notifications(),
              (std::vector<Shown>{{"Transform Complete", "Base64 Encode Text completed successfully"}}));
    // The five bytes of "hello" fill two Base64 groups of four characters, hence 8 in both the
    // output and the clipboard line. The exact list also proves that no preview is logged at the
    // default level.
    EXPECT_EQ(logs.messages("varnel"),
              (Strings{"Hotkey pressed for transform: base64_encode_text", "Transform output: 8 bytes",
                       "Clipboard set_text succeeded", "Wrote 8 chars to clipboard", "Transform completed successfully"}));
    for (const auto& record : logs.records()) {
        EXPECT_EQ(record.message.find("hello"), std::string::npos) << record.message;
        EXPECT_EQ(record.message.find("aGVsbG8="), std::string::npos) << record.message;
    }
    EXPECT_TRUE(app.key_injector->events().empty());  // auto-paste is off by default
}

TEST_F(Pipeline, PreviewOfTheOutputOnlyAtDebugLevel) {
    vt::LogCapture logs("debug");
    press("base64_encode_text");
    auto messages = logs.messages("varnel");
    // The five messages of the default level plus the preview, which comes right after the output
    // size, at index 2.
    ASSERT_EQ(messages.size(), 6u);
    EXPECT_EQ(messages[2], "Transform output (first 200 chars): aGVsbG8=");
}

// Which outcome is notified how, with notifications on and off.
TEST_F(Pipeline, EveryOutcomeWithItsNotificationRule) {
    struct Case {
        std::string id;
        std::vector<Shown> when_on;
        std::vector<Shown> when_off;
        Strings writes;
        std::string last_log;
    };
    // Errors and the image warning appear in both columns because they ignore the notification
    // setting; "Transform Failed" and "Transform Complete" appear only in the first. `writes`
    // tells no write, {}, from one write of an empty text, {""}.
    const std::vector<Case> cases = {
        {"nope", {{"Varnel Error", "Transform not found: nope"}}, {{"Varnel Error", "Transform not found: nope"}}, {},
         "Transform execution error: Transform not found: nope"},
        {"test.app_error", {{"Varnel Error", "Transform error: bad input"}},
         {{"Varnel Error", "Transform error: bad input"}}, {}, "Transform execution error: Transform error: bad input"},
        {"test.out_of_memory", {{"Varnel Error", "Transform error: Not enough memory to finish"}},
         {{"Varnel Error", "Transform error: Not enough memory to finish"}}, {},
         "Transform execution error: Transform error: Not enough memory to finish"},
        {"test.failed_silent", {{"Transform Failed", "Silent Failure: unknown error"}}, {}, {},
         "Transform failed: unknown error"},
        {"test.image_only", {{"Varnel Warning", "Transform produced no output"}},
         {{"Varnel Warning", "Transform produced no output"}}, {}, "Transform produced no output text"},
        {"test.no_content", {}, {}, {}, "Transform completed without output; the clipboard is unchanged"},
        {"test.empty_html", {{"Transform Complete", "Empty HTML completed successfully"}}, {}, {""},
         "Transform completed successfully"},
    };
    for (bool notifications : {true, false}) {
        disk.set_switches(notifications, false);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.id + (notifications ? " (notifications on)" : " (notifications off)"));
            // A new app for each row keeps notifications and writes of earlier rows out of the
            // exact comparisons.
            vt::FakeApp fresh;
            fresh.clipboard->text = "hello";
            vt::LogCapture logs;
            handle_hotkey_transform(fresh.handle(), *disk.core, c.id);
            EXPECT_EQ(fresh.notifier->notifications(), notifications ? c.when_on : c.when_off);
            EXPECT_EQ(fresh.clipboard->writes, c.writes);
            ASSERT_FALSE(logs.messages("varnel").empty());
            EXPECT_EQ(logs.messages("varnel").back(), c.last_log);
        }
    }
}

TEST_F(Pipeline, DisabledTransformIsAFailedOutcomeNamedByTheTransform) {
    ASSERT_TRUE(disk.core->set_transform_enabled("base64_encode_text", false));
    vt::LogCapture logs;
    press("base64_encode_text");
    EXPECT_EQ(app.notifier->notifications(),
              (std::vector<Shown>{{"Transform Failed", "Base64 Encode Text: Transform 'base64_encode_text' is disabled"}}));
    EXPECT_EQ(logs.messages("varnel").back(), "Transform failed: Transform 'base64_encode_text' is disabled");
    EXPECT_TRUE(app.clipboard->writes.empty());
}

TEST_F(Pipeline, ClipboardFailuresAreErrorsWhateverTheSetting) {
    // Notifications off, auto-paste on: the errors must show all the same, and the paste that
    // would follow a good write must not happen.
    disk.set_switches(false, true);
    vt::LogCapture logs;
    app.clipboard->text.reset();  // empty, or only an image
    press("base64_encode_text");
    EXPECT_EQ(app.notifier->notifications(), (std::vector<Shown>{{"Varnel Error", "Failed to read clipboard"}}));
    EXPECT_EQ(logs.messages("varnel").back(), "Failed to read clipboard: the clipboard holds no text");

    app.clipboard->text = "hello";
    app.clipboard->write_error = "the owner went away";
    press("base64_encode_text");
    EXPECT_EQ(app.notifier->notifications().back(), (Shown{"Varnel Error", "Failed to write to clipboard"}));
    EXPECT_EQ(logs.messages("varnel").back(), "Failed to write clipboard: the owner went away");
    EXPECT_TRUE(app.key_injector->events().empty());  // no paste after a failed write
}

TEST_F(Pipeline, ByteCountsAndNotificationFailures) {
    app.clipboard->text = "h\u00e9llo";  // five characters, six bytes
    // A notifier that fails must not change the outcome: the text is still written, the failure
    // gets its own log line, and the press still ends as completed.
    app.notifier->error = "no notification server";
    vt::LogCapture logs;
    press("test.echo");
    EXPECT_EQ(app.clipboard->writes, Strings{"h\u00e9llo"});
    auto messages = logs.messages("varnel");
    // The log line says "chars" but counts bytes: h, l, l and o take one each and the accented
    // letter two, which makes 6.
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Wrote 6 chars to clipboard"), messages.end());
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Failed to show notification: no notification server"),
              messages.end());
    EXPECT_EQ(messages.back(), "Transform completed successfully");
}

TEST_F(Pipeline, AutoPasteAfterTheNotification) {
    // The notifier notes how many keys were sent when it is called.
    class CountingNotifier final : public varnel::platform::Notifier {
    public:
        // Holds a reference to the injector of the app that will own this notifier, so it must be
        // built from that same app's `key_injector`.
        explicit CountingNotifier(vt::FakeKeyInjector& keys) : keys_(keys) {}
        void show(std::string_view, std::string_view, varnel::platform::NotifyFailed) override {
            keys_seen.push_back(keys_.events().size());
        }
        varnel::platform::NotificationPermission permission_state() override {
            return varnel::platform::NotificationPermission::Granted;
        }
        std::vector<std::size_t> keys_seen;

    private:
        vt::FakeKeyInjector& keys_;
    };

    for (bool notifications : {true, false}) {
        SCOPED_TRACE(notifications);
        disk.set_switches(notifications, true);
        vt::FakeApp fresh;
        fresh.clipboard->text = "hello";
        auto counting = std::make_unique<CountingNotifier>(*fresh.key_injector);
        // The raw pointer is taken before the move because the app owns the notifier from then on;
        // it stays valid as long as `fresh` keeps that notifier.
        auto* notifier = counting.get();
        fresh.replace_notifier(std::move(counting));
        vt::LogCapture logs("debug");
        handle_hotkey_transform(fresh.handle(), *disk.core, "base64_encode_text");
        EXPECT_EQ(fresh.key_injector->events(),
                  (Strings{"release modifiers", "press Control", "click V", "release Control", "close"}));
        // One entry of 0 means that the notifier was called once, before any key was sent. With
        // notifications off it is not called at all, so the list stays empty.
        EXPECT_EQ(notifier->keys_seen, notifications ? std::vector<std::size_t>{0} : std::vector<std::size_t>{});
        auto messages = logs.messages("varnel");
        // Guards the index `size() - 2` below, which would wrap around to a huge value with fewer
        // than two messages.
        ASSERT_GE(messages.size(), 2u);
        EXPECT_EQ(messages[messages.size() - 2], "Triggered paste keystroke");
        EXPECT_EQ(messages.back(), "Transform completed successfully");
    }
}

TEST_F(Pipeline, PasteThatCannotOpenTheKeyboardIsOnlyLogged) {
    disk.set_switches(false, true);
    app.key_injector->open_error = "no XTest";
    // Has no effect while opening fails, since no key is sent; it takes over once `open_error` is
    // cleared below.
    app.key_injector->failing_event = "click V";
    vt::LogCapture logs;
    press("base64_encode_text");
    auto messages = logs.messages("varnel");
    EXPECT_EQ(messages[messages.size() - 2], "Failed to create the keyboard input for the paste");
    EXPECT_EQ(messages.back(), "Transform completed successfully");
    EXPECT_TRUE(app.notifier->notifications().empty());

    // A single key that fails does not stop the others.
    app.key_injector->open_error.reset();
    press("base64_encode_text");
    // The failed "click V" leaves no event, yet Control is still released. Without that release
    // the key would stay down for the user after a failed paste.
    EXPECT_EQ(app.key_injector->events(),
              (Strings{"release modifiers", "press Control", "release Control", "close"}));
    messages = logs.messages("varnel");
    EXPECT_EQ(messages[messages.size() - 2], "Paste not sent: the key event failed");

    // A modifier that stays down: no keys at all, and the log says why.
    app.key_injector->modifiers_held = {"Alt_L"};
    press("base64_encode_text");
    messages = logs.messages("varnel");
    EXPECT_EQ(messages[messages.size() - 2], "Paste not sent: modifier keys are still held down: Alt_L");
    // The fake keeps the events of earlier presses: four came from the press before, so this one
    // added two, where a press that gets as far as Control would add four.
    EXPECT_EQ(app.key_injector->events().size(), 6u);
}

TEST(OutputPreview, FirstTwoHundredCharactersCutBetweenCharacters) {
    std::string two_hundred_fifty;
    // Alternates a two-byte and a four-byte character, so the first 200 characters hold 100 of
    // each, 200 + 400 = 600 bytes. A cut by bytes, or in the middle of a character, would give
    // another size.
    for (int i = 0; i < 250; ++i) two_hundred_fifty += (i % 2 == 0) ? "\u00e9" : "\U0001F600";
    std::string_view preview = output_preview(two_hundred_fifty);
    EXPECT_EQ(preview.size(), 100u * 2 + 100u * 4);
    EXPECT_EQ(output_preview("short"), "short");
    EXPECT_EQ(output_preview(""), "");
    std::string exactly(200, 'x');
    EXPECT_EQ(output_preview(exactly), exactly);
    // At 200 characters the text is returned whole; the 201st is the first to be dropped.
    EXPECT_EQ(output_preview(exactly + "y"), exactly);
}

// The callback starts one task per press and returns at once; presses are not
// serialised, so two tasks run side by side.
TEST_F(Pipeline, EachPressIsATaskOfItsOwnAndReleasesDoNothing) {
    std::mutex mutex;
    std::condition_variable changed;
    int in_flight = 0;
    std::atomic<int> saw_both = 0;
    // The lambda captures this test's locals by reference, so the tasks must be finished before
    // the test returns; `wait_for_tasks` below sees to that.
    disk.add("test.slow", "Slow", [&](const ClipboardContent& content) -> Result<TransformResult> {
        std::unique_lock guard(mutex);
        // Never counted down again, so whichever task wakes late still finds 2. If presses ran one
        // after the other, the first would time out with `in_flight` at 1 and only the second
        // would see 2, leaving `saw_both` at 1.
        ++in_flight;
        changed.notify_all();
        // Returns once both presses are in flight (or gives up, and the test fails).
        if (changed.wait_for(guard, std::chrono::seconds(5), [&] { return in_flight == 2; })) ++saw_both;
        return TransformResult::ok_text(*content.text + "!");
    });
    auto handler = make_hotkey_handler(app.handle(), "test.slow", disk.core);
    // The release must start nothing: a third run of the transform would raise `in_flight` and add
    // a third clipboard write.
    handler(varnel::platform::ShortcutState::Released);
    handler(varnel::platform::ShortcutState::Pressed);
    handler(varnel::platform::ShortcutState::Pressed);
    app.wait_for_tasks();
    EXPECT_EQ(saw_both, 2);
    EXPECT_EQ(app.clipboard->writes, (Strings{"hello!", "hello!"}));
}

// Whatever throws in the pipeline outside the transform (here the notifier) ends the
// press's task with an error, logged and notified; the program goes on.
TEST_F(Pipeline, ExceptionsInThePipelineEndThePressWithAnError) {
    class ThrowingOnceNotifier final : public varnel::platform::Notifier {
    public:
        void show(std::string_view title, std::string_view body, varnel::platform::NotifyFailed) override {
            if (!thrown) {
                // Set before the throw, so that the second call, which reports the error caused by
                // the first, is recorded instead of throwing again.
                thrown = true;
                throw std::bad_alloc();
            }
            shown.push_back({std::string(title), std::string(body)});
        }
        varnel::platform::NotificationPermission permission_state() override {
            return varnel::platform::NotificationPermission::Granted;
        }
        bool thrown = false;
        std::vector<Shown> shown;
    };
    auto throwing = std::make_unique<ThrowingOnceNotifier>();
    auto* notifier = throwing.get();
    app.replace_notifier(std::move(throwing));
    vt::LogCapture logs;
    // The handler is a temporary that is gone after this statement, while the task it started may
    // still be running.
    make_hotkey_handler(app.handle(), "test.echo", disk.core)(varnel::platform::ShortcutState::Pressed);
    app.wait_for_tasks();
    // The write comes before the success notification, so the clipboard keeps the new text
    // although the press ends with an error.
    EXPECT_EQ(app.clipboard->writes, Strings{"hello"});
    // The success text is lost with the exception; the error shown in its place reads the same as
    // when a transform itself runs out of memory.
    EXPECT_EQ(notifier->shown, (std::vector<Shown>{{"Varnel Error", "Transform error: Not enough memory to finish"}}));
    EXPECT_EQ(logs.messages("varnel").back(), "Transform execution error: Transform error: Not enough memory to finish");
}

// A burst of presses, some of them while a paste is being sent: every press ends
// in a paste or a line that says why not. The user's press of another hotkey
// during the program's own Ctrl+V is the user's, not the program's.
TEST_F(Pipeline, EveryPressOfABurstIsAccounted) {
    disk.set_switches(false, true);  // auto-paste on, no notifications
    auto& shortcuts = *app.shortcuts;
    auto encode = *varnel::platform::parse_shortcut("ctrl+alt+6");
    auto echo = *varnel::platform::parse_shortcut("ctrl+alt+e");
    ASSERT_TRUE(shortcuts.register_shortcut(encode, make_hotkey_handler(app.handle(), "base64_encode_text", disk.core)));
    ASSERT_TRUE(shortcuts.register_shortcut(echo, make_hotkey_handler(app.handle(), "test.echo", disk.core)));
    constexpr int kBurst = 40, kDuringPaste = 10;
    // Atomic because the key callback runs inside the pipeline's tasks, which can overlap each
    // other and the loop that presses below.
    std::atomic<int> during_paste{0}, taken{0};
    app.key_injector->on_event = [&](const std::string& event) {
        // Only "click V" raises the counter, since the left side of the test is checked first. The
        // first ten clicks each press the echo hotkey; the pastes of those presses click too, but
        // once ten are used up they return here, so the chain ends.
        if (event != "click V" || during_paste.fetch_add(1) >= kDuringPaste) return;
        if (shortcuts.press(echo)) ++taken;
    };
    vt::LogCapture logs;
    for (int i = 0; i < kBurst; ++i) {
        if (shortcuts.press(encode)) ++taken;
    }
    // Has to cover tasks started by other tasks as well, because the echo presses come from within
    // running pastes. The hook may be cleared only after this, when no task can still be calling
    // it.
    app.wait_for_tasks();
    // 40 presses from the loop and 10 from within pastes: all 50 were taken, none dropped because
    // a paste was under way.
    EXPECT_EQ(taken, kBurst + kDuringPaste);

    // Keys that fail are reported, not swallowed.
    app.key_injector->on_event = nullptr;
    app.key_injector->failing_event = "click V";
    constexpr int kFailing = 10;
    for (int i = 0; i < kFailing; ++i) {
        if (shortcuts.press(encode)) ++taken;
    }
    app.wait_for_tasks();
    auto events = app.key_injector->events();
    // A failed click is not recorded as an event, so this counts only the 50 pastes that went
    // through. The log capture covers both phases, so a paste refused during the burst would push
    // `lines` above 10.
    auto pastes = std::ranges::count(events, std::string("click V"));
    auto lines = std::ranges::count_if(logs.messages("varnel"),
                                       [](const std::string& m) { return m.starts_with("Paste not sent: "); });
    EXPECT_EQ(pastes, kBurst + kDuringPaste);
    EXPECT_EQ(lines, kFailing);
    // 50 pastes and 10 lines make up the 60 presses taken; a press that ended without either would
    // leave the sum short.
    EXPECT_EQ(pastes + lines, taken);
}
