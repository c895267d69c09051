// What gamehost says when media or saves fail: one line on standard error that names the real fault (a directory
// where a file should be is not a missing file, a broken .ogg is not an MP3, a damaged bpk.dat is named, a save that
// cannot be written says why), and the temporary file of a save killed mid-write is removed by the next save.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/package/my_file.h"
#include "script/libs/replace_file.h"
#include "tests/support/game_bundle.h"
#include "tests/support/temp_dir.h"

namespace {

// A frame script that runs `body` once, with `docs` the documents directory.
std::string MediaProblemsMovie(const std::string& body, const std::string& elements = "",
                               const std::string& symbols = "") {
    return R"({
  "header": {"frame_rate": 30, "background": "0x000000", "fit_mode": 1, "canvas": [0, 0, 64, 48]},
  "symbols": [)" +
           symbols +
           R"(],
  "scenes": [{"layers": [{"keyframes": [{"duration": 2, "elements": [)" +
           elements + R"(],
    "script": "if not started then started = true local docs = sys.getDocumentPath() )" +
           body + R"( end"}]}]}]
})";
}

// A label element of the frame, with `fields` added.
std::string MediaProblemsLabel(const std::string& fields) {
    return R"({"type": "label", "x": 0, "y": 0, "width": 60, "height": 30, "font_size": 12, "fill_color": "0xFFFFFFFF", )" +
           fields + "}";
}

struct ProblemCase {
    const char* name;
    std::string movie;
    // Files of the bundle; a value of "<dir>" makes a directory of that name.
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> docsDirs;  // directories made in the documents directory
    std::string line;                   // the one line expected on standard error, after the bundle's path
    std::vector<std::string> traces;
};

void PrintTo(const ProblemCase& c, std::ostream* os) { *os << c.name; }

class MediaProblems : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(MediaProblems, OneLineNamesTheFault) {
    const ProblemCase& c = GetParam();
    kelo_test::TempDir dir;
    std::string error;
    std::map<std::string, std::string> files;
    for (const auto& f : c.files)
        if (f.second != "<dir>") files[f.first] = f.second;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", c.movie, files, &error)) << error;
    for (const auto& f : c.files)
        if (f.second == "<dir>") std::filesystem::create_directories(dir.Join("game/" + f.first));
    const std::string docs = dir.Join("docs");
    std::filesystem::create_directories(docs);
    for (const std::string& d : c.docsDirs) std::filesystem::create_directories(docs + "/" + d);
    const kelo_test::GameHostRun run = kelo_test::RunGameHost(
        dir, "--headless --frames 4 --dt 0.0334 --size 64x48 --documents '" + docs + "' '" + dir.Join("game") + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.lines, c.traces);
    std::string expected = c.line;
    for (const std::string& token : {std::string("<game>"), std::string("<docs>")}) {
        const size_t at = expected.find(token);
        if (at != std::string::npos) expected.replace(at, token.size(), token == "<game>" ? dir.Join("game") : docs);
    }
    EXPECT_EQ(kelo_test::NonEmptyLines(run.err), std::vector<std::string>{expected}) << run.err;
}

