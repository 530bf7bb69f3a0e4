/*
 * Looks a builtin up by id in one shared registry, executes it and reduces the outcome to an
 * Answer, a kind and a text that compare and print as one value. On the way it checks the parts
 * that an Answer leaves out, such as warnings, the content type and stray HTML or image content. A
 * table test lists Case rows and passes them to check.
 */
#pragma once
// Runs a builtin transform in process and flattens its answer for table tests.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "transforms/registry.h"

namespace varnel::testing {

struct Answer {
    // The order must match the names in operator<<, which uses the value as an index.
    enum class Kind { Text, Refusal, Error };
    Kind kind;
    std::string text;  // the output, the refusal's message or the Transform error's message

    bool operator==(const Answer&) const = default;
    // Lets a failed comparison print the kind and text of both answers.
    friend std::ostream& operator<<(std::ostream& out, const Answer& a) {
        const char* kinds[] = {"Text", "Refusal", "Error"};
        return out << kinds[static_cast<int>(a.kind)] << " \"" << a.text << "\"";
    }
};

inline Answer text(std::string s) { return {Answer::Kind::Text, std::move(s)}; }
inline Answer refusal(std::string s) { return {Answer::Kind::Refusal, std::move(s)}; }
inline Answer error(std::string s) { return {Answer::Kind::Error, std::move(s)}; }

// Built on the first call and shared by all later ones. It is never deleted, so it stays valid
// while other static objects are destroyed.
inline const transforms::TransformRegistry& builtins() {
    static const auto* registry = [] {
        auto* r = new transforms::TransformRegistry();
        r->register_builtins();
        return r;
    }();
    return *registry;
}

inline Answer run_builtin(std::string_view id, const transforms::ClipboardContent& content) {
    auto transform = builtins().get(id);
    if (!transform) return error("no transform " + std::string(id));
    auto result = transform->execute(content);
    if (!result) {
        // EXPECT records a failure and carries on, so the caller still gets an Answer to compare.
        EXPECT_EQ(result.error().kind(), AppError::Kind::Transform);
        return error(result.error().text());
    }
    if (!result->success) {
        EXPECT_FALSE(result->content.has_value());
        EXPECT_TRUE(result->warnings.empty());
        // The marker keeps a missing message apart from an empty one.
        return refusal(result->error.value_or("<none>"));
    }
    EXPECT_FALSE(result->error.has_value());
    EXPECT_TRUE(result->warnings.empty());
    // value() throws if a success carries no content, so such a result cannot pass as an empty
    // text.
    const auto& content_out = result->content.value();
    EXPECT_EQ(content_out.content_type, transforms::ContentType::plain_text());
    EXPECT_FALSE(content_out.html.has_value());
    EXPECT_FALSE(content_out.image.has_value());
    return text(content_out.text.value_or("<none>"));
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
    // A failing row is reported with its id and input, and the rows after it still run.
    for (const auto& c : cases) EXPECT_EQ(run_builtin(c.id, c.input), c.expected) << c.id << " of " << c.input;
}

}  // namespace varnel::testing
