/*
 * Checks that an atomic write leaves either the complete new content or the untouched old file,
 * with no temporary file beside it. The tests work in a temporary folder with real files, links
 * and modes, and provoke failures through a file-size limit, a folder in the file's place and
 * missing folders. After a failure they compare the error, the old content and the list of names
 * in the folder.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/atomic_file.h"
#include "common/files.h"
#include "common/temp_config.h"

namespace fs = std::filesystem;
using varnel::base::write_file_atomically;

using varnel::testing::read_file;
using varnel::testing::fixture_text;

namespace {

// Sorted because directory iteration has no specified order, and the tests compare whole lists.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(AtomicFile, CreatesAndReplacesKeepingTheFilesMode) {
    varnel::testing::TempConfigHome home;
    fs::path file = home.root() / "f.json";
    ASSERT_TRUE(write_file_atomically(file, "first"));
    EXPECT_EQ(read_file(file), "first");
    // The umask can only be read by setting it, so it is put back at once. A new file gets 0666
    // less the mask: with 022 that is 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0666 & ~mask));

    fs::permissions(file, fs::perms(0640));
    ASSERT_TRUE(write_file_atomically(file, std::string(100'000, 'x')));
    EXPECT_EQ(read_file(file), std::string(100'000, 'x'));
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
    ASSERT_TRUE(write_file_atomically(file, ""));
    EXPECT_EQ(read_file(file), "");
    EXPECT_EQ(names_in(home.root()), std::vector<std::string>{"f.json"});  // no temporary file stays
}

TEST(AtomicFile, ALinkedFileStaysLinked) {
    varnel::testing::TempConfigHome home;
    fs::create_directory(home.root() / "real");
    fs::path target = home.root() / "real" / "f.json";
    std::ofstream(target) << "old";
    fs::path link = home.root() / "f.json";
    fs::create_symlink(target, link);
    // Renaming onto the link itself would replace it with a plain file, so the write has to reach
    // the target.
    ASSERT_TRUE(write_file_atomically(link, "new"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_file(target), "new");
}

TEST(AtomicFile, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    varnel::testing::TempConfigHome home;
    fs::path file = home.root() / "f.json";
    const std::string old(4096, 'o');
    ASSERT_TRUE(write_file_atomically(file, old));

    // A full disk, as a file-size limit that binds root too: the write itself fails.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write fail with an error code instead.
    auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Lowers the soft limit and keeps the hard one, so that the old value can be restored. 5000
    // bytes exceed it.
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto written = write_file_atomically(file, std::string(5000, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and handler are restored before the assertions, because a failing ASSERT leaves the
    // test and would pass them on to later tests.
    std::signal(SIGXFSZ, previous_handler);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind(), varnel::AppError::Kind::Io);
    EXPECT_EQ(written.error().os_error(), std::errc::file_too_large);
    EXPECT_EQ(read_file(file), old);
    EXPECT_EQ(names_in(home.root()), std::vector<std::string>{"f.json"});

    // A folder where the file goes: the rename fails.
    fs::path folder = home.root() / "dir.json";
    fs::create_directory(folder);
    written = write_file_atomically(folder, "x");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().display(), "IO error: Is a directory (os error 21)");
    EXPECT_EQ(names_in(home.root()), (std::vector<std::string>{"dir.json", "f.json"}));

    // No folder at all.
    written = write_file_atomically(home.root() / "missing" / "f.json", "x");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().os_error(), std::errc::no_such_file_or_directory);
    // Unless asked to create it; a file standing where a folder goes still fails.
    ASSERT_TRUE(write_file_atomically(home.root() / "made" / "deep" / "f.json", "y",
                                      varnel::base::MissingFolders::Create));
    EXPECT_FALSE(write_file_atomically(home.root() / "f.json" / "below.json", "z",
                                       varnel::base::MissingFolders::Create));
}
