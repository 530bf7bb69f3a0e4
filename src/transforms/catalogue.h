#pragma once
// The builtin catalogue: the 37 transforms that come with the program, with their
// descriptors, in catalogue order.
#include <memory>
#include <string_view>
#include <vector>

#include "transforms/model.h"

namespace varnel::transforms {

// The 37 builtin descriptors in catalogue order.
const std::vector<TransformInfo>& builtin_descriptors();

// Every builtin transform object, in catalogue order.
std::vector<std::unique_ptr<TransformHandler>> build_builtin_catalog();

// The builtin transform object `id`, or null when no builtin has that id.
std::unique_ptr<TransformHandler> build_builtin(std::string_view id);

}  // namespace varnel::transforms
