/*
 * Reads JSON and TOML texts into records and checks both the values and the exact error texts. A
 * text first becomes a SourceValue through read_json or read_toml; read_record then walks a table
 * of Field entries, each tying a key to a struct member, and fills the members in place. A failure
 * at either stage comes back as an error with a message, a path and a position, which
 * json_error_text or toml_error_text turns into the final wording. The record types and their two
 * read functions below serve most of the tests, and the last test builds a SourceValue from a JSON
 * tree instead.
 */
#include <gtest/gtest.h>

#include <string>

#include "formats/json_reader.h"
#include "formats/record_reader.h"
#include "formats/toml_reader.h"

using namespace varnel::formats;
using namespace varnel::formats::records;

namespace {

enum class Mode { Fast, Slow };

// Can be read from an object or from an array such as ["b", true, "hi"], whose elements follow the
// order of the field table in read_item.
struct Item {
    std::string id;
    bool soon = false;
    std::optional<std::string> note;
};

// Has one member for each kind of field reader that Item does not use. The initial values are what
// a document gets when it leaves an optional key out.
struct Doc {
    std::uint32_t version = 1;
    std::string name;
    std::vector<std::string> tags;
    std::vector<Item> items;
    Mode mode = Mode::Fast;
    nlohmann::json extra;
    std::unordered_map<std::string, Item> by_key;
};

Read<Item> read_item(const SourceValue& v) {
    Item item;
    // The entries write straight into item, so item has to be declared first and outlive the
    // table. Their order is also the array form's order: moving a line changes which element goes
    // to which member.
    const Field fields[] = {
        {"id", Need::Required, text(item.id)},
        {"soon", Need::Optional, boolean(item.soon)},
        {"note", Need::Optional, optional_text(item.note)},
    };
    // The name given here turns up in messages, as in "expected struct Item with 3 elements",
    // where 3 is the number of fields. On failure a partly filled item is dropped and only the
    // error goes on.
    if (auto ok = read_record(v, {"Item", Forms::ObjectOrArray}, fields); !ok) return std::unexpected(ok.error());
    return item;
}

Read<Doc> read_doc(const SourceValue& v) {
    Doc doc;
    // Lists and maps of records take read_item as the reader of their elements, which is how an
    // error deep inside gets the path of each level it passes.
    const Field fields[] = {
        {"version", Need::Optional, unsigned32(doc.version)},
        {"name", Need::Required, text(doc.name)},
        {"tags", Need::Optional, text_list(doc.tags)},
        {"items", Need::Optional, list_of<Item>(doc.items, read_item)},
        {"mode", Need::Optional, name_of<Mode>(doc.mode, {{"fast", Mode::Fast}, {"slow", Mode::Slow}})},
        {"extra", Need::Optional, any_value(doc.extra)},
        {"by_key", Need::Optional, map_of<Item>(doc.by_key, read_item)},
    };
    // Only the object form is allowed here, so ["n"] is refused by its type before any element is
    // looked at.
    if (auto ok = read_record(v, {"Doc", Forms::Object}, fields); !ok) return std::unexpected(ok.error());
    return doc;
}

// The JSON reader's text of a failed read, or "ok".
std::string json_outcome(const std::string& text) {
    // Both stages may fail, the parse and the filling of the record, and both give the same kind
    // of error, so one formatter serves them.
    auto value = read_json(text);
    if (!value) return json_error_text(value.error());
    auto doc = read_doc(*value);
    return doc ? "ok" : json_error_text(doc.error());
}

}  // namespace

TEST(RecordReader, ReadsFieldsAndKeepsDefaults) {
    // Unknown keys are skipped, even repeated ones such as "skip", while a repeated known key is
    // an error in the cases further down. The three items cover an object with a null note, a full
    // array, and an array that stops after the required id.
    auto doc = read_doc(*read_json(R"({"name": "n", "skip": {"x": [1, 2]}, "skip": 3,
        "items": [{"id": "a", "note": null}, ["b", true, "hi"], ["c"]],
        "mode": "slow", "extra": {"z": [1.5, null]},
        "by_key": {"k": {"id": "1"}, "k": {"id": "2"}}})"));
    ASSERT_TRUE(doc) << json_error_text(doc.error());
    EXPECT_EQ(doc->version, 1u);
    EXPECT_EQ(doc->name, "n");
    EXPECT_TRUE(doc->tags.empty());
    ASSERT_EQ(doc->items.size(), 3u);
    EXPECT_EQ(doc->items[0].id, "a");
    EXPECT_FALSE(doc->items[0].note);
    EXPECT_FALSE(doc->items[0].soon);
    EXPECT_TRUE(doc->items[1].soon);
    EXPECT_EQ(doc->items[1].note, "hi");
    EXPECT_EQ(doc->items[2].id, "c");
    EXPECT_EQ(doc->mode, Mode::Slow);
    EXPECT_EQ(doc->extra.dump(), R"({"z":[1.5,null]})");
    ASSERT_EQ(doc->by_key.size(), 1u);
    EXPECT_EQ(doc->by_key.at("k").id, "2");  // a repeated map key keeps the later entry
}

