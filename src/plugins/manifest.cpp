/*
 * Turns plugin manifest text, JSON or TOML, into a PluginManifest and checks the result. Both
 * formats are first read into a SourceValue, so one set of record readers serves both:
 * read_manifest hands the nested records to read_metadata and read_transform. A ReadError from
 * either step becomes the AppError of the format being read. Loading from a folder picks the file
 * and passes its text to the matching reader. Validation is a separate step over the filled
 * records, so a caller that needs non-empty, unique ids has to run it after loading.
 */
#include "plugins/manifest.h"

#include <sys/stat.h>

#include <fmt/format.h>

#include <unordered_set>

#include "base/debug_text.h"
#include "base/text_file.h"
#include "formats/json_reader.h"
#include "formats/record_reader.h"
#include "formats/toml_reader.h"

namespace varnel::plugins {

namespace {

using namespace formats::records;
using formats::ReadError;
using formats::SourceValue;
using transforms::RuntimeType;

// Far above any real manifest (a few kilobytes), and low enough that reading one
// into a document tree stays within tens of megabytes; a larger file is refused.
constexpr std::size_t kMaxManifestBytes = 1024 * 1024;

// Each table entry ties a key to the member of `m` that its value is written to, so `m` has to
// exist before the table and a new member needs its own entry here. An absent optional key leaves
// the member's initial value: without "version" it stays "0.1.0". On an error the partly filled
// record is dropped.
Read<PluginMetadata> read_metadata(const SourceValue& value) {
    PluginMetadata m;
    const Field fields[] = {
        {"id", Need::Required, text(m.id)},
        {"name", Need::Required, text(m.name)},
        {"description", Need::Optional, text(m.description)},
        {"version", Need::Optional, text(m.version)},
        {"author", Need::Optional, optional_text(m.author)},
        {"homepage", Need::Optional, optional_text(m.homepage)},
        {"license", Need::Optional, optional_text(m.license)},
        {"min_app_version", Need::Optional, optional_text(m.min_app_version)},
        {"icon", Need::Optional, optional_text(m.icon)},
        {"tags", Need::Optional, text_list(m.tags)},
    };
    if (auto ok = read_record(value, {"PluginMetadata", Forms::ObjectOrArray}, fields); !ok) {
        return std::unexpected(ok.error());
    }
    return m;
}

// A transform that names no runtime keeps Native, the initial value in the struct; the table maps
// the four accepted names to the enum.
Read<ManifestTransform> read_transform(const SourceValue& value) {
    ManifestTransform t;
    const Field fields[] = {
        {"id", Need::Required, text(t.id)},
        {"name", Need::Required, text(t.name)},
        {"description", Need::Optional, text(t.description)},
        {"input_types", Need::Required, text_list(t.input_types)},
        {"output_type", Need::Required, text(t.output_type)},
        {"runtime", Need::Optional,
         name_of<RuntimeType>(t.runtime, {{"native", RuntimeType::Native},
                                          {"wasm", RuntimeType::Wasm},
                                          {"javascript", RuntimeType::JavaScript},
                                          {"ai", RuntimeType::Ai}})},
        {"entry", Need::Optional, optional_text(t.entry)},
        {"config", Need::Optional, any_value(t.config)},
    };
    if (auto ok = read_record(value, {"ManifestTransform", Forms::ObjectOrArray}, fields); !ok) {
        return std::unexpected(ok.error());
    }
    return t;
}

Read<PluginManifest> read_manifest(const SourceValue& value) {
    PluginManifest m;
    const Field fields[] = {
        {"version", Need::Optional, unsigned32(m.version)},
        {"plugin", Need::Required, value_of<PluginMetadata>(m.plugin, read_metadata)},
        {"transforms", Need::Optional, list_of<ManifestTransform>(m.transforms, read_transform)},
        {"dependencies", Need::Optional, text_list(m.dependencies)},
    };
    if (auto ok = read_record(value, {"PluginManifest", Forms::ObjectOrArray}, fields); !ok) {
        return std::unexpected(ok.error());
    }
    return m;
}

// Doubled braces are how fmt writes one literal brace.
std::string debug_of(const ReadError& e) {
    return fmt::format("ReadError {{ message: {}, path: {}, line: {}, column: {} }}", base::debug_quote(e.message),
                       base::debug_quote(e.path), e.position.line, e.position.column);
}

AppError json_error(const ReadError& e) {
    return AppError::json(LibraryError{formats::json_error_text(e), debug_of(e), nullptr});
}

// Unlike the JSON form, this needs the source text to word the message, so the text must still be
// alive when the record step fails, not only during parsing.
AppError toml_error(const ReadError& e, std::string_view text) {
    return AppError::toml_parse(LibraryError{formats::toml_error_text(e, text), debug_of(e), nullptr});
}

// Whether metadata can be read for the path, following links.
bool has_metadata(const std::filesystem::path& path) {
    // Because stat follows links, a dangling plugin.json link counts as absent and the search
    // moves on to plugin.toml. Whatever stat does reach counts as present, even a folder of that
    // name, and then the read decides the outcome.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// A value of the manifest format, not the program's version: it stays when the program's changes.
std::string default_plugin_version() { return "0.1.0"; }

Result<PluginManifest> read_plugin_manifest_json(std::string_view text) {
    auto value = formats::read_json(text);
    if (!value) return std::unexpected(json_error(value.error()));
    auto manifest = read_manifest(*value);
    if (!manifest) return std::unexpected(json_error(manifest.error()));
    return std::move(*manifest);
}

Result<PluginManifest> read_plugin_manifest_toml(std::string_view text) {
    auto value = formats::read_toml(text);
    if (!value) return std::unexpected(toml_error(value.error(), text));
    auto manifest = read_manifest(*value);
    if (!manifest) return std::unexpected(toml_error(manifest.error(), text));
    return std::move(*manifest);
}

Result<PluginManifest> PluginManifest::load_from_dir(const std::filesystem::path& dir) {
    // A broken plugin.json is final: plugin.toml is only for folders without one.
    for (auto [name, read] : {std::pair{"plugin.json", &read_plugin_manifest_json},
                              std::pair{"plugin.toml", &read_plugin_manifest_toml}}) {
        auto path = dir / name;
        if (!has_metadata(path)) continue;
        auto text = base::read_text_file(path, kMaxManifestBytes);
        if (!text) return std::unexpected(text.error());
        return read(*text);
    }
    // Reached only when neither name gave metadata; a file that was found has already returned its
    // manifest or its error.
    return std::unexpected(AppError::plugin("No plugin manifest found in " + base::debug_quote(dir.string())));
}

// Stops at the first problem, plugin fields before transforms. A manifest without transforms
// passes, since the loop has nothing to check.
Result<void> PluginManifest::validate() const {
    if (plugin.id.empty()) return std::unexpected(AppError::plugin("Plugin ID is required"));
    if (plugin.name.empty()) return std::unexpected(AppError::plugin("Plugin name is required"));
    // The views point into the ids of `transforms`, which stay unchanged during this const call.
    // For the ids "a", "b", "a" the third insert reports false and gives the duplicate error; "A"
    // and "a" count as different. The empty test comes first, so an empty id is reported as
    // missing, not as a duplicate.
    std::unordered_set<std::string_view> seen;
    for (const auto& t : transforms) {
        if (t.id.empty()) return std::unexpected(AppError::plugin("Transform ID is required"));
        if (!seen.insert(t.id).second) return std::unexpected(AppError::plugin("Duplicate transform ID: " + t.id));
    }
    return {};
}

}  // namespace varnel::plugins
