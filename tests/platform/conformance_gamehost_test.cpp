// Whole runs of gamehost over bundles built with kelo-movie: the trace output of frame scripts and clip handlers,
// in order, as a game sees it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

std::string BinDir() {
    if (const char* dir = std::getenv("KELO_BIN_DIR")) return dir;
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

struct HostRun {
    int status = -1;
    std::vector<std::string> lines;
    std::string err;
};

// Builds the bundle from the description and runs it headless for the frames at the given delta time.
HostRun RunMovie(const kelo_test::TempDir& dir, const std::string& movie, int frames, const char* dt) {
    dir.Write("game/movie.json", movie);
    HostRun run;
    const std::string build = BinDir() + "/kelo-movie build '" + dir.Join("game/movie.json") + "' '" +
                              dir.Join("game/app.kelo") + "' > /dev/null";
    if (std::system(build.c_str()) != 0) {
        ADD_FAILURE() << "kelo-movie failed";
        return run;
    }
    dir.Write("game/media/.keep", "");
    const std::string command = "SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null " + BinDir() + "/gamehost --headless" +
                                " --frames " + std::to_string(frames) + " --dt " + dt + " '" + dir.Join("game") +
                                "' > '" + dir.Join("stdout") + "' 2> '" + dir.Join("stderr") + "'";
    const int status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream out(kelo_test::ReadWholeFile(dir.Join("stdout")));
    for (std::string line; std::getline(out, line);) run.lines.push_back(line);
    run.err = kelo_test::ReadWholeFile(dir.Join("stderr"));
    return run;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += (text.empty() ? "" : " ") + line;
    return text;
}

// The root plays a 3-frame span holding the clip "kid" and a 1-frame span; the kid loops over two 1-frame spans.
// Every handler traces, and the kid's onUnload is still installed when the host quits.
const char* kConformanceMovie = R"~({"header": {"frame_rate": 32, "canvas": [0, 0, 320, 240]},
  "symbols": [{"type": "movieclip", "name": "Kid", "timeline": {"layers": [{"keyframes": [
    {"duration": 1, "script": "trace('k0') function this:onEnterFrame() trace('ke') end function this:onUnload() trace('kunload') end function this:onEndScene() trace('kend') end"},
    {"duration": 1, "script": "trace('k1')"}]}]}}],
  "scenes": [{"layers": [{"keyframes": [
    {"duration": 3, "script": "trace('r0') function game:onEnterFrame(dt) trace('re', dt) end function game:onLoad() trace('rload') end function game:onEndScene() trace('rend') end",
     "elements": [{"type": "symbol", "symbol": "Kid", "name": "kid"}]},
    {"duration": 1, "script": "trace('r1')"}]}]}]})~";

TEST(GameHostPlayback, FrameScriptsAndHandlersTraceInTreeOrder) {
    kelo_test::TempDir dir;
    const HostRun run = RunMovie(dir, kConformanceMovie, 6, "0.03125");
    // Quitting with the kid on stage runs its onUnload after the host is gone: the run must still end cleanly.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Joined(run.lines),
              // Start: the kid's span script, the root's span script, the root's onLoad.
              "k0 r0 rload "
              // Each frame: the kid steps inside the root's scene, then the root's onEnterFrame with the delta.
              "ke re:0.03125 "
              "k1 ke kend re:0.03125 "
              "k0 ke re:0.03125 "
              // Frame 3 leaves the kid's span before the new span's script; the root's step past it ends the scene.
              "kunload r1 re:0.03125 rend "
              "k0 r0 ke re:0.03125 "
              "k1 ke kend re:0.03125");
}

TEST(GameHostPlayback, AStallAdvancesTwoFixedStepsAtMost) {
    kelo_test::TempDir dir;
    // A quarter second per frame at 32 fps. The director's first tick has no elapsed time (one step, owed back by
    // the second tick); from then on each update adds two steps: one advance of 1/16 s, one clip step of two
    // frames, so the root visits frames 0, 1, 2, 3, 5 and skips the fifth span.
    const HostRun run = RunMovie(dir, R"~({"header": {"frame_rate": 32}, "scenes": [{"layers": [{"keyframes": [
      {"duration": 1, "script": "trace('a') function game:onEnterFrame(dt) trace('e', dt) end"},
      {"duration": 1, "script": "trace('b')"}, {"duration": 1, "script": "trace('c')"},
      {"duration": 1, "script": "trace('d')"}, {"duration": 1, "script": "trace('skipped')"},
      {"duration": 4}]}]}]})~",
                                 5, "0.25");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Joined(run.lines), "a e:0.03125 b e:0.03125 c e:0.0625 d e:0.0625 e:0.0625");
}

// In a process of its own: only the first few script errors of a process are reported.
TEST(GameHostPlayback, FailingScriptsAndHandlersDoNotStopTheTree) {
    kelo_test::TempDir dir;
    // Layers load last first: the third layer's script does not compile, the second defines the class function,
    // the first holds the kid (whose frame script raises after its trace) and a script of its own.
    const HostRun run = RunMovie(dir, R"~({"header": {"frame_rate": 32},
      "symbols": [{"type": "movieclip", "name": "Kid", "class": "Kid", "timeline": {"layers": [{"keyframes": [
        {"duration": 2, "script": "trace('k0') error('broken frame script')"}]}]}}],
      "scenes": [{"layers": [
        {"keyframes": [{"duration": 4, "script": "trace('r0')", "elements": [{"type": "symbol", "symbol": "Kid"}]}]},
        {"keyframes": [{"duration": 4, "script": "function Kid(o) trace('class') function o:onLoad() trace('kload') end function o:onEnterFrame() trace('ke') error('broken handler') end function o:onEndScene() trace('kend') end end"}]},
        {"keyframes": [{"duration": 4, "script": "this:nope("}]}]}]})~",
                                 3, "0.03125");
    ASSERT_EQ(run.status, 0) << run.err;
    // Only the traces of the movie, whatever the error reporting adds to the output.
    std::vector<std::string> kept;
    for (const auto& line : run.lines)
        if (line == "k0" || line == "class" || line == "kload" || line == "ke" || line == "kend" || line == "r0")
            kept.push_back(line);
    EXPECT_EQ(Joined(kept), "k0 class kload r0 ke ke kend ke");
}

}  // namespace
