/*
 * Sends clipboard text to a chat service with one of five fixed instruction pairs and wraps the
 * reply as the transform's result. The shared execute fetches the text and the service, lets the
 * subtype refuse the input, then asks it for a system and a user prompt. The subtypes hold no
 * state of their own and differ only in those prompts and, for the summary, in the refusal. The
 * service is looked up in the holder on each run, so a handler can be built before one is set.
 */
#include "transforms/builtin/ai.h"

#include "base/unicode.h"

namespace varnel::transforms::builtin {
namespace {

// The translation target and the rewrite style are fixed, not settings.
constexpr std::string_view kTargetLanguage = "Spanish";
// Must be one of the styles that rewrite_phrase lists, or the prompts fall back to its general
// wording.
constexpr std::string_view kRewriteStyle = "formal";
constexpr std::size_t kShortestSummaryInput = 50;  // bytes

// Puts the instruction first and the text last, unaltered, with an empty line between them.
std::string after_blank_line(std::string_view head, std::string_view text) {
    std::string prompt(head);
    prompt += "\n\n";
    prompt += text;
    return prompt;
}

}  // namespace

// Missing text or a missing service comes back as an error. A refusal or a failed chat comes back
// as a failed TransformResult carrying the displayed message.
Result<TransformResult> AiTransform::execute(const ClipboardContent& content) const {
    auto text = require_text(content);
    if (!text) return std::unexpected(text.error());
    // Fetched once and kept in a local, so the null test and the later request concern the same
    // service. The guard is declared after it and is therefore released first.
    ai::SharedAiService service = holder_.get();
    if (!service) return std::unexpected(AppError::transform("AI service not initialized"));

    // Held until the outcome is made, so a key change waits for this request.
    auto guard = service->read();
    // The lambda lets a refusal return early, before any prompt is built or sent, while refusals
    // and chat errors still share the one failure path below.
    Result<std::string> answer = [&]() -> Result<std::string> {
        if (auto refusal = refuse(*text)) return std::unexpected(AppError::transform(*refusal));
        return guard->chat(system_prompt(), user_prompt(*text));
    }();
    if (!answer) return TransformResult::failed(answer.error().display());
    return TransformResult::ok_text(std::move(*answer));
}

std::string AiSummarize::system_prompt() const {
    return "You are a helpful assistant that summarizes text concisely. Provide a clear, brief summary that captures "
           "the key points. Do not include any preamble like 'Here is a summary' - just provide the summary directly.";
}

std::string AiSummarize::user_prompt(std::string_view text) const {
    return after_blank_line("Summarize this text in 2-3 sentences:", text);
}

std::optional<std::string> AiSummarize::refuse(std::string_view text) const {
    // The length is in bytes, not characters: 49 ASCII letters are refused, while 25 two-byte
    // letters make 50 and pass.
    if (text.size() < kShortestSummaryInput) return "Text is too short to summarize. Please provide more content.";
    return std::nullopt;
}

std::string AiGrammar::system_prompt() const {
    return "You are a helpful assistant that fixes grammar and spelling errors. Return ONLY the corrected text without "
           "any explanations or commentary. Preserve the original meaning and tone. Fix punctuation, capitalization, "
           "spelling, and grammar issues.";
}

std::string AiGrammar::user_prompt(std::string_view text) const {
    return after_blank_line("Fix any grammar and spelling errors in this text:", text);
}

std::string AiTranslate::system_prompt() const {
    // The language goes into both prompts from the same constant, so the two cannot disagree.
    return "You are a professional translator. Translate the text to " + std::string(kTargetLanguage) +
           ". Return ONLY the translation without any explanations. Preserve the original meaning, tone, and "
           "formatting as much as possible.";
}

std::string AiTranslate::user_prompt(std::string_view text) const {
    return after_blank_line("Translate this text to " + std::string(kTargetLanguage) + ":", text);
}

std::string AiRewrite::system_prompt() const {
    return "You are a helpful writing assistant. Rewrite the text to be " + rewrite_phrase(kRewriteStyle) +
           ". Return ONLY the rewritten text without any explanations. Preserve the core meaning while improving the "
           "style.";
}

std::string AiRewrite::user_prompt(std::string_view text) const {
    return after_blank_line("Rewrite this text to be " + rewrite_phrase(kRewriteStyle) + ":", text);
}

std::string AiExplain::system_prompt() const {
    return "You are a helpful assistant that explains complex concepts simply. Explain the text in plain language that "
           "anyone can understand. Break down technical terms and complex ideas. Be clear and educational without "
           "being condescending.";
}

std::string AiExplain::user_prompt(std::string_view text) const {
    return after_blank_line("Explain this text in simple terms:", text);
}

// The result has to read well after "to be", since both rewrite prompts insert it there. "Formal"
// and "formal" give the same phrase, and an unlisted or empty style gets the last one.
std::string rewrite_phrase(std::string_view style) {
    std::string lower = base::unicode::to_lower(style);
    if (lower == "formal") return "more formal and professional";
    if (lower == "casual") return "more casual and conversational";
    if (lower == "simple") return "simpler and easier to understand";
    if (lower == "concise") return "more concise and to-the-point";
    if (lower == "elaborate") return "more detailed and elaborate";
    if (lower == "technical") return "more technical and precise";
    return "clearer and better structured";
}

// The handler keeps a reference to the holder, not a copy, so the holder must outlive it. The same
// goes for the four factories below.
std::unique_ptr<TransformHandler> make_ai_summarize(TransformInfo info) {
    return std::make_unique<AiSummarize>(std::move(info), ai::ai_service());
}
std::unique_ptr<TransformHandler> make_ai_grammar(TransformInfo info) {
    return std::make_unique<AiGrammar>(std::move(info), ai::ai_service());
}
std::unique_ptr<TransformHandler> make_ai_translate(TransformInfo info) {
    return std::make_unique<AiTranslate>(std::move(info), ai::ai_service());
}
std::unique_ptr<TransformHandler> make_ai_rewrite(TransformInfo info) {
    return std::make_unique<AiRewrite>(std::move(info), ai::ai_service());
}
std::unique_ptr<TransformHandler> make_ai_explain(TransformInfo info) {
    return std::make_unique<AiExplain>(std::move(info), ai::ai_service());
}

}  // namespace varnel::transforms::builtin
