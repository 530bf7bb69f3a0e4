// The clipboard and window commands. Each reaches the desktop through the
// application handle, whose services do their work on the main thread while the
// task waits; the commands add only their prefixes to the desktop's texts.
#include <chrono>
#include <thread>

#include "base/logging.h"
#include "commands/args.h"
#include "commands/bodies.h"
#include "commands/log_target.h"
#include "transforms/model_json.h"

namespace varnel::commands::bodies {

namespace {

constexpr std::string_view kSettingsWindow = "main";

Answer done_or_text(const ServiceResult<void>& done) {
    return done ? Answer::null() : Answer::error(done.error());
}

}  // namespace

Answer read_clipboard(const Call& call) {
    auto text = call.desktop().read_clipboard_text();
    if (!text) return Answer::error("Failed to read clipboard: " + text.error());
    return Answer::value(transforms::to_json(transforms::ClipboardContent::from_plain_text(*text)));
}

Answer write_clipboard(const Call& call) {
    auto read = args::read(call.command, call.args, args::Text{"content"});
    if (!read) return Answer::error(read.error());
    auto written = call.desktop().write_clipboard_text(std::get<0>(*read));
    if (!written) return Answer::error("Failed to write clipboard: " + written.error());
    return Answer::null();
}

Answer trigger_paste(const Call& call) {
    // A plain sleep of this worker, as the hotkey pipeline waits before its paste.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto sent = call.desktop().send_paste_keys();
    if (!sent) return Answer::error(sent.error());
    log::info(kLogTarget, "Triggered paste keystroke");
    return Answer::null();
}

Answer show_settings(const Call& call) {
    DesktopWindow* window = call.desktop().window(kSettingsWindow);
    if (window == nullptr) return Answer::null();
    if (auto shown = window->show(); !shown) return Answer::error(shown.error());
    return done_or_text(window->set_focus());
}

Answer hide_settings(const Call& call) {
    DesktopWindow* window = call.desktop().window(kSettingsWindow);
    if (window == nullptr) return Answer::null();
    return done_or_text(window->hide());
}

}  // namespace varnel::commands::bodies