TEST(RecordReader, RefusesWithTheReadersTexts) {
    struct Case {
        std::string text;
        std::string error;
    };
    // The position depends on the fault: a duplicate points at the second key (column 15), a value
    // of the wrong kind at its first character, and a missing field or wrong length at the closing
    // bracket, where the lack becomes certain. A number too large or negative is an invalid value,
    // while 1.0 is an invalid type although it is whole.
    const Case cases[] = {
        {R"({"name": "a", "name": "b"})", "duplicate field `name` at line 1 column 15"},
        {"{\"tags\": []\n}", "missing field `name` at line 2 column 1"},
        {R"({"name": 5})", "invalid type: integer 5, expected a string at line 1 column 10"},
        {R"({"name": null})", "invalid type: null, expected a string at line 1 column 10"},
        {R"({"name": "n", "tags": "a"})", "invalid type: string \"a\", expected a list at line 1 column 23"},
        {R"({"name": "n", "tags": ["a", 1]})", "invalid type: integer 1, expected a string at line 1 column 29"},
        {R"({"name": "n", "version": 4294967296})",
         "invalid value: integer 4294967296, expected an unsigned 32-bit integer at line 1 column 26"},
        {R"({"name": "n", "version": -1})",
         "invalid value: integer -1, expected an unsigned 32-bit integer at line 1 column 26"},
        {R"({"name": "n", "version": 1.0})",
         "invalid type: floating-point number 1.0, expected an unsigned 32-bit integer at line 1 column 26"},
        {R"({"name": "n", "version": 1.5})",
         "invalid type: floating-point number 1.5, expected an unsigned 32-bit integer at line 1 column 26"},
        {R"({"name": "n", "version": "1"})",
         "invalid type: string \"1\", expected an unsigned 32-bit integer at line 1 column 26"},
        {R"({"name": "n", "version": 18446744073709551615})",
         "invalid value: integer 18446744073709551615, expected an unsigned 32-bit integer at line 1 column 26"},
        {R"({"name": "n", "mode": "Fast"})",
         "unknown variant `Fast`, expected one of `fast`, `slow` at line 1 column 23"},
        {R"(["n"])", "invalid type: array, expected struct Doc at line 1 column 1"},
        {R"({"name": "n", "items": [{"id": "a"}, {"soon": true}]})", "missing field `id` at line 1 column 51"},
        {R"({"name": "n", "items": [[]]})", "invalid length 0, expected struct Item with 3 elements at line 1 column 26"},
        {R"({"name": "n", "items": [["a", true, null, 4]]})",
         "invalid length 4, expected struct Item with 3 elements at line 1 column 44"},
        {R"({"name": "n", "items": [5]})", "invalid type: integer 5, expected struct Item at line 1 column 25"},
        {R"({"name": "n", "by_key": []})", "invalid type: array, expected a map at line 1 column 25"},
    };
    for (const auto& c : cases) EXPECT_EQ(json_outcome(c.text), c.error) << c.text;
    // The largest 32-bit value passes; one more is refused in the cases above.
    EXPECT_EQ(json_outcome(R"({"name": "n", "version": 4294967295})"), "ok");
}

TEST(RecordReader, ErrorsCarryThePathToTheValue) {
    // The second array element lands in the boolean "soon", so "yes" fails. The path names it by
    // its index, [1], as the text has no field name there, and puts the key "a b" in quotes
    // because of its space.
    auto doc = read_doc(*read_json(R"({"name": "n", "by_key": {"a b": ["x", "yes"]}, "items": []})"));
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().path, "by_key.\"a b\"[1]");
    doc = read_doc(*read_json(R"({"name": "n", "items": [{"id": "a"}, {"id": "b", "note": 1}]})"));
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().path, "items[1].note");
}

