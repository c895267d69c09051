// Script mistakes that give a script nothing to go on (nil, false, a call that never comes) are named once on
// standard error: always where the mistake is certain, with --verbose where the docs put the engine's diagnostics.
// What the script sees is the same either way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/support/game_bundle.h"
#include "tests/support/temp_dir.h"

namespace {

// The frame script runs media/script/main.lua once; run with --frames 2, so the state closes after two frames.
const char kMovie[] = R"~({"header": {"frame_rate": 30, "canvas": [0, 0, 64, 48]},
  "scenes": [{"layers": [{"keyframes": [{"duration": 1, "script":
    "if not started then started = true local f, e = loadfile(sys.getResourcePath() .. '/media/script/main.lua', tostring) if f then f() else trace(tostring(e)) end end"
  }]}]}]})~";

// A ball dropped onto the ground: its first contact begins within the 60 steps.
const char kFallingBall[] = R"(
local physics = package.preload.physics()
local world = physics.createWorld()
world:CreateBody({position = {0, 5}, active = true}):CreateFixture({shape = {type = 2, SetAsBox = {10, 1}}})
local ball = world:CreateBody({type = 2, active = true, awake = true, gravityScale = 1})
ball:CreateFixture({shape = {type = 0, radius = 0.5}, density = 1})
)";

struct Case {
    const char* name;
    std::string script;  // media/script/main.lua
    bool verboseOnly;    // the line comes only with --verbose
    std::string line;    // expected once on standard error ("<bundle>" stands for the bundle's path)
    std::vector<std::string> traces;
    bool packaged = false;  // the scripts go into bpk.dat (main.lua stays loose for the frame script to start)
};

std::vector<Case> Cases() {
    return {
        {"xml.writeFile of one element",
         R"(local xml = package.preload.xml()
            local element = {xml = "settings", music = "0.5"}
            trace(tostring(xml.writeFile(element, "settings.xml")) .. " " .. tostring(xml.writeFile(element, "settings.xml")))
            trace(#xml.parseFile("settings.xml"))
            trace(tostring(xml.writeFile({element}, "list.xml")) .. " " .. xml.parseFile("list.xml")[1].music))",
         false,
         "xml.writeFile: the table's own xml field (\"settings\") and attributes are not written: the table is the "
         "document, a list of top-level elements (write {element})",
         {"true true", "0", "true 0.5"}},
        {"a contact message naming no method",
         std::string(kFallingBall) + R"(world:SetBeginContactMessage("onBgin")
            function world:onBegin() trace("never") end
            for i = 1, 60 do world:Step(1 / 30, 8, 3) end
            trace(string.format("%.1f", ball:GetPos().y)))",
         false,
         "physics: SetBeginContactMessage(\"onBgin\"): the world's table has no method of that name, so the call is "
         "not made",
         {"3.5"}},
        {"SetPos inside a contact callback",
         std::string(kFallingBall) + R"(world:SetBeginContactMessage("onHit")
            function world:onHit() ball:SetPos({0, 0}) trace("hit") end
            for i = 1, 60 do world:Step(1 / 30, 8, 3) end
            trace(string.format("%.1f", ball:GetPos().y)))",
         false,
         "physics: SetPos refused while the world steps or calls back",
         {"hit", "3.5"}},
        {"SetAngle inside a contact callback",
         std::string(kFallingBall) + R"(world:SetBeginContactMessage("onHit")
            function world:onHit() ball:SetAngle(1) end
            for i = 1, 60 do world:Step(1 / 30, 8, 3) end
            trace(string.format("%.1f", ball:GetAngle())))",
         false,
         "physics: SetAngle refused while the world steps or calls back",
         {"0.0"}},
        {"objects never released",
         R"(local physics = package.preload.physics()
            for i = 1, 3 do physics.createWorld() end
            physics.createWorld():Release()
            local astar2 = package.preload.astar2()
            local kept = astar2.createWorld()
            package.preload.grid().createWorld():Release()
            trace("made"))",
         true,
         "never released, freed as the script state closes: 1 astar2 world, 3 physics worlds",
         {"made"}},
        {"loadfile of a bundle-relative path in a packaged game",
         R"(trace(tostring(loadfile("media/script/other.lua", tostring)))
            trace(type(loadfile(sys.getResourcePath() .. "/media/script/other.lua", tostring))))",
         true,
         "loadfile:media/script/other.lua: not in the resource packages (their paths start with "
         "sys.getResourcePath() .. '/', here <bundle>/)",
         {"nil", "function"},
         true},
    };
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST(ScriptMistakesInGameHost, EachIsNamedOnceAndTheScriptSeesTheSame) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        kelo_test::TempDir dir;
        std::string error;
        std::map<std::string, std::string> files = {{"media/script/main.lua", c.script}};
        if (c.packaged) files["media/script/other.lua"] = "return 1";
        ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", kMovie, files, &error)) << error;
        if (c.packaged) {
            dir.Write("src/media/script/main.lua", c.script);
            dir.Write("src/media/script/other.lua", "return 1");
            const std::string pack = "'" + kelo_test::BinDir() + "/kelo-pack' build '" + dir.Join("src") + "' '" +
                                     dir.Join("game") + "/bpk.dat' > /dev/null";
            ASSERT_EQ(std::system(pack.c_str()), 0);
        }
        const std::string line = Replaced(c.line, "<bundle>", dir.Join("game"));
        for (const bool verbose : {false, true}) {
            const kelo_test::GameHostRun run =
                kelo_test::RunGameHost(dir, std::string(verbose ? "--verbose " : "") +
                                                "--headless --frames 2 --dt 0.0333333 '" + dir.Join("game") + "'");
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.lines, c.traces) << run.err;
            const size_t expected = verbose || !c.verboseOnly ? 1 : 0;
            EXPECT_EQ(kelo_test::CountLines(kelo_test::NonEmptyLines(run.err), line), expected)
                << (verbose ? "verbose" : "quiet") << "\n"
                << run.err;
        }
    }
}

}  // namespace
