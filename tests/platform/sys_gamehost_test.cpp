// The sys library as a game sees it in gamehost: tests/platform/lua/sys_in_gamehost.lua runs as the bundle's main
// script on the wall clock (so host-name lookups finish while frames tick) and prints what it found.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/game_bundle.h"
#include "tests/support/source_path.h"
#include "tests/support/temp_dir.h"

namespace {

const char* kSysMovie = R"({
 "header": {"frame_rate": 32, "background": "0x336699", "fit_mode": 1, "canvas": [0, 0, 320, 240]},
 "scenes": [{"layers": [{"name": "main", "keyframes": [{"duration": 1, "script":
   "if not loaded then loaded = true local f = loadfile('media/script/main.lua', sys.tosysstring) if type(f) == 'function' then f() else trace('no main') end end"
 }]}]}]
})";

TEST(SysInGamehost, HostAnswersTextFieldsResourcesAndLookups) {
    kelo_test::TempDir dir;
    const std::string lua = kelo_test::ReadWholeFile(kelo_test::SourcePath("tests/platform/lua/sys_in_gamehost.lua"));
    ASSERT_FALSE(lua.empty());
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(
        dir, "game", kSysMovie, {{"media/script/main.lua", lua}, {"media/data/level.json", "{\"level\": 1}"}}, &error))
        << error;
    dir.Write("input.txt",
              "1 down 1 10 10\n"
              "2 command onOpenField\n"
              // The field reset the pointers: this move of pointer 1 reads as a new press. It comes a few ticks
              // later, so that the queued command has surely run, however busy the machine.
              "6 move 1 20 20\n");
    // The language comes from the locale settings; a temporary folder of our own.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    setenv("TMPDIR", dir.Join("tmp").c_str(), 1);
    const kelo_test::GameHostRun run =
        kelo_test::RunGameHost(dir, "--headless --frames 40 --size 320x240 --documents '" + dir.Join("docs") +
                                        "' --input '" + dir.Join("input.txt") + "' '" + dir.Join("game") + "'");
    unsetenv("LC_ALL");
    unsetenv("TMPDIR");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(kelo_test::LinesStartingWith(run.lines, "> "),
              (std::vector<std::string>{
                  "> documents string:" + dir.Join("docs"),
                  "> resources string:" + dir.Join("game"),
                  "> temporary string:" + dir.Join("tmp") + "/",
                  "> resolution float:320.0 float:240.0",
                  "> screen float:320.0 float:240.0",
                  "> canvas bound float:0.0 float:0.0 float:320.0 float:240.0",
                  "> canvas scale float:1.0 float:1.0",
                  "> dpi float:163.0",
                  "> hz integer:60",
                  "> user string:unknown",
                  "> version string:1.0",
                  "> language string:de-DE",
                  "> os string:ios",
                  "> device id boolean:true boolean:true boolean:true",
                  "> no results integer:0 integer:0 integer:0 integer:0 integer:0 integer:0 integer:0 integer:0 "
                  "integer:0",
                  "> strict boolean:false string:bad argument #1 to 'sys.setDefaultAlphaPixelFormat' (string "
                  "expected, got no value)",
                  "> tosysstring boolean:true string:text",
                  "> json count integer:1",
                  "> json pending integer:1",
                  "> bulk integer:0 integer:0 integer:0",
                  "> missing pack integer:0 integer:0",
                  "> missing package boolean:false",
                  "> list reload boolean:true",
                  "> down 0",
                  "> field integer:1 string:start",
                  "> field text string:changed",
                  "> field closed string:",
                  "> down 0",
                  "> system time after 32 frames boolean:true",
                  // "timeout" while the worker runs, then the table, shared by every letter case.
                  "> localhost string:timeout {loopback} boolean:true boolean:true",
                  // nil once, then a new lookup.
                  "> invalid string:timeout nil timeout",
              }))
        << run.err;
}

}  // namespace