TEST(RecordReader, ReadsTomlDocuments) {
    // The date-time has no JSON kind of its own and arrives in "extra" as a string, with the list
    // sorted ahead of it.
    const std::string text =
        "name = \"n\"\n"
        "extra = { when = 1979-05-27T07:32:00Z, list = [1, 2.5, true] }\n"
        "[[items]]\n"
        "id = \"a\"\n"
        "[[items]]\n"
        "id = \"b\"\n"
        "soon = true\n";
    auto value = read_toml(text);
    ASSERT_TRUE(value) << toml_error_text(value.error(), text);
    auto doc = read_doc(*value);
    ASSERT_TRUE(doc) << toml_error_text(doc.error(), text);
    ASSERT_EQ(doc->items.size(), 2u);
    EXPECT_TRUE(doc->items[1].soon);
    EXPECT_EQ(doc->extra.dump(), R"({"list":[1,2.5,true],"when":"1979-05-27T07:32:00Z"})");
}

TEST(RecordReader, TomlErrorsShowKeyPathPositionAndLine) {
    // The text is kept in a variable because toml_error_text needs it again to print the faulty
    // line. The caret stands under column 6, where the date begins.
    std::string text = "name = \"n\"\n[[items]]\nid = 1979-05-27\n";
    auto doc = read_doc(*read_toml(text));
    ASSERT_FALSE(doc);
    EXPECT_EQ(toml_error_text(doc.error(), text),
              "invalid type: date-time 1979-05-27, expected a string, for key `items[0].id` at line 3 column 6\n"
              "  |\n"
              "3 | id = 1979-05-27\n"
              "  |      ^");

    // For a repeated key the fault comes from read_toml itself, before any record is read, and
    // column 8 is the start of the second value, not of its key.
    text = "name = \"a\"\nname = \"b\"\n";
    auto parsed = read_toml(text);
    ASSERT_FALSE(parsed);
    std::string message = toml_error_text(parsed.error(), text);
    EXPECT_NE(message.find("at line 2 column 8\n"), std::string::npos) << message;
    EXPECT_NE(message.find("2 | name = \"b\""), std::string::npos) << message;

    text = "version = 1.0\nname = \"n\"\n";
    doc = read_doc(*read_toml(text));
    ASSERT_FALSE(doc);
    // The message alone holds neither path nor position; those are added when the text is
    // formatted.
    EXPECT_EQ(doc.error().message, "invalid type: floating-point number 1.0, expected an unsigned 32-bit integer");
}

// Non-ASCII characters where the parser looks for white space (a bare key): the
// parser's own test for them is undefined for most characters below U+0500 when
// its header form is compiled into our code, which the sanitizers stop.
TEST(RecordReader, TomlNonAsciiBareKeysAreRefused) {
    for (std::string text : {"versiona\xce\xa2 = 1\n", "\xc3\xa9 = 1\n", "k\xc2\xa1 = \"v\"\n"}) {
        auto value = read_toml(text);
        ASSERT_FALSE(value);
        EXPECT_FALSE(value.error().message.empty());
    }
}

