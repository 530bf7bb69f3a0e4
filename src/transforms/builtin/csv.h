#pragma once
// Conversions of comma-separated text: to a Markdown table, SQL INSERT statements
// and a JSON array, and a JSON array of objects back to CSV. A record is one line;
// a quoted field cannot span lines.
// The native plugin handlers of the same names (plugins/handlers) have other rules, on purpose.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "transforms/model.h"

namespace varnel::transforms::builtin {

// The fields of one line: a double quote flips quoting and is dropped, a comma
// outside quotes ends a field, and every field is trimmed of white space.
std::vector<std::string> split_csv_line(std::string_view line);

std::unique_ptr<TransformHandler> make_csv_to_markdown(TransformInfo info);
std::unique_ptr<TransformHandler> make_csv_to_sql(TransformInfo info);
std::unique_ptr<TransformHandler> make_csv_to_json(TransformInfo info);
std::unique_ptr<TransformHandler> make_json_array_to_csv(TransformInfo info);

}  // namespace varnel::transforms::builtin
