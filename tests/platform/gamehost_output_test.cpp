// What gamehost writes: traces line by line even into a pipe, engine diagnostics only with --verbose, and each real
// problem once, however many frames meet it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/game_bundle.h"
#include "tests/support/temp_dir.h"

namespace {

// One image symbol whose file is missing, shown on every frame; the script counts frames and, at frame 40, asks
// for the image again by name (an explicit reload may try the file once more).
const char* kMissingImageMovie = R"({
  "header": {"frame_rate": 30, "background": "0x000000", "fit_mode": 1, "canvas": [0, 0, 64, 48]},
  "symbols": [{"type": "image", "name": "Gone", "file": "missing.png"}],
  "scenes": [{"layers": [{"keyframes": [{"duration": 1,
    "script": "if not started then started = true local frames = 0 function game:onEnterFrame() frames = frames + 1 if frames == 40 then sys.reloadAll('missing') trace('reloaded') end end trace('started') end",
    "elements": [{"type": "symbol", "symbol": "Gone", "x": 4, "y": 4}]}]}]}]
})";

TEST(GameHostOutput, AMissingImageIsReportedOnceAndLookedForOnlyAgainWhenAskedTo) {
    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", kMissingImageMovie, {}, &error)) << error;
    const std::string common = "--headless --frames 80 --dt 0.0334 --size 64x48 '" + dir.Join("game") + "'";
    const std::string report = "LoadFile:media/image/missing.png: file not found";
    const std::string attempt = "LoadFile:media/image/missing.png";  // the diagnostic of each load attempt

    const kelo_test::GameHostRun quiet = kelo_test::RunGameHost(dir, common);
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.lines, (std::vector<std::string>{"started", "reloaded"}));
    // 80 frames draw the image: one line, the problem, and no diagnostics; the reload meets it again, which is noted
    // once.
    EXPECT_EQ(
        kelo_test::NonEmptyLines(quiet.err),
        (std::vector<std::string>{report, "gamehost: a problem repeated; each distinct line is printed only once"}))
        << quiet.err;

    const kelo_test::GameHostRun verbose = kelo_test::RunGameHost(dir, "--verbose " + common);
    ASSERT_EQ(verbose.status, 0) << verbose.err;
    const std::vector<std::string> err = kelo_test::NonEmptyLines(verbose.err);
    // The file is looked for once while drawing, once more for the reload; the problem is still one line.
    EXPECT_EQ(kelo_test::CountLines(err, attempt), 2u) << verbose.err;
    EXPECT_EQ(kelo_test::CountLines(err, report), 1u) << verbose.err;
}

// Ever new problems (a file name with a counter) do not grow the host's memory: only the most recent distinct lines
// are remembered, and one forgotten is printed again when it comes back.
TEST(GameHostOutput, OnlyTheMostRecentDistinctProblemsAreRemembered) {
    kelo_test::TempDir dir;
    std::string error;
    const std::string movie = R"({
  "header": {"frame_rate": 30, "background": "0x000000", "fit_mode": 1, "canvas": [0, 0, 64, 48]},
  "scenes": [{"layers": [{"keyframes": [{"duration": 2,
    "script": "if not started then started = true local function fail(i) json.writeFile({1}, '/nonexistent/kelo/' .. i .. '.json') end for i = 1, 5000 do fail(i) end fail(5000) fail(1) trace('done') end"}]}]}]
})";
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", movie, {}, &error)) << error;
    const kelo_test::GameHostRun run =
        kelo_test::RunGameHost(dir, "--headless --frames 3 --dt 0.0334 --size 64x48 '" + dir.Join("game") + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.lines, (std::vector<std::string>{"done"}));
    const std::vector<std::string> err = kelo_test::NonEmptyLines(run.err);
    const auto failed = [&](int i) {
        const std::string head = "json.writeFile:/nonexistent/kelo/" + std::to_string(i) + ".json: ";
        size_t n = 0;
        for (const std::string& line : err) n += line.compare(0, head.size(), head) == 0;
        return n;
    };
    EXPECT_EQ(failed(5000), 1u) << "a recent line is still remembered";
    EXPECT_EQ(failed(1), 2u) << "the first line was forgotten";
    EXPECT_EQ(
        kelo_test::CountLines(err,
                              "gamehost: more than 4096 distinct problems; the least recently seen are forgotten and "
                              "printed again if they recur"),
        1u);
    EXPECT_EQ(kelo_test::CountLines(err, "gamehost: a problem repeated; each distinct line is printed only once"), 1u);
    EXPECT_EQ(err.size(), 5000u + 3u);
}

// Traces arrive through a pipe while the game still runs: the script traces, then never returns.
TEST(GameHostOutput, TracesReachAPipeBeforeTheProcessEnds) {
    kelo_test::TempDir dir;
    std::string error;
    const std::string movie = R"({
  "header": {"frame_rate": 30, "background": "0x000000", "fit_mode": 1, "canvas": [0, 0, 64, 48]},
  "scenes": [{"layers": [{"keyframes": [{"duration": 2,
    "script": "if not started then started = true trace('before the loop') print('second', 2) local n = 0 function game:onEnterFrame() n = n + 1 if n == 3 then while true do end end end end"}]}]}]
})";
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", movie, {}, &error)) << error;
    const std::string host = kelo_test::BinDir() + "/gamehost", bundle = dir.Join("game");

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        if (!std::freopen("/dev/null", "w", stderr)) _exit(127);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        execl(host.c_str(), host.c_str(), "--headless", "--dt", "0.04", bundle.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (text.find("second:2\n") == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char chunk[256];
        const ssize_t n = read(out[0], chunk, sizeof chunk);
        if (n <= 0) break;
        text.append(chunk, static_cast<size_t>(n));
    }
    int status = 0;
    const bool stillRunning = waitpid(pid, &status, WNOHANG) == 0;
    kill(pid, SIGTERM);
    const auto stopEnd = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > stopEnd) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        usleep(20000);
    }
    close(out[0]);
    EXPECT_TRUE(stillRunning) << "the host ended before the test read its traces";
    EXPECT_EQ(text, "before the loop\nsecond:2\n");
}

}  // namespace
