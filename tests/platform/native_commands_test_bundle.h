#pragma once
// A game bundle whose one frame script runs media/script/main.lua once, for the native-command tests: the script
// prints what it learns as "> " lines and writes the file "done" in the bundle when it has seen everything.
#include <map>
#include <string>

#include "tests/support/game_bundle.h"
#include "tests/support/temp_dir.h"

namespace kelo_test {

inline bool MakeScriptBundle(const TempDir& dir, const std::string& mainLua, std::string* error) {
    static const char* kMovie = R"({
 "header": {"frame_rate": 60, "background": "0x000000", "fit_mode": 1, "canvas": [0, 0, 64, 48]},
 "scenes": [{"layers": [{"name": "main", "keyframes": [{"duration": 1, "script":
   "if not loaded then loaded = true local f = loadfile('media/script/main.lua', sys.tosysstring) if type(f) == 'function' then f() else trace('no main') end end"
 }]}]}]
})";
    return MakeGameBundle(dir, "game", kMovie, {{"media/script/main.lua", mainLua}}, error);
}

}  // namespace kelo_test
