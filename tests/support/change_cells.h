#pragma once
// Render tests of items changed after they were drawn: a game runs tests/platform/lua/change_cells.lua over a file
// of cases, each in a cell of its own, and is played headless in the script's variants at once. What the cases
// changed must draw as items made with their final properties, in the frame of the last change, in the frame after
// it (nothing changed then) and 40 frames on, and every case that ends otherwise than it began must show the change.
#include <map>
#include <string>

#include "tests/support/temp_dir.h"

namespace kelo_test {

struct CellsGame {
    std::string symbols;                       // the movie's symbol list, JSON
    std::string background = "0x000000";       // the movie's background colour
    std::map<std::string, std::string> files;  // of the bundle (media files)
    std::string casesLua;                      // the source of media/script/cases.lua
    int width = 0, height = 0;                 // screen = canvas, in pixels
    // Played on OpenGL ES 1.1, which draws some blendings plainly: then only the changed and the fresh variants
    // are played and compared (the ES 2 run checks that every case shows its change).
    bool gles1 = false;
};

// Writes the images the sprite cases place, with kelo-image: game/media/image/quad.png, 12 x 12 of four colours
// (red, green, blue, yellow from the top left), pad.png, a 12 x 12 checker of 3-pixel magenta and cyan squares,
// and a texture pack (listed in media/imagepack/pack.xml) of two frames, "fa.png", a 10 x 10 quad, and "fb.png", a
// 10 x 10 checker.
bool WriteSpriteImages(const TempDir& dir);

// The symbols of those images: "Quad", "Pad", "FrameA", "FrameB" (JSON, without brackets).
extern const char kSpriteImageSymbols[];

// Builds the game in `dir` and checks it (gtest failures, naming the cells that fail).
void ExpectChangedCellsDrawAsFresh(const TempDir& dir, const CellsGame& game);

}  // namespace kelo_test
