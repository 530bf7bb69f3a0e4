/*
 * Converts the content's text between document formats, with one handler class per direction. Each
 * handler takes the text, passes it to a reader and a writer from the formats library, and wraps
 * the output as a text result. Failures are returned as Transform errors whose prefix tells which
 * step gave up. The handlers add no state of their own, so calls do not affect one another.
 */
#include "transforms/builtin/structured.h"

#include "formats/json_parse.h"
#include "formats/json_writer.h"
#include "formats/toml_writer.h"
#include "formats/yaml_json.h"
#include "formats/yaml_reader.h"
#include "formats/yaml_writer.h"

namespace varnel::transforms::builtin {

// The parser reports a plain description, which gets its prefix here so that callers can pass the
// error on as it is. The parsed tree is moved out, since copying a large document would be costly.
Result<nlohmann::json> read_json_text(const ClipboardContent& content) {
    auto text = require_text(content);
    if (!text) return std::unexpected(text.error());
    auto document = formats::json::parse(*text);
    if (!document) return std::unexpected(AppError::transform("Invalid JSON: " + document.error()));
    return std::move(*document);
}

namespace {

namespace json = formats::json;
namespace yaml = formats::yaml;
namespace toml = formats::toml;

class JsonToYaml final : public DescribedTransform {
public:
    using DescribedTransform::DescribedTransform;

    // Two attempts: if the direct writer gives nothing, the same text is read again through
    // read_json_text. Its error explains the fault, and a document that it does accept is still
    // converted, so an empty first attempt is not a failure by itself.
    Result<TransformResult> execute(const ClipboardContent& content) const override {
        auto text = require_text(content);
        if (!text) return std::unexpected(text.error());
        // The arena reader serves large documents; the general one describes faults.
        if (auto out = yaml::write_json_text(*text)) return TransformResult::ok_text(std::move(*out));
        auto document = read_json_text(content);
        if (!document) return std::unexpected(document.error());
        return TransformResult::ok_text(yaml::write(*document));
    }
};

class YamlToJson final : public DescribedTransform {
public:
    using DescribedTransform::DescribedTransform;

    Result<TransformResult> execute(const ClipboardContent& content) const override {
        auto text = require_text(content);
        if (!text) return std::unexpected(text.error());
        // Reading and JSON output happen in one call, so the fault carries the stage it arose in.
        // The last prefix below serves every stage other than Read and Convert.
        auto out = yaml::read_as_json(*text, json::Layout::Pretty);
        if (!out) {
            const char* what = out.error().stage == yaml::JsonFault::Stage::Read      ? "Invalid YAML: "
                               : out.error().stage == yaml::JsonFault::Stage::Convert ? "JSON conversion failed: "
                                                                                      : "YAML reader unavailable: ";
            return std::unexpected(AppError::transform(what + out.error().message));
        }
        return TransformResult::ok_text(std::move(*out));
    }
};

class JsonToToml final : public DescribedTransform {
public:
    using DescribedTransform::DescribedTransform;

    // Reading and writing fail separately: text that is valid JSON can still be refused by the
    // TOML writer, and the prefix tells the two apart.
    Result<TransformResult> execute(const ClipboardContent& content) const override {
        auto document = read_json_text(content);
        if (!document) return std::unexpected(document.error());
        auto out = toml::write(*document);
        if (!out) return std::unexpected(AppError::transform("TOML conversion failed: " + out.error()));
        return TransformResult::ok_text(std::move(*out));
    }
};

}  // namespace

std::unique_ptr<TransformHandler> make_json_to_yaml(TransformInfo info) {
    return std::make_unique<JsonToYaml>(std::move(info));
}

std::unique_ptr<TransformHandler> make_yaml_to_json(TransformInfo info) {
    return std::make_unique<YamlToJson>(std::move(info));
}

std::unique_ptr<TransformHandler> make_json_to_toml(TransformInfo info) {
    return std::make_unique<JsonToToml>(std::move(info));
}

}  // namespace varnel::transforms::builtin
