/*
 * Builds answer texts and delivers each call's answer at most once. A non-empty sink_ means the
 * call is still open: send empties it, a move carries it to the new responder, and destroying or
 * overwriting an open responder sends the fallback error.
 */
#include "commands/answer.h"

#include "base/logging.h"
#include "commands/log_target.h"
#include "transforms/model_json.h"

namespace varnel::commands {

Answer Answer::value(const nlohmann::ordered_json& json) { return {true, transforms::compact(json)}; }

Answer Answer::value(const nlohmann::json& json) {
    // With `replace`, invalid UTF-8 becomes U+FFFD; the default handler would throw.
    return {true, json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

std::string unanswered_text(std::string_view command) {
    return "Command " + std::string(command) + " ended without an answer";
}

Responder::Responder(Responder&& other) noexcept
    : command_(std::move(other.command_)), sink_(std::exchange(other.sink_, nullptr)) {}

Responder& Responder::operator=(Responder&& other) noexcept {
    if (this != &other) {
        // Must run before command_ is overwritten, as the error names the old call.
        if (sink_) send(Answer::error(unanswered_text(command_)));
        command_ = std::move(other.command_);
        sink_ = std::exchange(other.sink_, nullptr);
    }
    return *this;
}

Responder::~Responder() {
    if (sink_) send(Answer::error(unanswered_text(command_)));
}

void Responder::send(Answer answer) noexcept {
    if (!sink_) return;
    // Emptied before the call, so a sink that re-enters send finds the call answered.
    AnswerSink sink = std::exchange(sink_, nullptr);
    try {
        sink(std::move(answer));
    } catch (const std::exception& e) {
        log::error(kLogTarget, "Failed to deliver the answer of {}: {}", command_, e.what());
    } catch (...) {
        log::error(kLogTarget, "Failed to deliver the answer of {}", command_);
    }
}

}  // namespace varnel::commands
