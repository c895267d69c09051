// gamehost makes the documents folder, with its parents, before the game starts, so a save on a fresh machine (or
// into a --documents folder that does not exist yet) lands; a folder it cannot make ends the run with status 2 and
// one line that names the folder and why.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/game_bundle.h"
#include "tests/support/temp_dir.h"

namespace {

// Saves a score as the docs show it and reads it back.
const char kDocumentsFolderMovie[] = R"({
  "header": {"frame_rate": 30, "background": "0x000000", "fit_mode": 1, "canvas": [0, 0, 64, 48]},
  "scenes": [{"layers": [{"keyframes": [{"duration": 2,
    "script": "if not saved then saved = true local path = sys.getDocumentPath() .. '/scores.json' trace(tostring(json.writeFile({best = 12}, path))) trace(json.parseFile(path).best) end"
  }]}]}]
})";

struct FolderCase {
    const char* name;
    std::string env;           // NAME=value words for the host; <tmp> is the test's folder
    std::string documents;     // --documents, or "" for the default
    std::string folder;        // the documents folder the run should have
    std::string fileInTheWay;  // a regular file made before the run, or ""
    std::string failure;       // the one line on standard error when the folder cannot be made, or ""
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

std::string Expand(std::string text, const std::string& tmp) {
    for (size_t at = text.find("<tmp>"); at != std::string::npos; at = text.find("<tmp>", at + tmp.size()))
        text.replace(at, 5, tmp);
    return text;
}

class DocumentsFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(DocumentsFolder, IsMadeBeforeTheGameStartsOrTheRunStops) {
    const FolderCase& c = GetParam();
    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", kDocumentsFolderMovie, {}, &error)) << error;
    if (!c.fileInTheWay.empty()) dir.Write(c.fileInTheWay, "not a folder");
    std::filesystem::create_directories(dir.Join("home"));  // a fresh home: nothing below it
    std::string args = "--headless --frames 2 --dt 0.0334 --size 64x48 ";
    if (!c.documents.empty()) args += "--documents '" + Expand(c.documents, dir.path()) + "' ";
    const kelo_test::GameHostRun run =
        kelo_test::RunGameHost(dir, args + "'" + dir.Join("game") + "'", Expand(c.env, dir.path()));
    const std::string folder = Expand(c.folder, dir.path());
    if (c.failure.empty()) {
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.lines, (std::vector<std::string>{"true", "12"}));
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
        EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/scores.json"));
    } else {
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, Expand(c.failure, dir.path()) + "\n");
        EXPECT_EQ(run.out, "") << "the game started";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentsFolder,
    ::testing::Values(
        FolderCase{"DefaultUnderAFreshHome", "HOME='<tmp>/home' XDG_DATA_HOME= ", "", "<tmp>/home/.local/share/kelo",
                   "", ""},
        FolderCase{"DefaultUnderAMissingDataHome", "HOME='<tmp>/home' XDG_DATA_HOME='<tmp>/data/home' ", "",
                   "<tmp>/data/home/kelo", "", ""},
        FolderCase{"NamedFolderWithMissingParents", "HOME='<tmp>/home' ", "<tmp>/saves/of/game", "<tmp>/saves/of/game",
                   "", ""},
        FolderCase{"NamedFolderUnderAFile", "HOME='<tmp>/home' ", "<tmp>/file/saves", "", "file",
                   "gamehost: cannot make the documents folder <tmp>/file/saves: <tmp>/file is a file, not a folder"},
        FolderCase{"DefaultUnderAFile", "HOME='<tmp>/home' XDG_DATA_HOME='<tmp>/data' ", "", "", "data",
                   "gamehost: cannot make the documents folder <tmp>/data/kelo: <tmp>/data is a file, not a folder"}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

}  // namespace
