#pragma once
// Source code from a JSON document: a PHP array literal and a C# class.
#include <memory>

#include "transforms/model.h"

namespace varnel::transforms::builtin {

std::unique_ptr<TransformHandler> make_json_to_php(TransformInfo info);
std::unique_ptr<TransformHandler> make_json_to_csharp(TransformInfo info);

}  // namespace varnel::transforms::builtin
