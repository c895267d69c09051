// Names a skeleton does not have, in a real player: setAnimation, addAnimation, setMix and setSkin give the script
// what they always did and, with --verbose, name the unknown name once; an enableEvent method the skeleton's table
// does not have is named once, with or without --verbose, when the first event finds it missing.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/spine/spine_test_data.h"
#include "tests/support/game_bundle.h"
#include "tests/support/temp_dir.h"

namespace {

const char kMovie[] = R"~({"header": {"frame_rate": 30, "canvas": [0, 0, 64, 48]},
  "scenes": [{"layers": [{"keyframes": [{"duration": 1, "script":
    "if not started then started = true local f = loadfile('media/script/main.lua', tostring) f() end"
  }]}]}]})~";

// Every call twice: each line comes once all the same.
const char kScript[] = R"(
local spine = package.preload.spine()
local hero = spine.buildSkeleton("media/spine/hero.json", "media/spine/hero.atlas")
for i = 1, 2 do
    trace(tostring(hero:setAnimation(0, "runn", true)) .. " " .. tostring(hero:addAnimation(0, "walkk", true, 0)) ..
          " " .. tostring(hero:setSkin("red")) .. " " .. select("#", hero:setMix("walk", "jumpp", 0.2)))
end
hero:enableEvent("onStpe")
function hero:onStep() trace("never") end
hero:setAnimation(0, "walk", true)
for i = 1, 3 do hero:update(0.4) end
trace("done")
)";

TEST(SkeletonNamesInPlayer, UnknownNamesAreNamedOnce) {
    std::map<std::string, std::string> files = spine_test::HeroFiles();
    files["media/script/main.lua"] = kScript;
    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", kMovie, files, &error)) << error;
    const struct {
        const char* line;
        bool verboseOnly;
    } lines[] = {
        {"skeleton: setAnimation: no animation \"runn\" in this skeleton", true},
        {"skeleton: addAnimation: no animation \"walkk\" in this skeleton", true},
        {"skeleton: setSkin: no skin \"red\" in this skeleton", true},
        {"skeleton: setMix: no animation \"jumpp\" in this skeleton", true},
        {"skeleton: enableEvent(\"onStpe\"): the skeleton's table has no method of that name, so its events are not "
         "delivered",
         false},
    };
    for (const bool verbose : {false, true}) {
        const kelo_test::GameHostRun run = kelo_test::RunGameHost(
            dir, std::string(verbose ? "--verbose " : "") + "--headless --frames 2 '" + dir.Join("game") + "'");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.lines, (std::vector<std::string>{"false false false 0", "false false false 0", "done"}))
            << run.err;
        const std::vector<std::string> err = kelo_test::NonEmptyLines(run.err);
        for (const auto& l : lines)
            EXPECT_EQ(kelo_test::CountLines(err, l.line), verbose || !l.verboseOnly ? 1u : 0u)
                << (verbose ? "verbose: " : "quiet: ") << l.line << "\n"
                << run.err;
    }
}

}  // namespace
