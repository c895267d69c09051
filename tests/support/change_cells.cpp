/*
 * Builds a game bundle whose keyframe script loads change_cells.lua, plays it headless in several
 * variants on parallel threads, and compares the screenshots cell by cell. ReadLayout parses the
 * grid and case list that the fresh play prints. CellDifference counts differing pixels inside one
 * cell's rectangle. Each Play owns its scratch folder, run result and screenshot; only its own
 * thread writes them, and they are read after every thread has joined. WriteSpriteImages and
 * kSpriteImageSymbols supply image files and matching symbol entries that a CellsGame can use.
 */
#include "tests/support/change_cells.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/game_bundle.h"
#include "tests/support/screenshot.h"
#include "tests/support/source_path.h"

namespace kelo_test {
namespace {

// The plays stop at this frame, one frame after it, or 40 frames after it, so it must match the
// script's last changing update or the plays no longer straddle the change.
constexpr int kLastChange = 5;  // the last update that changes anything (change_cells.lua)

// One headless gamehost run: the variant the script plays, the number of frames before the
// screenshot, and what came out. what() labels failure messages, e.g. "fresh after 6 frames".
struct Play {
    std::string variant;
    int frames = 0;
    std::unique_ptr<TempDir> scratch;  // the host's output files, apart for each play
    GameHostRun run;
    std::unique_ptr<Screenshot> shot;
    std::string what() const { return variant + " after " + std::to_string(frames) + " frames"; }
};

// The grid the fresh play reports: columns per row and the pixel width w and height h of each
// cell. names and same run in parallel, one entry per case line in print order, so index i is cell
// i.
struct Layout {
    int columns = 0, w = 0, h = 0;
    std::vector<std::string> names;  // by cell
    std::vector<bool> same;          // the case ends as it began
};

// Scans every output line. A "cells:columns:w:h" line sets the grid, and a later one overwrites
// it. Each "case" line appends a name and its flag, and lines with other first words are ignored.
// Fails on a case line with no colon after the index, or when no grid of positive sizes or no case
// was seen.
bool ReadLayout(const std::vector<std::string>& lines, Layout* layout) {
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string word;
        std::getline(in, word, ':');
        if (word == "cells") {
            char colon = 0;
            in >> layout->columns >> colon >> layout->w >> colon >> layout->h;
        } else if (word == "case") {
            // case:index:name:same, the name possibly holding colons itself
            std::string index, rest;
            std::getline(in, index, ':');
            std::getline(in, rest);
            // The last colon splits the name from the flag: "case:2:a:b:same" gives index "2" and
            // rest "a:b:same", so the name is "a:b" and same is true.
            const size_t colon = rest.rfind(':');
            if (colon == std::string::npos) return false;
            layout->names.push_back(rest.substr(0, colon));
            // Any flag other than exactly "same" marks a case that must show a change.
            layout->same.push_back(rest.substr(colon + 1) == "same");
        }
    }
    return layout->columns > 0 && layout->w > 0 && layout->h > 0 && !layout->names.empty();
}

// Pixels of cell i that differ between the two shots.
int CellDifference(const Screenshot& a, const Screenshot& b, const Layout& layout, size_t i) {
    // Cells fill rows left to right. With 4 columns of 30 x 20, cell 5 sits in column 1, row 1,
    // with its top left at (30, 20).
    const int x0 = int(i % size_t(layout.columns)) * layout.w, y0 = int(i / size_t(layout.columns)) * layout.h;
    int differing = 0;
    // The cell must lie inside both shots, which the caller checks against the game size before
    // comparing.
    for (int y = y0; y < y0 + layout.h; ++y)
        for (int x = x0; x < x0 + layout.w; ++x) differing += a.At(x, y) != b.At(x, y);
    return differing;
}

}  // namespace

// Each entry's file is an image WriteSpriteImages produces: quad.png and pad.png in media/image,
// and fa.png and fb.png as frames of the texture pack.
const char kSpriteImageSymbols[] = R"(
  {"type": "image", "name": "Quad", "file": "quad.png"},
  {"type": "image", "name": "Pad", "file": "pad.png"},
  {"type": "image", "name": "FrameA", "file": "fa.png"},
  {"type": "image", "name": "FrameB", "file": "fb.png"})";

bool WriteSpriteImages(const TempDir& dir) {
    const std::string images = dir.Join("game/media/image"), packs = dir.Join("game/media/imagepack");
    std::filesystem::create_directories(images);
    std::filesystem::create_directories(packs);
    dir.Write("game/media/imagepack/pack.xml", R"(<packs><list fileName="frames.json" root="media/image/"/></packs>)");
    // Each string is the argument list of one kelo-image call, with paths single-quoted because
    // the command goes through the shell. The atlas step comes last because it reads the fa.png
    // and fb.png written by the two steps before it.
    for (const std::string& args : {"quad 12 12 0xFF0000 0x00FF00 0x0000FF 0xFFFF00 '" + images + "/quad.png'",
                                    "checker 12 12 3 0xFFFF00FF 0xFF00FFFF '" + images + "/pad.png'",
                                    "quad 10 10 0xFFFFFF 0xFF8000 0x00C0C0 0x8000FF '" + dir.Join("fa.png") + "'",
                                    "checker 10 10 2 0xFF20FF20 0xFF202020 '" + dir.Join("fb.png") + "'",
                                    "atlas '" + packs + "/frames.png' '" + packs + "/frames.json' fa.png='" +
                                        dir.Join("fa.png") + "' fb.png='" + dir.Join("fb.png") + "'"})
        if (std::system((BinDir() + "/kelo-image " + args + " > /dev/null").c_str()) != 0) return false;
    return true;
}

