/*
 * Carries one key press from the shortcut callback to the pasted result. The callback only posts a
 * task; run_hotkey_task is that task's body and wraps handle_hotkey_transform, which reads the
 * clipboard, runs the transform, writes the output back, notifies and pastes, in that order. Each
 * step that fails reports itself and returns, so the later ones do not run. Only an exception gets
 * as far as the wrapper's own error report.
 */
#include "shell/hotkey_pipeline.h"

#include "app_core/app_core.h"
#include "base/logging.h"
#include "base/task_guard.h"
#include "platform/key_injector.h"
#include "transforms/model.h"

namespace varnel::shell {

namespace {

constexpr std::string_view kLogTarget = "varnel";
constexpr std::string_view kErrorTitle = "Varnel Error";
constexpr std::string_view kWarningTitle = "Varnel Warning";
constexpr std::string_view kFailedTitle = "Transform Failed";
constexpr std::string_view kCompleteTitle = "Transform Complete";

// The output of a successful outcome: its HTML when present (even empty), else its text.
const std::string* output_of(const transforms::ClipboardContent& content) {
    if (content.html) return &*content.html;
    if (content.text) return &*content.text;
    return nullptr;
}

// UTF-8 continuation bytes have the top bits 10. For "é" (C3 A9), C3 & C0 is C0, so it starts a
// character, and A9 & C0 is 80, so it continues one.
bool is_utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

platform::ShortcutHandler make_hotkey_handler(AppHandle app, std::string transform_id,
                                              std::shared_ptr<app_core::AppCore> core) {
    return [app = std::move(app), transform_id = std::move(transform_id),
            core = std::move(core)](platform::ShortcutState state) { on_hotkey_event(app, transform_id, core, state); };
}

void on_hotkey_event(const AppHandle& app, const std::string& transform_id,
                     const std::shared_ptr<app_core::AppCore>& core, platform::ShortcutState state) {
    if (state == platform::ShortcutState::Released) return;
    // The lambda captures by value because the task can outlive this call and the references
    // passed to it. The copied shared_ptr keeps the core alive until the task ends.
    app.tasks().post([app, core, transform_id] { run_hotkey_task(app, core, transform_id); });
}

void run_hotkey_task(AppHandle app, std::shared_ptr<app_core::AppCore> core, std::string transform_id) {
    // The task's boundary: a step that throws (the clipboard, the notifier, a
    // failed allocation) ends this press with an error, never the program.
    auto done = base::run_guarded([&]() -> Result<void> {
        // Failures handled inside return normally, so the guard yields an error only when
        // something throws, and no failure is reported twice.
        handle_hotkey_transform(app, *core, transform_id);
        return {};
    });
    if (!done) {
        std::string error = done.error().display();
        log::error(kLogTarget, "Transform execution error: {}", error);
        show_notification(app, kErrorTitle, error);
    }
}

void handle_hotkey_transform(const AppHandle& app, app_core::AppCore& core, std::string_view transform_id) {
    log::info(kLogTarget, "Hotkey pressed for transform: {}", transform_id);

    auto text = app.clipboard().read_text();
    if (!text) {
        log::error(kLogTarget, "Failed to read clipboard: {}", text.error());
        show_notification(app, kErrorTitle, "Failed to read clipboard");
        return;
    }
    auto content = transforms::ClipboardContent::from_plain_text(*text);
    // The id stands in for the name when the registry has no such transform; execute_transform
    // below still decides whether that is an error.
    std::string display_name(transform_id);
    if (auto transform = core.transform_registry->get(transform_id)) display_name = transform->info().name;

    // Failure comes on two levels: no result at all is an error and is notified whatever the
    // settings say, while a result with success unset is the transform's own refusal and is
    // notified only if notifications are on.
    auto result = core.execute_transform(transform_id, std::move(content));
    if (!result) {
        std::string error = result.error().display();
        log::error(kLogTarget, "Transform execution error: {}", error);
        show_notification(app, kErrorTitle, error);
        return;
    }
    if (!result->success) {
        std::string error = result->error.value_or("unknown error");
        log::warn(kLogTarget, "Transform failed: {}", error);
        if (core.get_settings().show_notifications) show_notification(app, kFailedTitle, display_name + ": " + error);
        return;
    }
    if (!result->content) {
        // Nothing to write or paste; the line still accounts for the press.
        log::info(kLogTarget, "Transform completed without output; the clipboard is unchanged");
        return;
    }
    // The pointer borrows from result, which must stay alive and unchanged until the last use of
    // output below.
    const std::string* output = output_of(*result->content);
    if (output == nullptr) {
        log::warn(kLogTarget, "Transform produced no output text");
        show_notification(app, kWarningTitle, "Transform produced no output");
        return;
    }

    // Clipboards hold passwords: the text itself is shown only at debug level.
    log::info(kLogTarget, "Transform output: {} bytes", output->size());
    if (log::enabled(kLogTarget, log::Level::Debug)) {
        log::debug(kLogTarget, "Transform output (first {} chars): {}", kPreviewChars, output_preview(*output));
    }
    // The write must succeed before the paste: Ctrl+V takes whatever the clipboard holds, so after
    // a failed write it would insert the old text.
    if (auto written = app.clipboard().write_text(*output); !written) {
        log::error(kLogTarget, "Failed to write clipboard: {}", written.error());
        show_notification(app, kErrorTitle, "Failed to write to clipboard");
        return;
    }
    log::info(kLogTarget, "Clipboard set_text succeeded");
    log::info(kLogTarget, "Wrote {} chars to clipboard", output->size());

    // Read after the transform has run, so a change of settings made in the meantime counts for
    // this press.
    auto settings = core.get_settings();
    if (settings.show_notifications) show_notification(app, kCompleteTitle, display_name + " completed successfully");
    if (settings.auto_paste) simulate_paste(app);
    log::info(kLogTarget, "Transform completed successfully");
}

void show_notification(const AppHandle& app, std::string_view title, std::string_view body) {
    // Handed over without waiting: a slow notification server must not hold up the paste.
    app.notifier().show(title, body,
                        [](const std::string& error) { log::warn(kLogTarget, "Failed to show notification: {}", error); });
}

// Counts the bytes that start a character and cuts in front of the one that would be number 201.
// With 201 times "é" (402 bytes) the cut falls at byte 400; with exactly 200 characters the loop
// runs out and the whole text is returned. The view points into the caller's text and is valid
// only as long as that is.
std::string_view output_preview(std::string_view text) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_utf8_continuation(text[i])) continue;
        if (chars == kPreviewChars) return text.substr(0, i);
        ++chars;
    }
    return text;
}

// A paste that fails is logged but not notified. The output is already on the clipboard by then,
// so the user can still paste it by hand.
void simulate_paste(const AppHandle& app) {
    auto pasted = platform::paste_after_hotkey(app.key_injector(), &app.global_shortcuts(),
                                               platform::OnKeyFailure::Continue);
    if (!pasted) {
        if (pasted.error().kind == platform::PasteError::Kind::NoKeyboardInput) {
            log::error(kLogTarget, "Failed to create the keyboard input for the paste");
        } else {
            log::warn(kLogTarget, "Paste not sent: {}", pasted.error().text);
        }
        return;
    }
    log::debug(kLogTarget, "Triggered paste keystroke");
}

}  // namespace varnel::shell
