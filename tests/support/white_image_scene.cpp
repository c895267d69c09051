/*
 * Plays a one-scene game headless and returns its last screenshot. It writes a movie description
 * whose canvas equals the requested size and draws white.png with the kelo-image tool. It then
 * bundles the movie and scene script into dir/game, runs gamehost for scene.frames frames, and
 * loads the PNG that gamehost saved. Each failure stops the chain with a reason in error.
 */
#include "tests/support/white_image_scene.h"

#include <cstdlib>
#include <filesystem>

namespace kelo_test {

std::unique_ptr<Screenshot> PlayWhiteImageScene(const TempDir& dir, const WhiteImageScene& scene, GameHostRun* run,
                                                std::string* error) {
    const std::string w = std::to_string(scene.width), h = std::to_string(scene.height);
    // The keyframe script sets the global built before loading media/script/scene.lua, so only its
    // first run loads and calls the scene script.
    const std::string movie = R"({"header": {"frame_rate": 30, "background": ")" + scene.background +
                              R"(", "fit_mode": 1, "canvas": [0, 0, )" + w + ", " + h + R"(]},
      "symbols": [{"type": "image", "name": "White", "file": "white.png"}],
      "scenes": [{"layers": [{"name": "main", "keyframes": [{"duration": 20, "script":
        "if not built then built = true local f = loadfile('media/script/scene.lua', tostring) f() end"}]}]}]})";
    std::filesystem::create_directories(dir.Join("game/media/image"));
    // Paths are single-quoted for the shell, so they may hold spaces but not quotes.
    const std::string white =
        BinDir() + "/kelo-image fill 8 8 0xFFFFFF '" + dir.Join("game/media/image/white.png") + "' > /dev/null";
    if (std::system(white.c_str()) != 0) {
        *error = "kelo-image could not draw white.png";
        return nullptr;
    }
    if (!MakeGameBundle(dir, "game", movie, {{"media/script/scene.lua", scene.script}}, error)) return nullptr;
    const std::string png = dir.Join("shot.png");
    *run = RunGameHost(dir, "--headless --frames " + std::to_string(scene.frames) + " --dt 0.0334 --size " + w + "x" +
                                h + " --screenshot '" + png + "' '" + dir.Join("game") + "'");
    std::unique_ptr<Screenshot> shot(new Screenshot(png));
    // A zero exit is not enough: the screenshot file must also load.
    if (run->status != 0 || !shot->Loaded()) {
        *error = "gamehost failed: " + run->err;
        return nullptr;
    }
    return shot;
}

}  // namespace kelo_test
