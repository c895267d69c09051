// The saved game on disk: exact bytes back, replaced whole through a temporary file, limits on both sides.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/services/saved_game_file.h"
#include "tests/support/temp_dir.h"

namespace {

size_t FilesIn(const std::string& folder) {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++n;
    }
    return n;
}

TEST(SavedGameFile, RoundTripsAndReplacesWhole) {
    kelo_test::TempDir dir;
    const std::string docs = dir.Join("docs/deeper");
    EXPECT_FALSE(ReadSavedGame(docs).has_value());
    const std::string first = "h\xc3\xa9llo \xf0\x9f\x98\x80 " + std::string(100000, 'x');
    ASSERT_TRUE(WriteSavedGame(docs, first));
    EXPECT_EQ(ReadSavedGame(docs), first);
    ASSERT_TRUE(WriteSavedGame(docs, "short"));
    EXPECT_EQ(ReadSavedGame(docs), std::string("short"));
    ASSERT_TRUE(WriteSavedGame(docs, ""));
    EXPECT_EQ(ReadSavedGame(docs), std::string());
    EXPECT_EQ(FilesIn(docs + "/GameCenter"), 1u);
}

TEST(SavedGameFile, RefusalsLeaveTheOldGame) {
    kelo_test::TempDir dir;
    const std::string docs = dir.Join("docs");
    ASSERT_TRUE(WriteSavedGame(docs, "kept"));
    EXPECT_FALSE(WriteSavedGame(docs, std::string(kMaxSavedGameBytes + 1, 'x')));
    EXPECT_FALSE(WriteSavedGame("", "x"));
    // A folder that cannot be written: the save fails and the old game stays.
    if (geteuid() != 0) {
        ASSERT_EQ(chmod((docs + "/GameCenter").c_str(), 0500), 0);
        EXPECT_FALSE(WriteSavedGame(docs, "new"));
        ASSERT_EQ(chmod((docs + "/GameCenter").c_str(), 0700), 0);
    }
    EXPECT_EQ(ReadSavedGame(docs), std::string("kept"));
    EXPECT_EQ(FilesIn(docs + "/GameCenter"), 1u);
    // A file grown past the limit by someone else is refused on load.
    dir.Write("docs/GameCenter/SaveData", std::string(kMaxSavedGameBytes + 1, 'y'));
    EXPECT_FALSE(ReadSavedGame(docs).has_value());
}

}  // namespace
