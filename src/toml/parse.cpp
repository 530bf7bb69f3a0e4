// The TOML module: toml++ parses the text here and its tree is handed, node by
// node, to the program's builder (formats/toml_module.h).
#include <exception>
#include <sstream>
#include <string>
#include <string_view>
#include <toml++/toml.h>

#include "base/loadable_module.h"
#include "base/version.h"
#include "formats/toml_module.h"

namespace varnel::toml {
namespace {

namespace api = formats::toml_module;

// Gives the place where the region starts. toml++ counts lines and columns from 1, and a region
// that came from no source text has zeros.
api::Position position_of(const ::toml::source_region& region) {
    return {static_cast<std::size_t>(region.begin.line), static_cast<std::size_t>(region.begin.column)};
}

api::Position end_of(const ::toml::source_region& region) {
    return {static_cast<std::size_t>(region.end.line), static_cast<std::size_t>(region.end.column)};
}

// Works for dates, times and date-times because toml++ streams each of them in TOML notation, for
// instance 1979-05-27.
template <typename T>
std::string text_of(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// Declared ahead because tables and arrays call it for their members, and it calls them back for
// nested ones.
bool walk(const ::toml::node& n, const api::Builder& b);

// The builder sees begin_table, then a key call before each value, then end. A false from any step
// is passed straight up, so a table that was cut short gets no end call.
bool walk_table(const ::toml::table& t, const api::Builder& b) {
    if (!b.begin_table(b.context, position_of(t.source()))) return false;
    for (auto&& [key, node] : t) {
        b.key(b.context, key.str(), position_of(key.source()));
        if (!walk(node, b)) return false;
    }
    return b.end(b.context, end_of(t.source()));
}

bool walk_array(const ::toml::array& a, const api::Builder& b) {
    if (!b.begin_array(b.context, position_of(a.source()))) return false;
    for (const auto& node : a) {
        if (!walk(node, b)) return false;
    }
    return b.end(b.context, end_of(a.source()));
}

bool walk(const ::toml::node& n, const api::Builder& b) {
    api::Scalar s;
    s.at = position_of(n.source());
    // Lives at function scope so that the formatted date or time still exists when the scalar
    // callback runs.
    std::string text;
    switch (n.type()) {
        case ::toml::node_type::table: return walk_table(*n.as_table(), b);
        case ::toml::node_type::array: return walk_array(*n.as_array(), b);
        case ::toml::node_type::string:
            s.kind = api::Kind::String;
            s.text = n.as_string()->get();
            break;
        case ::toml::node_type::integer:
            s.kind = api::Kind::Integer;
            s.integer = n.as_integer()->get();
            break;
        case ::toml::node_type::floating_point:
            s.kind = api::Kind::Floating;
            s.floating = n.as_floating_point()->get();
            break;
        case ::toml::node_type::boolean:
            s.kind = api::Kind::Boolean;
            s.boolean = n.as_boolean()->get();
            break;
        case ::toml::node_type::date:
            s.kind = api::Kind::Date;
            text = text_of(n.as_date()->get());
            break;
        case ::toml::node_type::time:
            s.kind = api::Kind::Time;
            text = text_of(n.as_time()->get());
            break;
        case ::toml::node_type::date_time:
            s.kind = api::Kind::DateTime;
            text = text_of(n.as_date_time()->get());
            break;
        case ::toml::node_type::none: break;
    }
    // Only the date and time cases fill the local text. For a string it is empty, and the test
    // keeps the value already taken from the node.
    if (!text.empty()) s.text = text;
    return b.scalar(b.context, s);
}

void parse(std::string_view text, const api::Builder& builder) {
    // Nothing may leave the module as an exception: the library's parse error
    // keeps its place, anything else (out of memory) becomes a plain failure.
    try {
        ::toml::table root = ::toml::parse(text);
        // The result is dropped: when the builder itself stops the walk, fail is not called.
        walk_table(root, builder);
    } catch (const ::toml::parse_error& e) {
        // This handler has to come before the one for std::exception, from which parse_error
        // derives; otherwise the position would be lost.
        builder.fail(builder.context, e.description(), position_of(e.source()));
    } catch (const std::exception& e) {
        builder.fail(builder.context, e.what(), {});
    } catch (...) {
        builder.fail(builder.context, "unknown error while reading TOML", {});
    }
}

const api::ParseTable kParse{parse};

}  // namespace
}  // namespace varnel::toml

// C linkage keeps the symbol name unmangled and the attribute keeps it exported, so a loader can
// find it by name. The caller must cast the result back to a ParseTable.
extern "C" __attribute__((visibility("default"))) const void* varnel_module_entry(
    const char* version, const char* name, const varnel::base::modules::Host*) {
    using namespace varnel::formats::toml_module;
    // Both strings must be non-null. The version has to match exactly because the table and
    // builder layouts are shared across the module boundary.
    if (std::string_view(version) != varnel::kVersion || std::string_view(name) != kParseTable) return nullptr;
    return &varnel::toml::kParse;
}
