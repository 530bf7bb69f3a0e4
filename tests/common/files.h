#pragma once
// Reading whole files in tests: written output, and the fixtures under tests/fixtures.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace varnel::testing {

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

#ifdef VARNEL_TEST_FIXTURES
// A fixture by its path below tests/fixtures, e.g. "data/people.csv".
inline std::string fixture_text(const std::string& relative) {
    return read_file(std::filesystem::path(VARNEL_TEST_FIXTURES) / relative);
}
#endif

}  // namespace varnel::testing
