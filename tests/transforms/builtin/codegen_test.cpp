/*
 * Pins the exact source text that json_to_php and json_to_csharp generate from JSON. Tables of
 * transform id, input and expected answer go through the shared check helper, and expected strings
 * are compared whole, including indentation and member order. JSON that parses but has the wrong
 * shape is expected as a refusal, while text that does not parse, or content without text, is
 * expected as an error.
 */
#include <gtest/gtest.h>

#include "run_builtin.h"

using namespace varnel::testing;
using varnel::transforms::ClipboardContent;

// Members come out in byte order of their keys, so "10" stands before "9". Whole floats keep their
// ".0", which leaves 1.0 a float in PHP, and 18446744073709551615, the largest unsigned 64-bit
// value, is written in full. Empty objects and empty arrays both become [].
TEST(JsonToPhp, Literals) {
    check({
        {"json_to_php", R"({"b": [1, 2], "a": "it's"})",
         text("$data = [\n    'a' => 'it\\'s',\n    'b' => [\n        1,\n        2\n    ]\n];")},
        {"json_to_php", "[]", text("$data = [];")},
        {"json_to_php", "{}", text("$data = [];")},
        {"json_to_php", "null", text("$data = null;")},
        {"json_to_php", "1.0", text("$data = 1.0;")},
        {"json_to_php", "1e21", text("$data = 1e21;")},
        {"json_to_php", "5", text("$data = 5;")},
        {"json_to_php", "[true, false, -3, 2.50, 18446744073709551615, {}]",
         text("$data = [\n    true,\n    false,\n    -3,\n    2.5,\n    18446744073709551615,\n    []\n];")},
        {"json_to_php", R"({"9": 1, "10": {"k": [[]]}})",
         text("$data = [\n    '10' => [\n        'k' => [\n            []\n        ]\n    ],\n    '9' => 1\n];")},
        // Line feeds and ordinary backslashes stay as they are.
        {"json_to_php", R"("C:\\path\\file\nnext")", text("$data = 'C:\\path\\file\nnext';")},
    });
}

// If just the apostrophe were escaped, the value a\' would become a\\', which PHP reads as one
// backslash followed by the closing quote. Doubling the backslash too gives a\\\', and the literal
// goes on. In the third row the first of two backslashes is doubled because a backslash follows
// it, and the second is kept because a space follows: three in all, which PHP reads back as two.
TEST(JsonToPhp, NoTextClosesTheLiteral) {
    // A backslash before a backslash or an apostrophe, or at the end, is doubled.
    check({
        {"json_to_php", R"("ends with \\")", text("$data = 'ends with \\\\';")},
        {"json_to_php", R"("a\\'; system('id'); //")", text("$data = 'a\\\\\\'; system(\\'id\\'); //';")},
        {"json_to_php", R"("two \\\\ slashes")", text("$data = 'two \\\\\\ slashes';")},
        {"json_to_php", R"({"k\\": "v"})", text("$data = [\n    'k\\\\' => 'v'\n];")},
    });
}

// An object gives class Root and an array gives class Item, built from its first element: the name
// member of the second element leaves no property. Properties follow the byte order of the JSON
// keys, not of the generated names. Hyphens, underscores and spaces split a key into words whose
// first letter is raised, and the rest keeps its case, so userID becomes UserID.
TEST(JsonToCsharp, Classes) {
    check({
        {"json_to_csharp",
         R"({"user_name": "x", "age": 30, "tags": ["a"], "meta": {}, "score": 1.5, "ok": true, "none": null})",
         text("public class Root\n{\n"
              "    public int Age { get; set; }\n"
              "    public object Meta { get; set; }\n"
              "    public object None { get; set; }\n"
              "    public bool Ok { get; set; }\n"
              "    public double Score { get; set; }\n"
              "    public List<string> Tags { get; set; }\n"
              "    public string UserName { get; set; }\n"
              "}")},
        {"json_to_csharp", R"([{"id": 1}, {"name": "x"}])", text("public class Item\n{\n    public int Id { get; set; }\n}")},
        {"json_to_csharp", "{}", text("public class Root\n{\n\n}")},
        {"json_to_csharp",
         R"({"m": [[1]], "big": 9223372036854775808, "max": 9223372036854775807, "neg": -1, "e": [], "f": 1e2})",
         text("public class Root\n{\n"
              "    public double Big { get; set; }\n"
              "    public List<object> E { get; set; }\n"
              "    public double F { get; set; }\n"
              "    public List<List<int>> M { get; set; }\n"
              "    public int Max { get; set; }\n"
              "    public int Neg { get; set; }\n"
              "}")},
        {"json_to_csharp", R"({"first-name": 1, "userID": 1, "a b": 1, "__": 1, "ß_x": 1, "2nd place": 1, "éclair": 1})",
         text("public class Root\n{\n"
              "    public int 2ndPlace { get; set; }\n"
              "    public int  { get; set; }\n"
              "    public int AB { get; set; }\n"
              "    public int FirstName { get; set; }\n"
              "    public int UserID { get; set; }\n"
              "    public int SSX { get; set; }\n"
              "    public int Éclair { get; set; }\n"
              "}")},
        {"json_to_csharp", "[]", refusal("JSON array must contain objects")},
        {"json_to_csharp", "[1]", refusal("JSON array must contain objects")},
        {"json_to_csharp", R"("text")", refusal("Expected JSON object or array")},
        {"json_to_csharp", "null", refusal("Expected JSON object or array")},
    });
}

TEST(CodeGeneration, BadInput) {
    for (const char* id : {"json_to_php", "json_to_csharp"}) {
        EXPECT_EQ(run_builtin(id, ClipboardContent::with_image({1})), error("No text content")) << id;
        // The three inputs hold no value at all, a single-quoted key, and a second value after a
        // complete one.
        for (const char* input : {"", "{'a': 1}", "[1] [2]"}) {
            Answer answer = run_builtin(id, input);
            EXPECT_EQ(answer.kind, Answer::Kind::Error) << id << " " << input;
            // Just the prefix is pinned, so the parser's detail after it may change without
            // breaking this test.
            EXPECT_TRUE(answer.text.starts_with("Invalid JSON: ")) << answer.text;
        }
    }
}
