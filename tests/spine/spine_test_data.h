#pragma once
// Skeleton files for the spine module's tests, made with the project's skeleton and atlas writers.
//
// "hero": atlas page hero.png (64 x 16: four 16 x 16 squares, red, green, blue, white, left to right) with regions
// of those names. Bones root, arm (x 40) and hand (on arm, x 10). Slots in draw order: body (root, region "body"
// showing red, 16 x 16), arm (arm, region "arm" showing green, 16 x 16, dark colour black) and tip (hand, point
// attachment "hand" at (5, 0) turned 90 degrees). Skin "blue" shows blue in the body slot. Events "step" and
// "land". Animations: walk (1 s; event step at 0.5 with string "left"), jump (0.5 s; event land at 0.25), wave
// (1 s; the arm turns to 90 degrees at 0.5 and back).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace spine_test {

std::string HeroJson();
std::string HeroAtlas(const std::string& page = "hero.png");
// RGBA pixels of the hero page.
std::vector<uint8_t> HeroPagePixels();
// hero.json, hero.atlas and hero.png under the folder (ending in "/").
std::map<std::string, std::string> HeroFiles(const std::string& folder = "media/spine/");
// HeroFiles() and an emitter of 8 x 8 particles, lasting 2 s and made without end, drawn with the hero page:
// media/fx/dot.json and media/fx/dot.png.
std::map<std::string, std::string> HeroAndDotFiles();

}  // namespace spine_test
