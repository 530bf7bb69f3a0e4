// Typed records read from a JSON or TOML document (the first byte picks which):
// one record shape that uses every field reader, nested records, lists and maps.
#include <map>

#include "formats/json_reader.h"
#include "formats/record_reader.h"
#include "formats/toml_reader.h"
#include "fuzz_input.h"

namespace {

using namespace varnel::formats;
using namespace varnel::formats::records;

enum class Colour { Red, Green };

// One reader, read_inner, fills this shape in three places of Outer: as a single record, as a list
// element and as a map value.
struct Inner {
    std::string name;
    std::optional<std::string> note;
    std::uint32_t count = 0;
};

struct Outer {
    std::string id;
    bool flag = false;
    std::uint32_t number = 0;
    std::vector<std::string> tags;
    nlohmann::json extra;
    Colour colour = Colour::Red;
    Inner single;
    std::vector<Inner> list;
    std::map<std::string, Inner, std::less<>> named;
    std::unordered_map<std::string, bool> switches;
};

// A failed field returns the reader's error and drops the half-filled record, so a caller gets a
// complete Inner or none.
Read<Inner> read_inner(const SourceValue& value) {
    Inner inner;
    const Field fields[] = {
        {"name", Need::RequiredInArray, text(inner.name)},
        {"note", Need::Optional, optional_text(inner.note)},
        {"count", Need::Optional, unsigned32(inner.count)},
    };
    if (auto ok = read_record(value, {"Inner", Forms::ObjectOrArray}, fields); !ok) return std::unexpected(ok.error());
    return inner;
}

// map_of takes a reader for its values, and this is the one for plain booleans. The kind is tested
// before as_bool, so a number or a string gives an error instead of being read as a flag.
Read<bool> read_switch(const SourceValue& value) {
    if (value.kind() != SourceValue::Kind::Boolean) return std::unexpected(invalid_type(value, "a boolean"));
    return value.as_bool();
}

// The filled record is thrown away: the run is about how the readers cope with the document, so
// only the error text is built on failure.
void read_outer(const SourceValue& value) {
    Outer outer;
    const Field fields[] = {
        {"id", Need::Required, text(outer.id)},
        {"flag", Need::Optional, boolean(outer.flag)},
        {"number", Need::Optional, unsigned32(outer.number)},
        {"tags", Need::Optional, text_list(outer.tags)},
        {"extra", Need::Optional, any_value(outer.extra)},
        {"colour", Need::Optional, name_of<Colour>(outer.colour, {{"red", Colour::Red}, {"green", Colour::Green}})},
        {"single", Need::Optional, value_of<Inner>(outer.single, read_inner)},
        {"list", Need::Optional, list_of<Inner>(outer.list, read_inner)},
        {"named", Need::Optional, map_of<Inner>(outer.named, read_inner)},
        {"switches", Need::Optional, map_of<bool>(outer.switches, read_switch)},
    };
    auto ok = read_record(value, {"Outer", Forms::ObjectOrArray}, fields);
    if (!ok) (void)json_error_text(ok.error());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    auto text = varnel::fuzz::text_of(data + 1, size - 1);
    // The low bit decides: a first byte of 3 reads the rest as TOML, 4 reads it as JSON. Both
    // readers give the same value type, so read_outer serves either.
    auto value = (data[0] & 1) ? read_toml(text) : read_json(text);
    // A document that does not parse ends the run here without its error text, which the
    // json_reader and toml_reader targets build.
    if (value) read_outer(*value);
    return 0;
}
