#pragma once
// One factory per builtin transform type; the catalogue hands each its descriptor.
#include <memory>

#include "transforms/model.h"

namespace varnel::transforms::builtin {

using Factory = std::unique_ptr<TransformHandler> (*)(TransformInfo info);

}  // namespace varnel::transforms::builtin
