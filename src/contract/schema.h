#pragma once
// The page–program contract as read from commands.json: the records the commands
// answer, the commands with their arguments and answers. Types are written as in
// TypeScript (`string | null`, `T[]`, `Record<string, T>`, `'literal'`, a record
// or alias name); the generator turns the file into the dispatcher table, the
// record writers and the page's types and answer checks.
#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace varnel::contract {

struct Type {
    enum class Kind { Boolean, Text, Number, Null, Unknown, Literal, List, Map, Named, OneOf };
    Kind kind = Kind::Unknown;
    std::string name;         // the literal's text, or the record's or alias's name
    std::vector<Type> parts;  // the element (List, Map) or the alternatives (OneOf)
};

struct Field {
    std::string key;
    bool may_be_absent = false;
    std::string text;  // the type as written
    Type type;
};

struct Record {
    std::string name;
    std::string extends;   // a record whose fields come first, or empty
    std::string cpp_type;  // when set, the program's writer for it is generated
    std::vector<Field> fields;  // its own, after those of `extends`
};

struct Alias {
    std::string name;
    std::string text;
    Type type;
};

struct Command {
    std::string name;
    bool sync = false;        // answered on the calling thread
    bool dispatched = true;   // false for the desktop half's commands
    std::vector<Field> args;  // in the order the body reads them
    std::string answer_text;
    Type answer;
};

struct Schema {
    std::vector<Record> records;
    std::vector<Alias> aliases;
    std::vector<Command> commands;

    const Record* record(std::string_view name) const;
    const Alias* alias(std::string_view name) const;
    // Every field of the record, those of the records it extends first.
    std::vector<Field> all_fields(const Record& record) const;
};

std::expected<Type, std::string> parse_type(std::string_view text);
// Checks names and shapes; the first problem as a text.
std::expected<Schema, std::string> read_schema(const nlohmann::json& document);

// The first place where `value` does not fit `type`, as "`path`: expected ...";
// empty when it fits. With `exact`, a record has no keys besides its fields and
// they come in their order. Never quotes a value.
std::string misfit(const Schema& schema, const Type& type, const nlohmann::ordered_json& value, bool exact);

}  // namespace varnel::contract
