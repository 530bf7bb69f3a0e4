/*
 * Exercises write_file_atomically on real files in a fresh folder under the system's temporary
 * directory. One test creates a file and then replaces it, checking bytes, mode and leftovers. The
 * other provokes two failures and checks that what stood there survives. Both count the entries of
 * the target's folder, since a stray temporary file would show up there as an extra one.
 */
#include "support/atomic_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using varnel::support::write_file_atomically;

namespace {

struct TempDir {
    TempDir() {
        // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated buffer; a
        // string literal would not do.
        std::string pattern = (fs::temp_directory_path() / "varnel-atomic.XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts direct children only, folders included; nothing below them is visited.
std::size_t entries(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

}  // namespace

TEST(AtomicFile, CreatesFoldersAndReplacesWholeFiles) {
    TempDir dir;
    fs::path file = dir.path / "a" / "b" / "state.json";
    ASSERT_TRUE(write_file_atomically(file, "first, and longer"));
    EXPECT_EQ(read_file(file), "first, and longer");
    // The explicit length keeps the NUL and "ond" after it. At 7 bytes against the first text's
    // 17, a write over the old file without truncation would leave a visible tail.
    ASSERT_TRUE(write_file_atomically(file, std::string("sec\0ond", 7)));
    EXPECT_EQ(read_file(file), std::string("sec\0ond", 7));
    EXPECT_EQ(entries(file.parent_path()), 1u);  // no temporary file left
    // Exactly 0644; a file left with mkstemp's usual mode, 0600, would fail here.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

// Failures made by structure, not permissions: tests run as root in CI.
TEST(AtomicFile, FailedWriteLeavesWhatWasThere) {
    TempDir dir;
    fs::path taken = dir.path / "config.json";
    fs::create_directories(taken / "inside");  // a folder where the file should go
    auto onto_folder = write_file_atomically(taken, "x");
    ASSERT_FALSE(onto_folder);
    EXPECT_EQ(onto_folder.error().kind(), varnel::AppError::Kind::Io);
    EXPECT_TRUE(fs::is_directory(taken / "inside"));
    EXPECT_EQ(entries(dir.path), 1u);  // the temporary file is gone

    // The unnamed stream is destroyed at the end of this statement, so "kept" is flushed and
    // closed before the next line uses the path.
    std::ofstream(dir.path / "plain") << "kept";
    EXPECT_FALSE(write_file_atomically(dir.path / "plain" / "below.json", "x"));  // parent is a file
    EXPECT_EQ(read_file(dir.path / "plain"), "kept");
}
