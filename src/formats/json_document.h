#pragma once
// A read-only JSON document in one arena: the data model of `json::parse` (objects
// sorted by key bytes, a repeated key keeping its later value, numbers signed,
// unsigned or float as written, nesting up to `kMaxDepth`), but far cheaper to
// build and to free for large texts, since no value owns memory of its own.
//
// It answers nothing on a fault, not even a description: callers that need one
// read the text again with `json::parse`, which then reports it. It also leaves
// some rare valid texts to `json::parse` (a float that underflows, such as 1e-400).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace varnel::formats::json {

class Document {
public:
    struct Member;

    struct Value {
        enum class Type : std::uint8_t { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };
        Type type = Type::Null;
        bool boolean = false;
        std::size_t size = 0;  // bytes of a string, elements of an array, members of an object
        union {
            std::int64_t integer = 0;
            std::uint64_t unsigned_integer;
            double number;
            const char* text;
            const Value* items;
            const Member* members;
        };

        std::string_view string() const { return {text, size}; }
    };

    struct Member {
        std::string_view key;
        Value value;
    };

    // Views into `text` stay in the document: the text must outlive it.
    static std::optional<Document> parse(std::string_view text);

    const Value& root() const { return root_; }

private:
    Document() = default;

    Value root_;
    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    friend class DocumentParser;
};

}  // namespace varnel::formats::json