const std::string kNotOgg(4000, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, MediaProblems,
    ::testing::Values(
        ProblemCase{"ImageThatIsADirectory",
                    MediaProblemsMovie("", R"({"type": "symbol", "symbol": "Pic", "x": 4, "y": 4})",
                                       R"({"type": "image", "name": "Pic", "file": "pic.png"})"),
                    {{"media/image/pic.png", "<dir>"}},
                    {},
                    "LoadFile:media/image/pic.png: is a directory",
                    {}},
        ProblemCase{"BrokenOggMusic",
                    MediaProblemsMovie("sys.playMusic('media/sound/theme.ogg', false) trace('played')"),
                    {{"media/sound/theme.ogg", kNotOgg}},
                    {},
                    "LoadMusic:media/sound/theme.ogg: not an Ogg Vorbis stream",
                    {"played"}},
        ProblemCase{"MusicThatIsADirectory",
                    MediaProblemsMovie("sys.playMusic('media/sound/theme.ogg', false) trace('played')"),
                    {{"media/sound/theme.ogg", "<dir>"}},
                    {},
                    "LoadMusic:media/sound/theme.ogg: is a directory",
                    {"played"}},
        ProblemCase{"DamagedPackage",
                    MediaProblemsMovie("trace('ran')"),
                    {{"bpk.dat", std::string("\x01\x02\x03\x04\xff\xff\xff\x7f", 8) + std::string(100, 'z')}},
                    {},
                    "<game>/bpk.dat: not a resource package: its directory does not fit the file",
                    {"ran"}},
        ProblemCase{"PackageThatIsADirectory",
                    MediaProblemsMovie("trace('ran')"),
                    {{"bpk.dat", "<dir>"}},
                    {},
                    "<game>/bpk.dat: is a directory",
                    {"ran"}},
        ProblemCase{"JsonSaveOverADirectory",
                    MediaProblemsMovie("trace(tostring(json.writeFile({a = 1}, docs .. '/save.json')))"),
                    {},
                    {"save.json"},
                    "json.writeFile:<docs>/save.json: is a directory",
                    {"false"}},
        ProblemCase{"JsonSaveIntoAMissingFolder",
                    MediaProblemsMovie("trace(tostring(json.writeFile({a = 1}, docs .. '/no/save.json')))"),
                    {},
                    {},
                    "json.writeFile:<docs>/no/save.json: folder not found",
                    {"false"}},
        ProblemCase{"JsonSaveOfANaN",
                    MediaProblemsMovie("trace(tostring(json.writeFile({a = 0/0}, docs .. '/save.json')))"),
                    {},
                    {},
                    "json.writeFile:<docs>/save.json: the table holds a value JSON cannot hold",
                    {"false"}},
        ProblemCase{"LabelWithAMissingBitmapFont",
                    MediaProblemsMovie("", MediaProblemsLabel(R"("font": "Title", "text": "Score")")),
                    {},
                    {},
                    "ReadFont:media/font/Title.fnt: file not found",
                    {}},
        ProblemCase{"LabelWithABitmapFontThatCannotBeRead",
                    MediaProblemsMovie("", MediaProblemsLabel(R"("font": "Title", "text": "Score")")),
                    {{"media/font/Title.fnt",
                      "info face=\"t\" outline=0\ncommon lineHeight=20 base=16 scaleW=64 scaleH=64 pages=1\n"
                      "kerning first=65 second=66\n"}},
                    {},
                    "ReadFont:media/font/Title.fnt: line 3 cannot be read: kerning first=65 second=66",
                    {}},
        ProblemCase{
            "LabelWithMarkupThatIsNotWellFormed",
            MediaProblemsMovie("", MediaProblemsLabel(R"("text": "<t>broken <b color=\"0xFFFF4040\">unclosed</t>")")),
            {},
            {},
            "Label markup cannot be read (Error reading end tag. at line 1, column 41): "
            "\"<t>broken <b color=\"0xFFFF4040\">unclosed</t>\"",
            {}},
        ProblemCase{
            "XmlSaveOverADirectory",
            MediaProblemsMovie("trace(tostring(package.preload.xml().writeFile({{xml = 'a'}}, docs .. '/save.xml')))"),
            {},
            {"save.xml"},
            "xml.writeFile:<docs>/save.xml: is a directory",
            {"false"}}),
    [](const ::testing::TestParamInfo<ProblemCase>& info) { return std::string(info.param.name); });

// Allowed but most likely mistaken, so told only with --verbose, once each: loadfile of a file that is not there
// (scripts get nil) and a clip symbol whose class names no global function (nothing is called).
TEST(VerboseNotes, AMissingScriptFileAndAClassWithoutAFunctionAreToldOnceEach) {
    kelo_test::TempDir dir;
    const std::string movie = MediaProblemsMovie(
        "for i = 1, 2 do trace(tostring(loadfile(sys.getResourcePath() .. '/media/script/mian.lua', tostring))) "
        "game:AddSymbol('Enemy', 'enemy' .. i) end function makeEnemy(o) trace('made') end",
        "",
        R"({"type": "movieclip", "name": "Enemy", "class": "makeEnmy", "timeline": {"layers": [{"keyframes": [
              {"elements": [{"type": "rectangle", "width": 4, "height": 4, "fill_color": "0xFF0000"}]}]}]}})");
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", movie, {}, &error)) << error;
    const std::string args = "--headless --frames 4 --dt 0.0334 --size 64x48 --documents '" + dir.Join("docs") + "' ";
    const std::vector<std::string> traces = {"nil", "nil"};
    const kelo_test::GameHostRun quiet = kelo_test::RunGameHost(dir, args + "'" + dir.Join("game") + "'");
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.lines, traces);
    EXPECT_EQ(quiet.err, "");
    const kelo_test::GameHostRun verbose = kelo_test::RunGameHost(dir, args + "--verbose '" + dir.Join("game") + "'");
    ASSERT_EQ(verbose.status, 0) << verbose.err;
    EXPECT_EQ(verbose.lines, traces);
    const std::vector<std::string> lines = kelo_test::NonEmptyLines(verbose.err);
    EXPECT_EQ(kelo_test::LinesStartingWith(lines, "loadfile:"),
              std::vector<std::string>{"loadfile:" + dir.Join("game") + "/media/script/mian.lua: no such file"})
        << verbose.err;
    EXPECT_EQ(kelo_test::LinesStartingWith(lines, "class "),
              std::vector<std::string>{"class makeEnmy: no global function of that name when the clip was built; "
                                       "not called"})
        << verbose.err;
}

