/*
 * Covers the CSV line splitter and the four transforms between CSV and Markdown, SQL and JSON.
 * Small tables fix exact output for quoting, typing, blank lines and rows of uneven length, and
 * separate refusals of unsuitable data from errors. The last test runs a fixture file from CSV to
 * JSON and back, so the typing rules of one direction must agree with the quoting rules of the
 * other.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "common/files.h"
#include "run_builtin.h"
#include "transforms/builtin/csv.h"

using namespace varnel::testing;
using varnel::transforms::ClipboardContent;
using varnel::transforms::builtin::split_csv_line;

namespace {

// Shared by the SQL and JSON conversions, which need a data row. The Markdown conversion accepts a
// lone header and has its own message for empty input.
const std::string kTooFew = "CSV must have at least a header row and one data row";

}  // namespace

// A double quote switches the quoted state and is itself dropped, and a comma splits just outside
// that state. In a"b,c"d,e the first comma is inside, which gives ab,cd and e. A trailing comma
// adds an empty field, and an unclosed quote runs to the end of the line. Trimming also removes
// Unicode spaces and spaces that stood inside the quotes.
TEST(SplitCsvLine, QuotesFlipAndFieldsAreTrimmed) {
    using Fields = std::vector<std::string>;
    EXPECT_EQ(split_csv_line(R"( a , "b, c" ,d)"), (Fields{"a", "b, c", "d"}));
    EXPECT_EQ(split_csv_line(R"("say ""hi""")"), (Fields{"say hi"}));
    EXPECT_EQ(split_csv_line("a,b,"), (Fields{"a", "b", ""}));
    EXPECT_EQ(split_csv_line(R"(a"b,c"d,e)"), (Fields{"ab,cd", "e"}));
    EXPECT_EQ(split_csv_line(R"("open, never closed)"), (Fields{"open, never closed"}));
    EXPECT_EQ(split_csv_line("\u3000x\u00A0,\" y \""), (Fields{"x", "y"}));
}

// Lines of nothing but whitespace are skipped before the header is chosen. Rows keep their own
// number of cells: they are neither padded nor cut to the header's width.
TEST(CsvToMarkdown, Tables) {
    check({
        {"csv_to_markdown", "name,age\nAda,36", text("| name | age |\n| --- | --- |\n| Ada | 36 |")},
        {"csv_to_markdown", "name,age\r\n\r\n  \r\nAda,36\r\n", text("| name | age |\n| --- | --- |\n| Ada | 36 |")},
        {"csv_to_markdown", "a,b", text("| a | b |\n| --- | --- |")},
        {"csv_to_markdown", "a,b\n1\n1,2,3,a|b", text("| a | b |\n| --- | --- |\n| 1 |\n| 1 | 2 | 3 | a|b |")},
        {"csv_to_markdown", "\n  \n\t\n", refusal("No CSV data found")},
        {"csv_to_markdown", "", refusal("No CSV data found")},
    });
}

// Finite numbers keep the spelling of the field, so 1e3 and +7 are copied, while 0x10 does not
// count as a number and is quoted. Apostrophes in strings are doubled. In column names, characters
// other than letters and digits become underscores, and a leading digit gets an underscore in
// front, which keeps the SQL in the DROP TABLE header inside one name. The look-alike U+017F folds
// to s under Unicode rules, so the short words must be compared by ASCII case.
TEST(CsvToSql, Statements) {
    check({
        {"csv_to_sql", "id,full name,2nd\n1,O'Brien,\n2.5,null,True",
         text("INSERT INTO table_name (id, full_name, _2nd) VALUES (1, 'O''Brien', NULL);\n"
              "INSERT INTO table_name (id, full_name, _2nd) VALUES (2.5, NULL, TRUE);")},
        {"csv_to_sql", "a,b,c,d,e,f\n1e3,+7,NaN,inf,0x10,\"1,000\"",
         text("INSERT INTO table_name (a, b, c, d, e, f) VALUES (1e3, +7, NaN, inf, '0x10', '1,000');")},
        {"csv_to_sql", "x²,Größe,,a-b;c,٣d\nFALSE,nUlL,1,2,3,4",
         text("INSERT INTO table_name (x², Größe, , a_b_c, _٣d) VALUES (FALSE, NULL, 1, 2, 3, 4);")},
        // Case is ignored in the short words; a long field or a look-alike letter stays a string.
        {"csv_to_sql", "a,b,c\nTrUe,fal\u017Fe,true and longer than 24 bytes",
         text("INSERT INTO table_name (a, b, c) VALUES (TRUE, 'fal\u017Fe', 'true and longer than 24 bytes');")},
        {"csv_to_sql", "a) VALUES (1); DROP TABLE t; --\nx",
         text("INSERT INTO table_name (a__VALUES__1___DROP_TABLE_t____) VALUES ('x');")},
        {"csv_to_sql", "id,name", refusal(kTooFew)},
        {"csv_to_sql", "", refusal(kTooFew)},
    });
}

// Rows are fitted to the header: missing fields become null and surplus ones are dropped. With a
// repeated header the later field wins, so a,a over 1,2 gives 2. 1e999 overflows a double and
// stays a string.
TEST(CsvToJson, TypedValues) {
    check({
        {"csv_to_json", "b,a\n1,x", text("[\n  {\n    \"a\": \"x\",\n    \"b\": 1\n  }\n]")},
        {"csv_to_json", "a,b\n,TRUE", text("[\n  {\n    \"a\": null,\n    \"b\": true\n  }\n]")},
        {"csv_to_json", "a\n3.0", text("[\n  {\n    \"a\": 3.0\n  }\n]")},
        {"csv_to_json", "a\n1e999", text("[\n  {\n    \"a\": \"1e999\"\n  }\n]")},
        {"csv_to_json", "a,a\n1,2", text("[\n  {\n    \"a\": 2\n  }\n]")},
        {"csv_to_json", "a,b,c\n1", text("[\n  {\n    \"a\": 1,\n    \"b\": null,\n    \"c\": null\n  }\n]")},
        {"csv_to_json", "a\n1,2,3", text("[\n  {\n    \"a\": 1\n  }\n]")},
        {"csv_to_json", "a,b\n1\n\n2,3\n", text("[\n  {\n    \"a\": 1,\n    \"b\": null\n  },\n  {\n    \"a\": 2,\n    \"b\": 3\n  }\n]")},
        {"csv_to_json", "id,name", refusal(kTooFew)},
    });
    // One column, one row: the value of each field.
    struct Value {
        const char* field;
        const char* json;
    };
    // A field is tried as a signed 64-bit integer first, then as a finite double, so
    // 9223372036854775807 stays exact while one more becomes 9.223372036854776e18. Too small a
    // number becomes zero and keeps its sign. JSON has no infinity or NaN, so those words stay
    // strings. The unquoted 1,5 is two fields, and the second has no column.
    const Value values[] = {
        {"007", "7"}, {"+5", "5"}, {"-0", "0"}, {"9223372036854775807", "9223372036854775807"},
        {"-9223372036854775808", "-9223372036854775808"}, {"9223372036854775808", "9.223372036854776e18"},
        {"2.50", "2.5"}, {"1e3", "1000.0"}, {".5", "0.5"}, {"1.", "1.0"}, {"1e-999", "0.0"}, {"-1e-999", "-0.0"},
        {"inf", "\"inf\""}, {"NaN", "\"NaN\""}, {"-Infinity", "\"-Infinity\""}, {"0x10", "\"0x10\""},
        {"tRuE", "true"}, {"FALSE", "false"}, {"Null", "null"}, {"\"\"", "null"}, {"yes", "\"yes\""},
        {"1,5", "1"}, {"\"1,5\"", "\"1,5\""}, {"tab\there", "\"tab\\there\""}, {"é", "\"é\""},
    };
    for (const auto& v : values) {
        EXPECT_EQ(run_builtin("csv_to_json", std::string("a\n") + v.field),
                  text(std::string("[\n  {\n    \"a\": ") + v.json + "\n  }\n]"))
            << v.field;
    }
}

// The first object sets the columns, in sorted order, so c from the second object is left out.
// Null and missing members both give an empty cell, and elements that are not objects are skipped
// unless there is no object at all. Commas, quotes and line feeds force quoting; [1] has none of
// them and stays bare.
TEST(JsonArrayToCsv, CellsAndRefusals) {
    check({
        {"json_to_csv", R"([{"b":1,"a":"x,y"},{"a":null,"c":true}])", text("a,b\n\"x,y\",1\n,")},
        {"json_to_csv", R"([{"a":1}, 5, {"a":2}])", text("a\n1\n2")},
        {"json_to_csv", R"([{"t": "he said \"hi\""}])", text("t\n\"he said \"\"hi\"\"\"")},
        {"json_to_csv", R"([{"f": 2.50, "e": 1e2, "b": false, "l": "two\nlines"}])",
         text("b,e,f,l\nfalse,100.0,2.5,\"two\nlines\"")},
        // Arrays, objects and header names are quoted by the same rule, so their commas stay in one cell.
        {"json_to_csv", R"([{"list": [1,2], "obj": {"a":1}, "one": [1], "x,y": 1}])",
         text("list,obj,one,\"x,y\"\n\"[1,2]\",\"{\"\"a\"\":1}\",[1],1")},
        {"json_to_csv", "{}", refusal("Expected JSON array")},
        {"json_to_csv", "[]", refusal("Empty JSON array")},
        {"json_to_csv", "[1]", refusal("Array must contain objects")},
        {"json_to_csv", "[{}]", text("\n")},
    });
    Answer bad = run_builtin("json_to_csv", R"([{"a":1})");
    EXPECT_EQ(bad.kind, Answer::Kind::Error);
    EXPECT_TRUE(bad.text.starts_with("Invalid JSON: ")) << bad.text;
}

TEST(CsvTransforms, MissingText) {
    for (const char* id : {"csv_to_markdown", "csv_to_sql", "csv_to_json", "json_to_csv"}) {
        EXPECT_EQ(run_builtin(id, ClipboardContent::with_image({1})), error("No text content")) << id;
    }
}

TEST(CsvTransforms, CsvToJsonAndBackKeepsTheData) {
    std::string csv = fixture_text("data/people.csv");
    Answer json = run_builtin("csv_to_json", csv);
    ASSERT_EQ(json.kind, Answer::Kind::Text) << json;
    auto data = nlohmann::json::parse(json.text);
    // The size is asserted before data[0] is read; the fixture must keep its 40 data rows.
    ASSERT_EQ(data.size(), 40u);
    EXPECT_TRUE(data[0]["age"].is_number_integer());
    EXPECT_TRUE(data[0]["balance"].is_number_float());
    EXPECT_TRUE(data[0]["active"].is_boolean());
    EXPECT_TRUE(data[0]["joined"].is_string());

    Answer csv_again = run_builtin("json_to_csv", json.text);
    ASSERT_EQ(csv_again.kind, Answer::Kind::Text) << csv_again;
    EXPECT_TRUE(csv_again.text.starts_with("active,age,balance,city,id,joined,name,notes\n")) << csv_again.text;
    EXPECT_NE(csv_again.text.find("\"Paris, France\""), std::string::npos);
    // The round trip is compared as JSON because the second CSV has its columns in sorted order.
    EXPECT_EQ(run_builtin("csv_to_json", csv_again.text), json);
}
