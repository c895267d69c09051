// Vibration and URL opening in gamehost: vibration is a log line; a URL goes to the opener program as its one
// argument, never through a shell, and text that is no URL starts nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/platform/native_commands_test_bundle.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(DeviceCommandsInGamehost, VibrateLogsAndOpenUrlRunsTheOpenerWithOneArgument) {
    kelo_test::TempDir dir;
    const std::string lua = R"(
sendCommand('vibrate')
sendCommand('openurl', 'not a url')
sendCommand('openurl', '-x')
sendCommand('openurl', 'https://example.com/a b')
sendCommand('openurl')
sendCommand('OPENURL', 'https://example.com/')
sendCommand('openurl', 'https://example.com/a?b=1&c=`touch>pwned`;x')
)";
    std::string error;
    ASSERT_TRUE(kelo_test::MakeScriptBundle(dir, lua, &error)) << error;
    // The opener records how many arguments it got and the first; it opens nothing.
    const std::string opener =
        dir.Write("opener.sh", "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" + dir.Join("opened.txt") + "'\n");
    ASSERT_EQ(chmod(opener.c_str(), 0700), 0);
    // The host waits for the openers it started before it ends.
    const kelo_test::GameHostRun run =
        kelo_test::RunGameHost(dir, "--verbose --headless --frames 3 --dt 0.02 --size 64x48 '" + dir.Join("game") + "'",
                               "KELO_URL_OPENER='" + opener + "' ");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("gamehost: vibrate\n"), std::string::npos) << run.err;
    EXPECT_EQ(kelo_test::ReadWholeFile(dir.Join("opened.txt")), "1|https://example.com/a?b=1&c=`touch>pwned`;x\n");
    EXPECT_FALSE(std::filesystem::exists(dir.Join("game/pwned")));
}

}  // namespace
