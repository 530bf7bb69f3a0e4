/*
 * Uses two JSON readers as a check on each other, so no expected YAML is written down. Fixed texts
 * cover the known edges of the grammar, while generated documents and damaged copies of them
 * search for the rest. Every text goes through expect_agreement, except in the underflow test,
 * which pins a case that the two parse functions answer differently.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "formats/json_document.h"
#include "formats/json_parse.h"
#include "formats/yaml_writer.h"

namespace json = varnel::formats::json;
namespace yaml = varnel::formats::yaml;
using Json = nlohmann::json;

namespace {

// The arena reader and the general one must agree on every text: both refuse it,
// or both accept it and give the same YAML.
void expect_agreement(const std::string& text) {
    auto fast = yaml::write_json_text(text);
    auto general = json::parse(text);
    // Must stop here on a mismatch: below, a result from the fast reader is taken to mean that the
    // general one has a value too. Error texts are not compared.
    ASSERT_EQ(fast.has_value(), general.has_value()) << text;
    if (fast) {
        EXPECT_EQ(*fast, yaml::write(*general)) << text;
    }
}

Json random_value(std::mt19937& rng, int depth) {
    // Choices 6 and 7 are containers. They are offered up to depth 4 only, which ends the
    // recursion after at most five nested levels.
    std::uniform_int_distribution<int> pick(0, depth > 4 ? 5 : 7);
    // Many pieces mean something in YAML, such as "true", "1", ":" and "#", so joined strings test
    // whether the writer quotes them.
    static const std::string pieces[] = {"a", "b", "é", "\"", "\\", "\n", "\x01", "😀", "true", "1", " ", ":", "#", "-"};
    auto text = [&] {
        std::string s;
        for (int n = std::uniform_int_distribution<int>(0, 4)(rng); n > 0; --n) s += pieces[rng() % std::size(pieces)];
        return s;
    };
    switch (pick(rng)) {
        case 0: return nullptr;
        case 1: return rng() % 2 == 0;
        case 2: return static_cast<std::int64_t>(rng()) - (1ll << 31);
        // The exponent stays between -100 and 99, so the result is always finite; JSON has no text
        // for infinity.
        case 3: return std::ldexp(static_cast<double>(rng()) - 2e9, static_cast<int>(rng() % 200) - 100);
        case 4: return text();
        // Gives multiples of 2^33, about half of them above INT64_MAX, which only an unsigned
        // integer can hold.
        case 5: return static_cast<std::uint64_t>(rng()) << 33;
        case 6: {
            Json a = Json::array();
            for (int n = rng() % 4; n > 0; --n) a.push_back(random_value(rng, depth + 1));
            return a;
        }
        default: {
            Json o = Json::object();
            // A key drawn twice overwrites its first value, so repeated keys are tested by the
            // fixed texts alone.
            for (int n = rng() % 5; n > 0; --n) o[text()] = random_value(rng, depth + 1);
            return o;
        }
    }
}

}  // namespace

TEST(JsonDocument, AgreesWithTheGeneralReader) {
    // Held as std::string because one text contains a NUL byte and needs its explicit length of 5.
    const std::string texts[] = {
        "{}", "[]", "null", "true", "false", "0", "-0", "-0.0", "1.5", "1e21", "1E+2", "2.50", "-1e-7",
        "9223372036854775807", "9223372036854775808", "18446744073709551615", "18446744073709551616",
        "-9223372036854775808", "-9223372036854775809", "123456789012345678901234567890",
        R"("\"\\\/\b\f\n\r\t\u0000\u00e9\u20AC\ud83d\ude00")", "\"é 😀\"", "\xEF\xBB\xBF{\"bom\": 1}",
        " \t\r\n{ \"b\" : [ 1 , 2 ] , \"a\" : { } , \"b\" : null } \n",
        R"({"k": 1, "k": 2, "a": {"k": [1, {"z": 0, "y": [[], {}]}]}, "": "", "10": 1, "9": 2})",
        R"([[[[[[]]]]], [{}], [1, [2, [3]]]])",
        // Refused by both.
        "", " ", "{", "[1,]", "[1 2]", "{\"a\" 1}", "{\"a\":}", "{,}", "[,1]", "01", "-", "+1", "1.", ".5", "1e",
        "1e+", "0x10", "NaN", "Infinity", "tru", "nulll", "\"abc", "\"\\x\"", "\"\\u12\"", "\"\\ud800\"",
        "\"\\udc00\"", "\"\\ud800\\u0041\"", "\"a\tb\"", std::string("\"a\0b\"", 5), "{} {}", "[] x", "1e400",
        "'a'", "{\"a\":1,}", "\"\xFF\"", "[\"\xC3\"]",
    };
    for (const auto& text : texts) expect_agreement(text);

    // Nests to exactly kMaxDepth and then one level deeper, so a limit that is off by one in
    // either reader shows as a disagreement.
    std::string deep = std::string(json::kMaxDepth, '[') + std::string(json::kMaxDepth, ']');
    expect_agreement(deep);
    expect_agreement("[" + deep + "]");
}

TEST(JsonDocument, LeavesUnderflowToTheGeneralReader) {
    // 1e-400 lies below the smallest positive double.
    EXPECT_FALSE(json::Document::parse("1e-400"));
    EXPECT_TRUE(json::parse("1e-400"));
}

TEST(JsonDocument, AgreesOnRandomDocumentsAndTheirMutations) {
    std::mt19937 rng(7);
    const char noise[] = "{}[],:\"\\ 0-e.tx";
    for (int i = 0; i < 400; ++i) {
        Json value = random_value(rng, 0);
        // An indent of -1 writes one line and 2 writes indented text, so both layouts are read.
        std::string text = value.dump(rng() % 2 == 0 ? -1 : 2);
        expect_agreement(text);
        for (int m = 0; m < 4 && !text.empty(); ++m) {
            // Each mutation starts from the undamaged text and stays one edit away from valid
            // JSON. Erasing or cutting works on bytes, so it can also split a multi-byte
            // character.
            std::string mutated = text;
            std::size_t at = rng() % mutated.size();
            switch (rng() % 3) {
                case 0: mutated.erase(at, 1); break;
                // The subtraction keeps the terminating NUL of the array out of the draw.
                case 1: mutated.insert(at, 1, noise[rng() % (sizeof noise - 1)]); break;
                default: mutated.resize(at); break;
            }
            expect_agreement(mutated);
        }
    }
}