// Root reads every file, so permission denied cannot be staged here: the texts of the error values are checked.
TEST(MediaProblemTexts, ReadAndWriteFailuresSayWhatIsWrong) {
    EXPECT_EQ(MyFile::FailureText(ENOENT), "file not found");
    EXPECT_EQ(MyFile::FailureText(EACCES), "permission denied");
    EXPECT_EQ(MyFile::FailureText(EISDIR), "is a directory");
    EXPECT_EQ(MyFile::FailureText(EIO), "input/output error");
    EXPECT_EQ(kelo::WriteFailureText(EACCES), "permission denied");
    EXPECT_EQ(kelo::WriteFailureText(EROFS), "permission denied");
    EXPECT_EQ(kelo::WriteFailureText(ENOENT), "folder not found");
    EXPECT_EQ(kelo::WriteFailureText(ENOSPC), "no space left on device");
    kelo_test::TempDir dir;
    std::filesystem::create_directories(dir.Join("folder"));
    MyFile file;
    EXPECT_FALSE(file.Open(dir.Join("missing").c_str(), dir.path()));
    EXPECT_EQ(MyFile::LastFailure(), "file not found");
    EXPECT_FALSE(file.Open(dir.Join("folder").c_str(), dir.path()));
    EXPECT_EQ(MyFile::LastFailure(), "is a directory");
    dir.Write("here", "x");
    EXPECT_TRUE(file.Open(dir.Join("here").c_str(), dir.path()));
    EXPECT_EQ(MyFile::LastFailure(), "");
}

// A save killed while writing leaves <name>.tmp<pid>-<n>; the next save of that name removes those of processes that
// no longer run, and nothing else.
TEST(MediaProblemTexts, TheNextSaveRemovesTheTemporaryFilesOfKilledSaves) {
    kelo_test::TempDir dir;
    const std::string path = dir.Join("save.json");
    dir.Write("save.json.tmp2147483646-0", "half");  // no process has this id
    dir.Write("save.json.tmp2147483646-17", "half");
    dir.Write("save.json.tmp1-0", "init's own");  // a running process
    dir.Write("save.json.tmpx-0", "not ours");
    dir.Write("other.json.tmp2147483646-0", "another file's");
    std::string why;
    ASSERT_TRUE(kelo::WriteFileReplacing(path.c_str(), "{}", 2, nullptr, &why)) << why;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"other.json.tmp2147483646-0", "save.json", "save.json.tmp1-0",
                                              "save.json.tmpx-0"}));
    EXPECT_FALSE(kelo::WriteFileReplacing(dir.Join("save.json/inner").c_str(), "{}", 2, nullptr, &why));
    EXPECT_EQ(why, "not a folder");
}

}  // namespace
