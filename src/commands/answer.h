#pragma once
// What one command call answers, and the channel that carries it back to the
// caller exactly once.
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace varnel::commands {

// A success value as compact JSON text, or the error text that rejects the call.
struct Answer {
    bool ok = false;
    std::string text;

    // A record: keys stay in field order.
    static Answer value(const nlohmann::ordered_json& json);
    // A free-form object the program builds: keys in ascending order.
    static Answer value(const nlohmann::json& json);
    static Answer json_text(std::string text) { return {true, std::move(text)}; }
    static Answer null() { return {true, "null"}; }
    static Answer error(std::string text) { return {false, std::move(text)}; }

    bool operator==(const Answer&) const = default;
};

using AnswerSink = std::function<void(Answer)>;

// Takes the first answer of one call and hands it to the sink; later answers are
// dropped. A call whose responder goes away unanswered (its task was dropped, say)
// is answered with an error then, so no caller ever waits for ever. May be sent
// from any thread; a responder itself is used by one thread at a time.
class Responder {
public:
    Responder() = default;
    Responder(std::string command, AnswerSink sink) : command_(std::move(command)), sink_(std::move(sink)) {}
    Responder(Responder&& other) noexcept;
    Responder& operator=(Responder&& other) noexcept;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    ~Responder();

    void send(Answer answer) noexcept;
    bool answered() const { return !sink_; }

private:
    std::string command_;
    AnswerSink sink_;
};

// The text a call gets when nothing else answered it.
std::string unanswered_text(std::string_view command);

}  // namespace varnel::commands
