/*
 * Checks the TOML writer both by its exact text and by reading its output back. Each test parses a
 * JSON literal into a tree and hands it to toml_out::write, which returns the text or an error.
 * For the round trip, read_back parses that text with toml++ and from_node turns the nodes into
 * JSON again, to be compared with the first tree.
 */
#include <gtest/gtest.h>

#include <toml++/toml.h>

#include <sstream>

#include "formats/json_parse.h"
#include "formats/toml_writer.h"

namespace toml_out = varnel::formats::toml;
namespace json = varnel::formats::json;
using Json = nlohmann::json;

namespace {

// The TOML text read back by an independent reader, as JSON.
Json read_back(const std::string& text);

// Each as_ call gives null for a node of another kind, so the first match decides. Tables and
// arrays recurse. A date or time matches none and fails the test, since JSON input gives the
// writer no reason to produce one.
Json from_node(const toml::node& node) {
    if (auto* table = node.as_table()) {
        Json out = Json::object();
        for (const auto& [key, value] : *table) out[std::string(key.str())] = from_node(value);
        return out;
    }
    if (auto* array = node.as_array()) {
        Json out = Json::array();
        for (const auto& element : *array) out.push_back(from_node(element));
        return out;
    }
    if (auto* v = node.as_string()) return v->get();
    if (auto* v = node.as_integer()) return v->get();
    if (auto* v = node.as_floating_point()) return v->get();
    if (auto* v = node.as_boolean()) return v->get();
    ADD_FAILURE() << "unexpected TOML value";
    return nullptr;
}

Json read_back(const std::string& text) {
    try {
        return from_node(toml::parse(text));
    } catch (const toml::parse_error& error) {
        std::ostringstream message;
        message << error;
        // ADD_FAILURE records the fault and carries on, which a function returning a value needs:
        // the ASSERT_ macros work only in functions returning void.
        ADD_FAILURE() << message.str() << "\n" << text;
        return nullptr;
    }
}

}  // namespace

TEST(TomlWriter, TablesAfterValuesInSortedOrder) {
    Json doc = Json::parse(R"({"name": "x", "deps": {"a": "1"}, "version": 2})");
    // A plain key after [deps] would belong to that table, so "version" has to come before it
    // although "deps" sorts first.
    EXPECT_EQ(toml_out::write(doc).value(), "name = \"x\"\nversion = 2\n\n[deps]\na = \"1\"\n");
    EXPECT_EQ(toml_out::write(Json::object()).value(), "");
}

TEST(TomlWriter, ReadsBackAsTheSameData) {
    const char* documents[] = {
        R"({"a":{"b":{"c":1}},"x":[{"k":1},{"k":2,"sub":{"t":true},"more":[{"m":1}]}],"y":[1,[2,3]],"z":{}})",
        R"({"a.b": 1, "": 2, "a b": "s", "ü": 3, "q\"k": {"inner key": [1.5, -0.0, 1e21, 1e-7]}})",
        R"({"s": "quote \" back \\ tab \t nl \n cr \r ctl \u0001 del \u007f é 😀", "big": 9223372036854775807,
            "neg": -9223372036854775808, "f": 2.5})",
        R"({"mixed": [1, "a", {"k": [1, 2]}, [], {}], "empty_list": [], "aot_empty": [{}, {}],
            "deep": {"a": {"b": {"c": {"d": {"e": [{"f": {"g": 1}}]}}}}}})",
        R"({"t": {"v": 1, "u": {"w": 2}}, "list_of_lists": [[{"a": 1}], [{"b": 2}]]})",
    };
    // The layout may change only the look of arrays, so both must give back the same data.
    for (auto layout : {toml_out::ArrayLayout::Inline, toml_out::ArrayLayout::MultiLine}) {
        for (const char* text : documents) {
            Json doc = Json::parse(text);
            auto written = toml_out::write(doc, layout);
            ASSERT_TRUE(written) << written.error();
            EXPECT_EQ(read_back(*written), doc) << *written;
        }
    }
}

TEST(TomlWriter, MultiLineArrays) {
    Json doc = Json::parse(R"({"n": [1, 2, 3], "one": [1], "nested": [[1, 2], "x"], "t": {"in": {"a": [1, 2]}}})");
    // An array of one element stays on its line; longer ones get four spaces a level and a comma
    // after the last element. Table t holds nothing but another table, so only the header [t.in]
    // is written.
    EXPECT_EQ(toml_out::write(doc, toml_out::ArrayLayout::MultiLine).value(),
              "n = [\n"
              "    1,\n"
              "    2,\n"
              "    3,\n"
              "]\n"
              "nested = [\n"
              "    [\n"
              "        1,\n"
              "        2,\n"
              "    ],\n"
              "    \"x\",\n"
              "]\n"
              "one = [1]\n"
              "\n"
              "[t.in]\n"
              "a = [\n"
              "    1,\n"
              "    2,\n"
              "]\n");
    // Inside an inline table even an array of two elements stays on one line.
    EXPECT_EQ(toml_out::write(Json::parse(R"({"m": [{"a": [1, 2]}, 3]})"), toml_out::ArrayLayout::MultiLine).value(),
              "m = [\n    { a = [1, 2] },\n    3,\n]\n");
}

TEST(TomlWriter, RefusesWhatTomlCannotHold) {
    struct Case {
        const char* json;
        const char* error;
    };
    // The first three fail on the top level alone. A null is refused at any depth, and the last
    // number is the largest unsigned 64-bit value, beyond TOML's signed range.
    const Case cases[] = {
        {"[1, 2]", "the top level must be a table (an object), not an array"},
        {"5", "the top level must be a table (an object), not a number"},
        {"null", "the top level must be a table (an object), not null"},
        {R"({"a": null})", "null has no TOML form"},
        {R"({"a": {"b c": [1, null]}})", "null has no TOML form"},
        {R"({"n": [18446744073709551615]})", "an integer above 9223372036854775807 is out of TOML's range"},
    };
    for (const auto& c : cases) {
        auto written = toml_out::write(Json::parse(c.json));
        ASSERT_FALSE(written) << c.json;
        EXPECT_EQ(written.error(), c.error);
    }
}
