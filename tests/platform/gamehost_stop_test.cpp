// gamehost stops on SIGTERM at the next frame boundary, with no script error when the scripts return and with
// "interrupted!" and a traceback at the loop when one never returns; either way it shuts down by itself.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "tests/support/game_bundle.h"
#include "tests/support/temp_dir.h"

namespace {

// The frame script runs `body` once; the body writes the file "looping" in the working directory (the bundle) just
// before it starts to loop.
std::string GamehostStopMovie(const std::string& body) {
    return R"({
  "header": {"frame_rate": 30, "background": "0x000000", "fit_mode": 1, "canvas": [0, 0, 64, 48]},
  "scenes": [{"layers": [{"name": "main", "keyframes": [{"duration": 2, "script": "if not started then started = true function mark() io.open('looping', 'w'):close() end )" +
           body + R"( end"}]}]}]
})";
}

struct StopCase {
    const char* name;
    const char* body;
    // What standard error must hold: null for nothing at all (the scripts returned), "" for anything.
    const char* said;
    const char* blame = nullptr;  // with a traceback, a piece of its line for the loop
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class GameHostStop : public ::testing::TestWithParam<StopCase> {};

bool WaitFor(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST_P(GameHostStop, SigtermEndsTheLoopAndTheHostShutsDownItself) {
    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "loop", GamehostStopMovie(GetParam().body), {}, &error)) << error;
    const std::string bundle = dir.Join("loop"), host = kelo_test::BinDir() + "/gamehost";
    const std::string err = dir.Join("err");

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) _exit(127);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        // On the wall clock, so an idle game waits between frames as on a device.
        execl(host.c_str(), host.c_str(), "--headless", bundle.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    bool exited = false;
    auto reaped = [&] {
        if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
        return exited;
    };
    // Start-up may be slow on a busy machine; the script's mark says it is looping (or idling) now.
    const bool looping = WaitFor([&] { return reaped() || std::filesystem::exists(bundle + "/looping"); }, 60.0);
    ASSERT_FALSE(exited) << kelo_test::ReadWholeFile(err);
    ASSERT_TRUE(looping);
    kill(pid, SIGTERM);
    const bool stopped = WaitFor(reaped, 30.0);
    if (!stopped) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(stopped) << "gamehost ignored SIGTERM";
    // It left its loop and returned on its own: an exit status, not death by the signal.
    ASSERT_TRUE(WIFEXITED(status)) << kelo_test::ReadWholeFile(err);
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    const std::string text = kelo_test::ReadWholeFile(err);
    const StopCase& c = GetParam();
    if (!c.said) {
        EXPECT_EQ(text, "") << "an idle game stops without any script error";
        return;
    }
    EXPECT_NE(text.find(c.said), std::string::npos) << text;
    if (c.blame) {
        EXPECT_NE(text.find("stack traceback"), std::string::npos) << text;
        EXPECT_NE(text.find(c.blame), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Loops, GameHostStop,
    ::testing::Values(StopCase{"FrameScript", "mark() while true do end", "interrupted!", "[string \"root\"]:1:"},
                      StopCase{"HandlerCatchingErrors",
                               "function game:onEnterFrame() mark() while true do pcall(function() "
                               "while true do end end) end end",
                               "interrupted!", "[string \"root\"]:1:"},
                      // Handlers run every frame and return: the signal comes between frames.
                      StopCase{"Idle",
                               "local n = 0 function game:onEnterFrame() n = n + 1 if n == 3 "
                               "then mark() end end function game:onTouchBegin() end",
                               nullptr},
                      // The message handler itself never returns: its errors come every frame, and the signal
                      // still ends the game.
                      StopCase{"LoopingMessageHandler",
                               "function traceback(m) return traceback(m) end function "
                               "game:onEnterFrame() mark() error('x') end",
                               ""},
                      // A handler of the script's own xpcall is out of the interrupt's reach (Lua keeps hooks off
                      // while it runs): the grace period ends the game.
                      StopCase{"HandlerOfXpcallThatNeverReturns",
                               "mark() xpcall(error, function() while true do end end, 'x')",
                               "did not stop within 10 seconds of the signal"}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

}  // namespace
