/*
 * Turns the contract's JSON into a Schema and tests JSON values against its types. parse_type
 * splits a type text at its outer `|` and hands each piece to parse_one, which calls parse_type
 * again for whatever is nested, giving a tree of Type. read_schema first reads all records,
 * aliases and commands and then resolves the names in them, so an entry may refer to one listed
 * later. misfit walks a type tree and a value side by side and relies on that name check having
 * passed. Problems travel as texts: in std::unexpected while reading, as a plain string that is
 * empty on success while checking.
 */
#include "schema.h"

#include <algorithm>

namespace varnel::contract {

namespace {

// Strips spaces only; a tab or line break stays and makes the text unreadable as a type. The
// result is a view into the caller's text.
std::string_view trim(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Splits at the `|` outside brackets.
std::vector<std::string_view> alternatives(std::string_view text) {
    std::vector<std::string_view> parts;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '(' || c == '<') ++depth;
        if (c == ')' || c == '>') --depth;
        // In `Record<string, A | B> | null` the first `|` stands at depth 1 and is passed over,
        // the second at depth 0 splits, giving `Record<string, A | B>` and `null`.
        if (c == '|' && depth == 0) {
            parts.push_back(trim(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    // Pushed even when empty, so there is at least one part for parse_type to take, and `A |`
    // yields an empty second part that parse_one rejects.
    parts.push_back(trim(text.substr(start)));
    return parts;
}

// Judges the spelling only. Whether a record or alias of that name exists is left to check_names,
// once everything has been read.
bool is_name(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// Expects one trimmed alternative, with no `|` outside brackets. In `(string | null)[]` the suffix
// comes off first, then the parentheses, and parse_type splits the rest: a List whose one part is
// a OneOf.
std::expected<Type, std::string> parse_one(std::string_view text) {
    using K = Type::Kind;
    if (text.ends_with("[]")) {
        auto element = parse_type(text.substr(0, text.size() - 2));
        if (!element) return element;
        return Type{K::List, {}, {std::move(*element)}};
    }
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')') return parse_type(text.substr(1, text.size() - 2));
    // Matched to the letter, with the single space after the comma. In `Record<string, number>`
    // the prefix takes 15 of 22 characters and the closing `>` one, which leaves the 6 of
    // `number`.
    constexpr std::string_view kMap = "Record<string, ";
    if (text.starts_with(kMap) && text.ends_with(">")) {
        auto element = parse_type(text.substr(kMap.size(), text.size() - kMap.size() - 1));
        if (!element) return element;
        return Type{K::Map, {}, {std::move(*element)}};
    }
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
        return Type{K::Literal, std::string(text.substr(1, text.size() - 2)), {}};
    }
    if (text == "boolean") return Type{K::Boolean, {}, {}};
    if (text == "string") return Type{K::Text, {}, {}};
    if (text == "number") return Type{K::Number, {}, {}};
    if (text == "null") return Type{K::Null, {}, {}};
    if (text == "unknown") return Type{K::Unknown, {}, {}};
    // Must follow the keyword tests: is_name accepts `string` too, which would then become a Named
    // type that check_names looks up as a record or alias.
    if (is_name(text)) return Type{K::Named, std::string(text), {}};
    return std::unexpected("cannot read the type `" + std::string(text) + "`");
}

// Serves both record fields and command arguments. They come as a list of pairs because their
// order counts, and nlohmann::json sorts the keys of an object.
std::expected<std::vector<Field>, std::string> read_fields(const nlohmann::json& list, std::string_view owner) {
    std::vector<Field> fields;
    if (!list.is_array()) return std::unexpected(std::string(owner) + ": the fields are not a list");
    for (const auto& pair : list) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
            return std::unexpected(std::string(owner) + ": a field is not [key, type]");
        }
        Field field;
        field.key = pair[0].get<std::string>();
        // `note?` becomes the key `note` that may be left out. This differs from `T | null`, where
        // the key has to be there but its value may be null.
        if (field.key.ends_with('?')) {
            field.key.pop_back();
            field.may_be_absent = true;
        }
        field.text = pair[1].get<std::string>();
        auto type = parse_type(field.text);
        if (!type) return std::unexpected(std::string(owner) + "." + field.key + ": " + type.error());
        field.type = std::move(*type);
        fields.push_back(std::move(field));
    }
    return fields;
}

// Descends into the parts of a type but not into the definition a name stands for, so a record
// that mentions itself does not make this loop.
std::string check_names(const Schema& schema, const Type& type, std::string_view owner) {
    if (type.kind == Type::Kind::Named && !schema.record(type.name) && !schema.alias(type.name)) {
        return std::string(owner) + ": no record or alias " + type.name;
    }
    for (const auto& part : type.parts) {
        if (auto problem = check_names(schema, part, owner); !problem.empty()) return problem;
    }
    return {};
}

std::string type_name(const Type& type) {
    using K = Type::Kind;
    switch (type.kind) {
        case K::Boolean: return "a boolean";
        case K::Text: return "a string";
        case K::Number: return "a number";
        case K::Null: return "null";
        case K::Unknown: return "any value";
        case K::Literal: return "'" + type.name + "'";
        case K::List: return "a list";
        case K::Map: return "an object";
        case K::Named: return type.name;
        case K::OneOf: {
            std::string text;
            // `string | null` reads as "a string or null".
            for (const auto& part : type.parts) text += (text.empty() ? "" : " or ") + type_name(part);
            return text;
        }
    }
    return "?";
}

// Goes depth first and stops at the first problem. `path` grows on the way down, as in
// `items[2].name`, and is empty at the top, where messages say `answer` instead.
std::string misfit_at(const Schema& schema, const Type& type, const nlohmann::ordered_json& value, bool exact,
                      const std::string& path) {
    using K = Type::Kind;
    auto wrong = [&] { return "`" + (path.empty() ? std::string("answer") : path) + "`: expected " + type_name(type); };
    switch (type.kind) {
        case K::Boolean: return value.is_boolean() ? "" : wrong();
        case K::Text: return value.is_string() ? "" : wrong();
        case K::Number: return value.is_number() ? "" : wrong();
        case K::Null: return value.is_null() ? "" : wrong();
        case K::Unknown: return "";
        // get_ref throws on a value that is not a string, so is_string has to be asked first.
        case K::Literal: return value.is_string() && value.get_ref<const std::string&>() == type.name ? "" : wrong();
        case K::List: {
            if (!value.is_array()) return wrong();
            for (std::size_t i = 0; i < value.size(); ++i) {
                auto problem = misfit_at(schema, type.parts[0], value[i], exact, path + "[" + std::to_string(i) + "]");
                if (!problem.empty()) return problem;
            }
            return "";
        }
        case K::Map: {
            if (!value.is_object()) return wrong();
            for (const auto& [key, member] : value.items()) {
                // Map keys are data, not names of the contract: not shown.
                auto problem = misfit_at(schema, type.parts[0], member, exact, path + "[…]");
                if (!problem.empty()) return problem;
            }
            return "";
        }
        case K::OneOf: {
            // An alternative's own problem is dropped. A record lacking a field, tested against
            // `Item | null`, is reported as "expected Item or null" at this path, not as the
            // missing field.
            for (const auto& part : type.parts) {
                if (misfit_at(schema, part, value, exact, path).empty()) return "";
            }
            return wrong();
        }
        case K::Named: {
            // An alias is looked up first and replaced by its type at the same path, so messages
            // describe what it stands for and not its name.
            if (const Alias* alias = schema.alias(type.name)) return misfit_at(schema, alias->type, value, exact, path);
            // Used without a null test: check_names has shown that each name in the schema is an
            // alias or a record. `type` must therefore come from this same schema.
            const Record* record = schema.record(type.name);
            if (!value.is_object()) return wrong();
            auto fields = schema.all_fields(*record);
            std::size_t next = 0;  // keys of the record found so far
            auto position = value.begin();  // in exact mode, where the next field must stand
            for (const auto& field : fields) {
                std::string where = path.empty() ? field.key : path + "." + field.key;
                auto found = value.find(field.key);
                if (found == value.end()) {
                    // `position` stays where it is for an absent field. With fields a, b?, c and
                    // the value {a, c}, it points at c after a, and c still matches.
                    if (field.may_be_absent) continue;
                    return "`" + where + "`: missing";
                }
                if (exact) {
                    // With fields a, c the value {c, a} fails here at a, since position still
                    // points at c. A foreign key before or between the fields ends here as well.
                    if (position == value.end() || position.key() != field.key) return "`" + where + "`: out of order";
                    ++position;
                }
                ++next;
                auto problem = misfit_at(schema, field.type, *found, exact, where);
                if (!problem.empty()) return problem;
            }
            // Catches foreign keys after the last field: {a, c, x} passes the loop with next at 2
            // while the value's size is 3.
            if (exact && next != value.size()) {
                return "`" + (path.empty() ? std::string("answer") : path) + "`: keys that " + record->name + " has not";
            }
            return "";
        }
    }
    return wrong();
}

}  // namespace

std::expected<Type, std::string> parse_type(std::string_view text) {
    text = trim(text);
    if (text.empty()) return std::unexpected(std::string("an empty type"));
    auto parts = alternatives(text);
    // A lone alternative is returned as it is, so a OneOf made here has at least two parts.
    if (parts.size() == 1) return parse_one(parts[0]);
    Type one_of{Type::Kind::OneOf, {}, {}};
    for (auto part : parts) {
        auto type = parse_one(part);
        if (!type) return type;
        one_of.parts.push_back(std::move(*type));
    }
    return one_of;
}

// The first match wins. The pointer leads into `records` and is good only until that vector
// changes.
const Record* Schema::record(std::string_view name) const {
    for (const auto& record : records) {
        if (record.name == name) return &record;
    }
    return nullptr;
}

const Alias* Schema::alias(std::string_view name) const {
    for (const auto& alias : aliases) {
        if (alias.name == name) return &alias;
    }
    return nullptr;
}

std::vector<Field> Schema::all_fields(const Record& of) const {
    std::vector<Field> fields;
    // Recursion puts the farthest base first: if C extends B and B extends A, the order is A's
    // fields, B's, C's. The chain has to end at a record without `extends`. The exact check and
    // the generated writers both follow this order.
    if (const Record* base = of.extends.empty() ? nullptr : record(of.extends)) fields = all_fields(*base);
    fields.insert(fields.end(), of.fields.begin(), of.fields.end());
    return fields;
}

std::expected<Schema, std::string> read_schema(const nlohmann::json& document) {
    Schema schema;
    try {
        for (const auto& entry : document.at("records")) {
            Record record;
            record.name = entry.at("name").get<std::string>();
            // Optional keys are read with value() and a default. Required ones use at(), which
            // throws when the key is missing and so ends in the catch below.
            record.extends = entry.value("extends", "");
            record.cpp_type = entry.value("cpp", "");
            auto fields = read_fields(entry.at("fields"), record.name);
            if (!fields) return std::unexpected(fields.error());
            record.fields = std::move(*fields);
            schema.records.push_back(std::move(record));
        }
        for (const auto& entry : document.at("aliases")) {
            Alias alias{entry.at(0).get<std::string>(), entry.at(1).get<std::string>(), {}};
            auto type = parse_type(alias.text);
            if (!type) return std::unexpected(alias.name + ": " + type.error());
            alias.type = std::move(*type);
            schema.aliases.push_back(std::move(alias));
        }
        // Both lists have to be present and go into one vector. Only `dispatched` keeps them
        // apart: the dispatcher table leaves out the desktop ones, while the page's contract
        // includes them.
        for (const char* list : {"commands", "desktop_commands"}) {
            for (const auto& entry : document.at(list)) {
                Command command;
                command.name = entry.at("name").get<std::string>();
                command.sync = entry.value("sync", false);
                // The string_view makes this a comparison of text; two `const char*` would be
                // compared by address.
                command.dispatched = std::string_view(list) == "commands";
                auto args = read_fields(entry.value("args", nlohmann::json::array()), command.name);
                if (!args) return std::unexpected(args.error());
                command.args = std::move(*args);
                command.answer_text = entry.at("answer").get<std::string>();
                auto answer = parse_type(command.answer_text);
                if (!answer) return std::unexpected(command.name + ": " + answer.error());
                command.answer = std::move(*answer);
                schema.commands.push_back(std::move(command));
            }
        }
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected(std::string("not a contract: ") + error.what());
    }
    // Checks wait until all three vectors are full. Only a record's own fields are looked at, as
    // those of its base are checked when the loop reaches the base.
    for (const auto& record : schema.records) {
        if (!record.extends.empty() && !schema.record(record.extends)) {
            return std::unexpected(record.name + ": extends an unknown record");
        }
        for (const auto& field : record.fields) {
            if (auto problem = check_names(schema, field.type, record.name); !problem.empty()) return std::unexpected(problem);
        }
    }
    for (const auto& alias : schema.aliases) {
        if (auto problem = check_names(schema, alias.type, alias.name); !problem.empty()) return std::unexpected(problem);
    }
    for (const auto& command : schema.commands) {
        for (const auto& arg : command.args) {
            if (auto problem = check_names(schema, arg.type, command.name); !problem.empty()) return std::unexpected(problem);
        }
        if (auto problem = check_names(schema, command.answer, command.name); !problem.empty()) {
            return std::unexpected(problem);
        }
    }
    return schema;
}

std::string misfit(const Schema& schema, const Type& type, const nlohmann::ordered_json& value, bool exact) {
    return misfit_at(schema, type, value, exact, "");
}

}  // namespace varnel::contract
