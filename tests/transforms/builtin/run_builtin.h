#pragma once
// Runs the builtin transforms in process, as the registry holds them, and flattens
// their answers for table tests.
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "transforms/catalogue.h"
#include "transforms/registry.h"

namespace varnel::testing {

struct Answer {
    enum class Kind { Text, Refusal, Error };
    Kind kind;
    std::string text;  // the output, the refusal's message or the Transform error's message

    bool operator==(const Answer&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Answer& a) {
        const char* kinds[] = {"Text", "Refusal", "Error"};
        return out << kinds[static_cast<int>(a.kind)] << " \"" << a.text << "\"";
    }
};

inline Answer text(std::string s) { return {Answer::Kind::Text, std::move(s)}; }
inline Answer refusal(std::string s) { return {Answer::Kind::Refusal, std::move(s)}; }
inline Answer error(std::string s) { return {Answer::Kind::Error, std::move(s)}; }

inline const transforms::TransformRegistry& builtins() {
    static const auto* registry = [] {
        auto* r = new transforms::TransformRegistry();
        r->register_builtins();
        return r;
    }();
    return *registry;
}

inline const transforms::TransformHandler& transform_of(std::string_view id) {
    auto transform = builtins().get(id);
    if (!transform) throw std::runtime_error("no builtin " + std::string(id));
    return *transform;
}

// The catalogue row of a builtin, for tests that build the transform themselves.
inline transforms::TransformInfo builtin_info(std::string_view id) {
    for (const auto& info : transforms::builtin_descriptors()) {
        if (info.id == id) return info;
    }
    throw std::runtime_error("no descriptor " + std::string(id));
}

// The raw result, for tests that look at more than the text: HTML, warnings, content type.
inline Result<transforms::TransformResult> run_on_text(std::string_view id, std::string input) {
    return transform_of(id).execute(transforms::ClipboardContent::plain(std::move(input)));
}

// Any result as an answer; its shape is left to the caller.
inline Answer answer_of(const Result<transforms::TransformResult>& result) {
    if (!result) {
        EXPECT_EQ(result.error().kind(), AppError::Kind::Transform);
        return error(result.error().text());
    }
    if (!result->success) return refusal(result->error.value_or("<none>"));
    return text(result->content && result->content->text ? *result->content->text : "<none>");
}

// A run of a transform that answers plain text alone: a success carries no warnings,
// HTML or image, a refusal no content.
inline Answer run_builtin(std::string_view id, const transforms::ClipboardContent& content) {
    auto transform = builtins().get(id);
    if (!transform) return error("no transform " + std::string(id));
    auto result = transform->execute(content);
    if (result && !result->success) {
        EXPECT_FALSE(result->content.has_value()) << id;
        EXPECT_TRUE(result->warnings.empty()) << id;
    } else if (result) {
        EXPECT_FALSE(result->error.has_value()) << id;
        EXPECT_TRUE(result->warnings.empty()) << id;
        EXPECT_TRUE(result->content.has_value()) << id;
        if (result->content) {
            EXPECT_EQ(result->content->content_type, transforms::ContentType::plain_text()) << id;
            EXPECT_FALSE(result->content->html.has_value()) << id;
            EXPECT_FALSE(result->content->image.has_value()) << id;
        }
    }
    return answer_of(result);
}

inline Answer run_builtin(std::string_view id, std::string input) {
    return run_builtin(id, transforms::ClipboardContent::plain(std::move(input)));
}

// One row of a table test: a transform, its input and the answer it must give.
struct Case {
    const char* id;
    std::string input;
    Answer expected;
};

inline void check(const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(run_builtin(c.id, c.input), c.expected) << c.id << " of " << c.input;
}

}  // namespace varnel::testing
