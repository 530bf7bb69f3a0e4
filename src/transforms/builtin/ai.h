#pragma once
// The five AI transforms: each sends a fixed instruction and the text through the
// AI chat service and answers with the model's reply.
#include <memory>
#include <string>
#include <string_view>

#include "ai/service.h"
#include "transforms/model.h"

namespace varnel::transforms::builtin {

// What every AI transform shares; a subtype supplies its two prompts.
class AiTransform : public DescribedTransform {
public:
    // `holder` is the process-wide one in the program; tests pass their own.
    AiTransform(TransformInfo info, const ai::AiServiceHolder& holder) : DescribedTransform(std::move(info)), holder_(holder) {}

    Result<TransformResult> execute(const ClipboardContent& content) const override;

    virtual std::string system_prompt() const = 0;
    virtual std::string user_prompt(std::string_view text) const = 0;

protected:
    // A refusal made before anything is sent (only the summary has one).
    virtual std::optional<std::string> refuse(std::string_view) const { return std::nullopt; }

private:
    const ai::AiServiceHolder& holder_;
};

class AiSummarize final : public AiTransform {
public:
    using AiTransform::AiTransform;
    std::string system_prompt() const override;
    std::string user_prompt(std::string_view text) const override;

protected:
    std::optional<std::string> refuse(std::string_view text) const override;
};

class AiGrammar final : public AiTransform {
public:
    using AiTransform::AiTransform;
    std::string system_prompt() const override;
    std::string user_prompt(std::string_view text) const override;
};

class AiTranslate final : public AiTransform {
public:
    using AiTransform::AiTransform;
    std::string system_prompt() const override;
    std::string user_prompt(std::string_view text) const override;
};

class AiRewrite final : public AiTransform {
public:
    using AiTransform::AiTransform;
    std::string system_prompt() const override;
    std::string user_prompt(std::string_view text) const override;
};

class AiExplain final : public AiTransform {
public:
    using AiTransform::AiTransform;
    std::string system_prompt() const override;
    std::string user_prompt(std::string_view text) const override;
};

// The phrase a rewrite style asks for (the style is lower-cased first).
std::string rewrite_phrase(std::string_view style);

std::unique_ptr<TransformHandler> make_ai_summarize(TransformInfo info);
std::unique_ptr<TransformHandler> make_ai_grammar(TransformInfo info);
std::unique_ptr<TransformHandler> make_ai_translate(TransformInfo info);
std::unique_ptr<TransformHandler> make_ai_rewrite(TransformInfo info);
std::unique_ptr<TransformHandler> make_ai_explain(TransformInfo info);

}  // namespace varnel::transforms::builtin
