#pragma once
// Redaction of health-record and identity data with fixed patterns, run locally.
#include <memory>

#include "transforms/model.h"

namespace varnel::transforms::builtin {

std::unique_ptr<TransformHandler> make_phi_redactor(TransformInfo info);
std::unique_ptr<TransformHandler> make_pii_redactor(TransformInfo info);

}  // namespace varnel::transforms::builtin
