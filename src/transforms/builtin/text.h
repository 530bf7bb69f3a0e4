#pragma once
// Plain-text clean-up and structuring: typography and white-space clean-up, a
// thread splitter and bullet points to action items.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "transforms/model.h"

namespace varnel::transforms::builtin {

std::unique_ptr<TransformHandler> make_clean_text(TransformInfo info);
std::unique_ptr<TransformHandler> make_thread_splitter(TransformInfo info);
std::unique_ptr<TransformHandler> make_bullets_to_actions(TransformInfo info);

// The bodies of the three transforms; none is ever absent for a valid text except
// where "none" is the refusal (no words, no items).
std::string clean_text(std::string_view text);
std::optional<std::string> split_into_thread(std::string_view text);
std::optional<std::string> bullets_to_actions(std::string_view text);

}  // namespace varnel::transforms::builtin
