#include "formats/yaml_events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace varnel::formats::yaml::events;

namespace {

Event event(Kind kind, std::size_t line = 0, std::size_t column = 0) {
    Event e;
    e.kind = kind;
    e.line = line;
    e.column = column;
    return e;
}

}  // namespace

// The helper's output is read as far as it has come: any cut yields the whole
// events before it and leaves the one it cuts, from its first byte, for a reading
// with more; the rest then reads on from there. A byte no event starts with ends
// the reading for good.
TEST(YamlEvents, ReadingStopsBeforeAnEventCutShort) {
    std::vector<Event> written = {event(Kind::DocumentStart, 1, 1), event(Kind::MappingStart, 2, 1),
                                  event(Kind::Scalar, 300, 129), event(Kind::Alias, 3, 5), event(Kind::MappingEnd),
                                  event(Kind::End)};
    written[1].anchor = "base";
    written[1].tag = "tag:yaml.org,2002:map";
    const std::string long_value(200, 'v');  // a size of two bytes
    written[2].value = long_value;
    written[2].plain = true;
    written[3].anchor = "base";
    std::string stream;
    std::vector<std::size_t> ends;
    for (const Event& e : written) {
        write(stream, e);
        ends.push_back(stream.size());
    }

    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        Reader head(std::string_view(stream).substr(0, cut));
        std::size_t whole = 0;
        while (head.next()) ++whole;
        EXPECT_EQ(whole, static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), cut) - ends.begin())) << cut;
        EXPECT_EQ(head.used(), whole ? ends[whole - 1] : 0) << cut;
        EXPECT_FALSE(head.malformed()) << cut;
        Reader rest(std::string_view(stream).substr(head.used()));
        std::vector<Event> after;
        while (auto e = rest.next()) after.push_back(*e);
        ASSERT_EQ(whole + after.size(), written.size()) << cut;
        const Event& scalar = whole <= 2 ? after[2 - whole] : written[2];
        EXPECT_EQ(scalar.value, long_value);
        EXPECT_EQ(scalar.line, 300u);
        EXPECT_EQ(scalar.column, 129u);
        EXPECT_TRUE(scalar.plain);
    }

    for (std::string bad : {std::string("?"), stream.substr(0, ends[0]) + "\x01", std::string("D") + std::string(11, '\xFF') + "\x01"}) {
        Reader reader(bad);
        while (reader.next()) {
        }
        EXPECT_TRUE(reader.malformed());
        EXPECT_FALSE(reader.next());
    }
}