TEST(RecordReader, TomlNestingIsLimited) {
    std::string deep = "a = " + std::string(200, '[') + std::string(200, ']') + "\n";
    EXPECT_FALSE(read_toml(deep));
    std::string header = "[" + std::string("t") + "]\n";
    // The header ends in "]\n", so size() - 2 is the place of the bracket and each round adds one
    // more table name before it.
    for (int i = 0; i < 200; ++i) header.insert(header.size() - 2, ".t");
    auto value = read_toml(header);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().message, "nesting of 128 levels or more");

    // Nesting bombs are refused before the TOML library can recurse through them.
    std::string dotted = "a";
    for (int i = 0; i < 100'000; ++i) dotted += ".a";
    EXPECT_FALSE(read_toml(dotted + " = 1\n"));
    EXPECT_FALSE(read_toml("[" + dotted + "]\n"));
    EXPECT_FALSE(read_toml("a = " + std::string(100'000, '[') + std::string(100'000, ']') + "\n"));
    std::string inline_tables = "a = ";
    for (int i = 0; i < 100'000; ++i) inline_tables += "{b=";
    inline_tables += "1" + std::string(100'000, '}') + "\n";
    EXPECT_FALSE(read_toml(inline_tables));
    // Dotted keys chained over the lines of arrays and inline tables count
    // together, and a table header's depth counts for the keys below it.
    std::string key = "a";
    for (int i = 0; i < 400; ++i) key += ".a";
    std::string chained = "x = [\n";
    for (int i = 0; i < 3; ++i) chained += "{" + key + " = [\n";
    auto refused = read_toml(chained + "]}]}]}\n]\n");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "keys and values nested more than 1000 levels deep");
    EXPECT_EQ(refused.error().position.line, 4u);
    // The header has 802 parts and the key 401: each is below the limit, and only their sum passes
    // it.
    EXPECT_FALSE(read_toml("[" + key + "." + key + "]\n" + key + " = 1\n"));
    // Many shallow dotted keys are no nesting at all.
    std::string shallow = "[t]\n";
    // The 2000 lines hold far more than 1000 dots in all, so this passes only if the count starts
    // afresh with each entry.
    for (int i = 0; i < 2000; ++i) shallow += "k" + std::to_string(i) + ".a.b = [{c.d = 1}, {e.f = 2}]\n";
    EXPECT_TRUE(read_toml(shallow));
    // Dots inside strings and comments do not count.
    std::string many_dots(5000, '.');
    EXPECT_TRUE(read_toml("a = \"" + many_dots + "\" # " + many_dots + "\nb = '''\n" + many_dots + "\n'''\n"));
}

TEST(RecordReader, FieldsRequiredOnlyInTheArrayForm) {
    struct Pair {
        bool on = false;
        std::optional<std::string> label;
    };
    auto read_pair = [](const SourceValue& v) -> std::string {
        Pair p;
        const Field fields[] = {
            {"on", Need::Optional, boolean(p.on)},
            {"label", Need::RequiredInArray, optional_text(p.label)},
        };
        auto ok = read_record(v, {"Pair", Forms::ObjectOrArray}, fields);
        if (!ok) return json_error_text(ok.error());
        return std::string(p.on ? "on" : "off") + "/" + p.label.value_or("none");
    };
    EXPECT_EQ(read_pair(*read_json(R"({"on": true})")), "on/none");  // may be left out of an object
    EXPECT_EQ(read_pair(*read_json(R"([true, "x"])")), "on/x");
    EXPECT_EQ(read_pair(*read_json(R"([true])")),
              "invalid length 1, expected struct Pair with 2 elements at line 1 column 6");
}

TEST(RecordReader, OrderedMapsKeepTheLaterEntry) {
    std::map<std::string, std::string, std::less<>> out;
    // A field reader is an ordinary callable on a SourceValue and can be used without a record
    // around it; here it fills an ordered map.
    auto read = map_of<std::string>(out, [](const SourceValue& v) -> Read<std::string> { return v.as_string(); });
    ASSERT_TRUE(read(*read_json(R"({"b": "1", "a": "2", "b": "3"})")));
    EXPECT_EQ(out, (std::map<std::string, std::string, std::less<>>{{"a", "2"}, {"b", "3"}}));
    EXPECT_FALSE(read(*read_json("[]")));
}

TEST(SourceValueFromJson, KeepsKindsAndLimitsNesting) {
    auto value = to_source_value(nlohmann::json::parse(R"({"n": 5, "big": 18446744073709551615, "f": 1.5,
        "s": "x", "l": [true, null], "o": {}})"));
    ASSERT_TRUE(value);
    std::string kinds;
    for (const auto& m : value->members()) kinds += m.key + "=" + m.value.describe() + ";";
    EXPECT_EQ(kinds,
              "big=integer 18446744073709551615;f=floating-point number 1.5;l=array;n=integer 5;o=object;"
              "s=string \"x\";");
    // The members come sorted as big, f, l, n, o, s, so index 3 is "n".
    EXPECT_EQ(value->members()[3].value.kind(), SourceValue::Kind::Integer);  // a parsed 5 is unsigned in the library
    // A value built from a tree has no place in a text, which is why the refusal below ends
    // without a line and column.
    EXPECT_FALSE(value->position().known());

    // The empty array is the first level and 126 wraps bring it to 127, the deepest allowed. One
    // more wrap makes 128 and is refused.
    nlohmann::json deep = nlohmann::json::array();
    for (int i = 0; i < 126; ++i) deep = nlohmann::json::array({deep});
    EXPECT_TRUE(to_source_value(deep));  // 127 levels
    deep = nlohmann::json::array({deep});
    auto refused = to_source_value(deep);
    ASSERT_FALSE(refused);
    EXPECT_EQ(json_error_text(refused.error()), "nesting of 128 levels or more");
}