// Builds the bundle, plays all variants at once and checks that each run ended with status 0 and
// printed its variant line. Then it compares cells: every changed play must match fresh pixel for
// pixel. The initial play must match fresh for cases flagged same and differ for the rest.
void ExpectChangedCellsDrawAsFresh(const TempDir& dir, const CellsGame& game) {
    const std::string w = std::to_string(game.width), h = std::to_string(game.height);
    // The canvas equals the screen size given to the host. The global built guard makes the
    // keyframe script load and run change_cells.lua only the first time it executes.
    const std::string movie = R"({"header": {"frame_rate": 30, "background": ")" + game.background +
                              R"(", "fit_mode": 1, "canvas": [0, 0, )" + w + ", " + h + R"(]},
      "symbols": [)" + game.symbols +
                              R"(],
      "scenes": [{"layers": [{"name": "cells", "keyframes": [{"duration": 100, "script":
        "if not built then built = true local f = loadfile('media/script/change_cells.lua', tostring) f() end"}]}]}]})";
    // The caller's files are copied so both scripts can be added without touching game; a
    // cases.lua entry in game.files is replaced by casesLua.
    std::map<std::string, std::string> files = game.files;
    files["media/script/change_cells.lua"] = ReadWholeFile(SourcePath("tests/platform/lua/change_cells.lua"));
    files["media/script/cases.lua"] = game.casesLua;
    // Stops the test when the script source came back empty, before a bundle is built around it.
    ASSERT_FALSE(files["media/script/change_cells.lua"].empty());
    std::string error;
    ASSERT_TRUE(MakeGameBundle(dir, "game", movie, files, &error)) << error;

    // Caches that age out what a while went undrawn or unchanged show in the last one.
    std::vector<Play> plays(5);
    plays[0].variant = "fresh", plays[0].frames = kLastChange + 1;
    plays[1].variant = "changed", plays[1].frames = kLastChange;
    plays[2].variant = "changed", plays[2].frames = kLastChange + 1;
    plays[3].variant = "changed", plays[3].frames = kLastChange + 40;
    plays[4].variant = "initial", plays[4].frames = kLastChange + 1;
    // Without the initial play, plays[4] is read only when gles1 is false.
    if (game.gles1) plays.pop_back();
    const std::string api = game.gles1 ? " --gles1" : "";
    std::vector<std::thread> threads;
    // The lambda captures by reference, which holds because plays, w, h and api outlive the join
    // below and plays is not resized after this point.
    for (Play& play : plays) {
        play.scratch.reset(new TempDir);
        threads.emplace_back([&dir, &play, &w, &h, &api] {
            const std::string png = play.scratch->Join("shot.png");
            // Each play gets a documents folder of its own, named after its variant, inside its
            // scratch dir. A dt of 0.0334 s is about one frame at the movie's 30 fps.
            play.run = RunGameHost(*play.scratch, "--headless" + api + " --frames " + std::to_string(play.frames) +
                                                      " --dt 0.0334 --size " + w + "x" + h + " --documents '" +
                                                      play.scratch->Join(play.variant) + "' --screenshot '" + png +
                                                      "' '" + dir.Join("game") + "'");
            // The Screenshot is made even when the host failed; Loaded() is checked after the
            // join.
            play.shot.reset(new Screenshot(png));
        });
    }
    // Every thread must be joined before any ASSERT below can return, or destroying a joinable
    // std::thread would terminate the process.
    for (std::thread& t : threads) t.join();
    for (const Play& play : plays) {
        ASSERT_EQ(play.run.status, 0) << play.what() << "\n" << play.run.err;
        // A script error stops the script where it is: every case must have been built and changed.
        EXPECT_EQ(play.run.err.find("traceback"), std::string::npos) << play.what() << "\n" << play.run.err;
        // The line for the requested variant must appear exactly once.
        ASSERT_EQ(LinesStartingWith(play.run.lines, "variant:" + play.variant).size(), 1u)
            << play.what() << "\n"
            << play.run.out << play.run.err;
        ASSERT_TRUE(play.shot->Loaded()) << play.what();
        ASSERT_EQ(play.shot->w, game.width);
        ASSERT_EQ(play.shot->h, game.height);
    }
    Layout layout;
    // All plays are compared using the grid the fresh play printed.
    ASSERT_TRUE(ReadLayout(plays[0].run.lines, &layout)) << plays[0].run.out;
    ASSERT_LE(layout.columns * layout.w, game.width);
    // Rows are the case count divided by columns, rounded up: 7 cases in 3 columns take 3 rows, so
    // 3 * h must fit in the height.
    ASSERT_LE(int((layout.names.size() + size_t(layout.columns) - 1) / size_t(layout.columns)) * layout.h, game.height);

    const Play& fresh = plays[0];
    for (size_t i = 0; i < layout.names.size(); ++i) {
        // Any differing pixel in a cell fails that cell separately for each of the three frame
        // counts.
        for (const Play* changed : {&plays[1], &plays[2], &plays[3]})
            EXPECT_EQ(CellDifference(*changed->shot, *fresh.shot, layout, i), 0)
                << "pixels of '" << layout.names[i] << "' (cell " << i + 1 << ") that differ between "
                << changed->what() << api << " and " << fresh.what() << api;
        if (game.gles1) continue;
        // For a case not flagged same, no difference means the case draws the same whether or not
        // its change is applied.
        const int change = CellDifference(*plays[4].shot, *fresh.shot, layout, i);
        if (layout.same[i])
            EXPECT_EQ(change, 0) << "'" << layout.names[i] << "' ends as it began, yet it differs from its first look";
        else
            EXPECT_GT(change, 0) << "'" << layout.names[i] << "' shows no change: the case guards nothing";
    }
}

}  // namespace kelo_test
