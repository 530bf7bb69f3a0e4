// varnel-contract: writes what commands.json decides.
//   --cpp <dir>         the dispatcher table and the record writers, for the build
//   --check-page <dir>  fails when the page's types.ts or contract.ts differ from the schema
//   --write-page <dir>  rewrites them
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "schema.h"

namespace fs = std::filesystem;
using namespace varnel::contract;

namespace {

constexpr std::string_view kNotice = "// Generated from src/contract/commands.json by varnel-contract: do not edit.\n";

std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool write_file(const fs::path& path, const std::string& text) {
    if (read_file(path) == text) return true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

bool is_identifier(std::string_view text) {
    if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return false;
    for (char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

std::string ts_key(std::string_view key) { return is_identifier(key) ? std::string(key) : "'" + std::string(key) + "'"; }

// --- The program's side ---

std::string dispatcher_table(const Schema& schema) {
    std::string out(kNotice);
    for (const auto& command : schema.commands) {
        if (!command.dispatched) continue;
        out += "{\"" + command.name + "\", " + (command.sync ? "true" : "false") + ", b::" + command.name + "},\n";
    }
    return out;
}

std::string record_writers(const Schema& schema) {
    std::string out(kNotice);
    for (const auto& record : schema.records) {
        if (record.cpp_type.empty()) continue;
        out += "\nnlohmann::ordered_json to_json(const ::" + record.cpp_type + "& value) {\n";
        out += "    nlohmann::ordered_json object = nlohmann::ordered_json::object();\n";
        for (const auto& field : schema.all_fields(record)) {
            out += "    object[\"" + field.key + "\"] = field_json(value." + field.key + ");\n";
        }
        out += "    return object;\n}\n";
    }
    return out;
}

// --- The page's side ---

std::string types_ts(const Schema& schema) {
    std::string out(kNotice);
    out += "// The program's records as the page receives them: decoded JSON, snake_case keys.\n";
    for (const auto& record : schema.records) {
        out += "\nexport interface " + record.name + (record.extends.empty() ? "" : " extends " + record.extends) + " {\n";
        for (const auto& field : record.fields) {
            out += "  " + field.key + (field.may_be_absent ? "?: " : ": ") + field.text + ";\n";
        }
        out += "}\n";
    }
    for (const auto& alias : schema.aliases) out += "\nexport type " + alias.name + " = " + alias.text + ";\n";
    return out;
}

std::string shape_ts(const Schema& schema, const Type& type) {
    using K = Type::Kind;
    switch (type.kind) {
        case K::Boolean: return "'boolean'";
        case K::Text: return "'string'";
        case K::Number: return "'number'";
        case K::Null: return "'null'";
        case K::Unknown: return "'unknown'";
        case K::Literal: return "{ literal: '" + type.name + "' }";
        case K::List: return "{ list: " + shape_ts(schema, type.parts[0]) + " }";
        case K::Map: return "{ map: " + shape_ts(schema, type.parts[0]) + " }";
        case K::Named:
            if (const Alias* alias = schema.alias(type.name)) return shape_ts(schema, alias->type);
            return "{ record: '" + type.name + "' }";
        case K::OneOf: {
            std::string out = "{ oneOf: [";
            for (std::size_t i = 0; i < type.parts.size(); ++i) out += (i ? ", " : "") + shape_ts(schema, type.parts[i]);
            return out + "] }";
        }
    }
    return "'unknown'";
}

void names_in(const Type& type, std::set<std::string>& names) {
    if (type.kind == Type::Kind::Named) names.insert(type.name);
    for (const auto& part : type.parts) names_in(part, names);
}

std::string contract_ts(const Schema& schema) {
    std::set<std::string> used;
    for (const auto& command : schema.commands) {
        names_in(command.answer, used);
        for (const auto& arg : command.args) names_in(arg.type, used);
    }
    std::string out(kNotice);
    out += "// Every command the page may call: its arguments, its answer, and the answer's shape that\n"
           "// the bridge checks (answers.ts) before a view sees it.\n";
    out += "import type { Shape } from './answers';\nimport type {\n";
    for (const auto& name : used) out += "  " + name + ",\n";
    out += "} from './types';\n\n";

    out += "export interface Commands {\n";
    for (const auto& command : schema.commands) {
        std::string args = "Record<string, never>";
        if (!command.args.empty()) {
            args = "{ ";
            for (std::size_t i = 0; i < command.args.size(); ++i) {
                const auto& arg = command.args[i];
                args += (i ? "; " : "") + ts_key(arg.key) + (arg.may_be_absent ? "?: " : ": ") + arg.text;
            }
            args += " }";
        }
        out += "  " + ts_key(command.name) + ": { args: " + args + "; answer: " + command.answer_text + " };\n";
    }
    out += "}\n\n";

    out += "export const answerShapes: { readonly [K in keyof Commands]: Shape } = {\n";
    for (const auto& command : schema.commands) {
        out += "  " + ts_key(command.name) + ": " + shape_ts(schema, command.answer) + ",\n";
    }
    out += "};\n\n";

    out += "/** Each record's fields in the program's order: key, shape, whether it may be absent. */\n";
    out += "export const recordShapes: Readonly<Record<string, readonly (readonly [string, Shape, boolean])[]>> = {\n";
    for (const auto& record : schema.records) {
        out += "  " + record.name + ": [\n";
        for (const auto& field : schema.all_fields(record)) {
            out += "    ['" + field.key + "', " + shape_ts(schema, field.type) + ", " +
                   (field.may_be_absent ? "true" : "false") + "],\n";
        }
        out += "  ],\n";
    }
    out += "};\n";
    return out;
}

int usage() {
    std::cerr << "usage: varnel-contract <commands.json> (--cpp <dir> | --check-page <dir> | --write-page <dir>)...\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc % 2 != 0) return usage();
    auto text = read_file(argv[1]);
    if (!text) {
        std::cerr << "varnel-contract: cannot read " << argv[1] << "\n";
        return 1;
    }
    auto document = nlohmann::json::parse(*text, nullptr, false);
    auto schema = document.is_discarded() ? std::unexpected(std::string("not JSON")) : read_schema(document);
    if (!schema) {
        std::cerr << "varnel-contract: " << argv[1] << ": " << schema.error() << "\n";
        return 1;
    }
    // The page is checked first: a failed check leaves no table behind, so the next
    // build checks again.
    int status = 0;
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string_view mode = argv[i];
        fs::path dir = argv[i + 1];
        if (mode != "--cpp" && mode != "--check-page" && mode != "--write-page") return usage();
        if (mode == "--cpp") continue;
        for (const auto& [name, wanted] : {std::pair{"types.ts", types_ts(*schema)},
                                           std::pair{"contract.ts", contract_ts(*schema)}}) {
            if (mode == "--write-page") {
                if (!write_file(dir / name, wanted)) {
                    std::cerr << "varnel-contract: cannot write " << (dir / name).string() << "\n";
                    status = 1;
                }
            } else if (read_file(dir / name) != wanted) {
                std::cerr << "varnel-contract: " << (dir / name).string()
                          << " differs from what the contract gives; after changing the contract run\n"
                             "  varnel-contract src/contract/commands.json --write-page ui/src\n";
                status = 1;
            }
        }
    }
    if (status != 0) return status;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::string_view(argv[i]) != "--cpp") continue;
        fs::path dir = argv[i + 1];
        std::error_code ignored;
        fs::create_directories(dir, ignored);
        // Written every time, so the build sees them newer than the schema.
        std::ofstream table(dir / "dispatcher_table.inc", std::ios::binary | std::ios::trunc);
        table << dispatcher_table(*schema);
        std::ofstream writers(dir / "record_writers.inc", std::ios::binary | std::ios::trunc);
        writers << record_writers(*schema);
        if (!table.flush() || !writers.flush()) {
            std::cerr << "varnel-contract: cannot write into " << dir.string() << "\n";
            status = 1;
        }
    }
    return status;
}
