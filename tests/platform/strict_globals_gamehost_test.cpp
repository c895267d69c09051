// Games with a "strict" globals table, whose __index raises for every global never defined, played in gamehost:
// events the host delivers on its own (background, foreground, a text field's result, a command reply) look their
// handler up in the globals. A handler the game did not define is reported as a script error, the run goes on and
// the next delivery still reaches its handler; the host is never aborted by the lookup.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/game_bundle.h"
#include "tests/support/temp_dir.h"

namespace {

// The frame script runs main.lua once; every global it reads then exists (`game`, `sys`, `trace`, `rawget`).
const char kStrictMovie[] = R"({
  "header": {"frame_rate": 30, "background": "0x203040", "fit_mode": 1, "canvas": [0, 0, 320, 240]},
  "scenes": [{"layers": [{"name": "script", "keyframes": [{"duration": 60,
    "script": "if not rawget(_G, 'started') then rawset(_G, 'started', true) local main = loadfile(sys.getResourcePath() .. '/media/script/main.lua', tostring) if type(main) == 'function' then main() else trace(tostring(main)) end end"}]}]}]
})";

// After the case's script: globals turn strict, and the root traces its last frame (the run went on to its end).
// The command onClear takes `player` away (trace, which reads it, raises from then on).
const char kStrictEpilogue[] = R"(
function onClear(G) rawset(_G, "player", nil) end
local frames = 0
function game:onEnterFrame()
  frames = frames + 1
  if frames == 7 then trace("last frame") end
end
setmetatable(_G, {__index = function(t, k) error("undefined global " .. tostring(k), 2) end})
)";

struct StrictCase {
    const char* name;
    const char* script;  // main.lua before the epilogue
    const char* input;   // gamehost --input lines
    std::vector<std::string> lines;
    const char* error;  // what standard error must hold ("" : nothing at all)
};

void PrintTo(const StrictCase& c, std::ostream* out) { *out << c.name; }

class StrictGlobals : public ::testing::TestWithParam<StrictCase> {};

TEST_P(StrictGlobals, MissingHandlersAreReportedAndTheRunGoesOn) {
    const StrictCase& c = GetParam();
    kelo_test::TempDir dir;
    const std::map<std::string, std::string> files = {
        {"media/script/main.lua", std::string(c.script) + kStrictEpilogue},
    };
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", kStrictMovie, files, &error)) << error;
    const std::string args = "--headless --frames 8 --dt 0.0334 --size 320x240 --input '" +
                             dir.Write("input.txt", c.input) + "' '" + dir.Join("game") + "'";
    const kelo_test::GameHostRun run = kelo_test::RunGameHost(dir, args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.lines, c.lines) << run.err;
    if (*c.error) {
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    } else {
        EXPECT_EQ(run.err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Events, StrictGlobals,
    ::testing::Values(
        // The host draws no frames while in the background: the foreground brings the run back.
        StrictCase{"BackgroundWithoutItsHandler",
                   "function onEnterForeground(G) trace('foreground') end\n",
                   "2 background\n3 foreground\n",
                   {"foreground", "last frame"},
                   "undefined global onEnterBackground"},
        // The foreground's handler is missing, the background's is there: each delivery looks its own up.
        StrictCase{"ForegroundWithoutItsHandler",
                   "function onEnterBackground(G) trace('background') end\n",
                   "2 background\n3 foreground\n",
                   {"background", "last frame"},
                   "undefined global onEnterForeground"},
        StrictCase{
            "TextResultWithoutItsHandler", "", "2 text 7 typed\n", {"last frame"}, "undefined global onInputText"},
        // A reply nobody asked for, then one the game handles, in the same dispatch.
        StrictCase{"CommandReplyWithoutItsHandler",
                   "function onOther(G, a, b, c) trace('other ' .. a .. b .. c) end\n",
                   "2 command onReply a b c\n2 command onOther x y\n",
                   {"other xy", "last frame"},
                   "undefined global onReply"},
        // A field's end of editing reaches the engine through the host's callback, which reads `player`: a game that
        // cleared it gets no result, and the host goes on.
        StrictCase{"TextFieldOfAGameWithoutPlayer",
                   "function onInputText(G, id, text) trace('text ' .. text) end\n"
                   "trace('field ' .. sys.addTextInput(20, 20, 200, 40, 'hi', false))\n",
                   "2 command onClear\n3 text 1 typed\n",
                   {"field 1"},
                   "undefined global player"},
        // The player's end reads `player` too.
        StrictCase{"EndOfAGameWithoutPlayer",
                   "trace('start')\n",
                   "2 command onClear\n",
                   {"start"},
                   "undefined global player"}));

}  // namespace
