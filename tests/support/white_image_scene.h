#pragma once
// A scene a script builds with 'White', an 8 x 8 white image drawn by kelo-image, on a canvas the size of the screen
// (canvas units are screenshot pixels, y down), played headless by gamehost for some frames.
#include <memory>
#include <string>

#include "tests/support/game_bundle.h"
#include "tests/support/screenshot.h"
#include "tests/support/temp_dir.h"

namespace kelo_test {

struct WhiteImageScene {
    std::string background;  // "0xRRGGBB"
    int width = 0, height = 0;
    std::string script;  // runs once, on the first frame
    int frames = 0;
};

// The screenshot of the last frame, or null with the reason in `error` (the bundle not built, the run failed).
std::unique_ptr<Screenshot> PlayWhiteImageScene(const TempDir& dir, const WhiteImageScene& scene, GameHostRun* run,
                                                std::string* error);

}  // namespace kelo_test
