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

// "the game could not be saved" comes with the reason the save gives.
TEST(SavedGameFile, AFailedSaveSaysWhy) {
    kelo_test::TempDir dir;
    std::string why;
    dir.Write("blocked/GameCenter", "a file where the folder goes");
    EXPECT_FALSE(WriteSavedGame(dir.Join("blocked"), "x", &why));
    EXPECT_EQ(why, "cannot make the folder " + dir.Join("blocked/GameCenter") + ": not a folder");
    std::filesystem::create_directories(dir.Join("docs/GameCenter/SaveData"));
    EXPECT_FALSE(WriteSavedGame(dir.Join("docs"), "x", &why));
    EXPECT_EQ(why, "is a directory");
    EXPECT_FALSE(WriteSavedGame(dir.Join("docs"), std::string(kMaxSavedGameBytes + 1, 'x'), &why));
    EXPECT_EQ(why, "the game is larger than 16 MiB");
    // A save killed mid-write left its temporary file: the next save removes it.
    dir.Write("docs2/GameCenter/SaveData.tmp2147483646-0", "half");
    ASSERT_TRUE(WriteSavedGame(dir.Join("docs2"), "whole", &why)) << why;
    EXPECT_EQ(FilesIn(dir.Join("docs2/GameCenter")), 1u);
}

}  // namespace
