// The Game Center stand-in in gamehost: outcomes chosen by the settings, every event the script sees, the saved
// game's bytes on disk, and failed reports sent again after the next sign-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/platform/native_commands_test_bundle.h"
#include "tests/support/gamehost_process.h"
#include "tests/support/temp_dir.h"

namespace {

// Spliced between single quotes into the Lua source by MainScript, so it holds no quote or
// backslash byte; the SignedIn case also compares the SaveData file byte for byte against it.
const char kText[] = "h\xc3\xa9llo w\xc3\xb6rld \xe2\x9c\x93 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80";

// Each save, load and login handler traces one "> " line and sends the next command, so the events
// come in save, load, login order whether each step succeeds or fails. Both login handlers create
// the file 'done' that the test waits for. The load handler traces whether the loaded string
// equals text, and passes '' in place of it to show.
std::string MainScript() {
    return std::string("local text = '") + kText + R"('
local function show(a, b, c) return '[' .. a .. '] [' .. b .. '] [' .. c .. ']' end
function onSaveGameSuccess(g, a, b, c) trace('> save ok ' .. show(a, b, c)) sendCommand('loadgame') end
function onSaveGameFailed(g, a, b, c) trace('> save failed ' .. show(a, b, c)) sendCommand('loadgame') end
function onLoadGameSuccess(g, a, b, c) trace('> load ok ' .. tostring(a == text) .. ' ' .. show('', b, c)) sendCommand('gplogin') end
function onLoadGameFailed(g, a, b, c) trace('> load failed ' .. show(a, b, c)) sendCommand('gplogin') end
function onGPLoginSuccess(g, a, b, c) trace('> login ' .. show(a, b, c)) io.open('done', 'w'):close() end
function onGPLoginFailed(g, a, b, c) trace('> login failed ' .. show(a, b, c)) io.open('done', 'w'):close() end
-- Called by the input on a later tick: the first frame runs before the sign-in starts.
function begin()
  sendCommand('highscore', 'board', '120')
  sendCommand('highscore', 'board', '0')
  sendCommand('highscore', 'board', '-5')
  sendCommand('highscore', 'board', '12abc')
  sendCommand('highscore')
  sendCommand('achieve', 'first_win')
  sendCommand('viewranking')
  sendCommand('viewachieve')
  sendCommand('savegame', text)
end
)";
}

// Splits err at each newline and keeps, in order, the lines that contain part; a final newline
// adds no empty line, and an empty err gives an empty list.
std::vector<std::string> ErrLines(const std::string& err, const std::string& part) {
    std::vector<std::string> kept;
    size_t start = 0;
    while (start < err.size()) {
        size_t end = err.find('\n', start);
        if (end == std::string::npos) end = err.size();
        const std::string line = err.substr(start, end - start);
        if (line.find(part) != std::string::npos) kept.push_back(line);
        start = end + 1;
    }
    return kept;
}

struct GameCenterCase {
    const char* name;
    std::map<std::string, std::string> env;
    // The trace lines beginning with "> ", expected in this exact order.
    std::vector<std::string> events;
    std::vector<std::string> gameCenterLines;  // standard-error lines naming Game Center, in order
};

// Lets gtest print a case by its name alone instead of its bytes.
void PrintTo(const GameCenterCase& c, std::ostream* os) { *os << c.name; }

class GameCenterInGamehost : public ::testing::TestWithParam<GameCenterCase> {};

TEST_P(GameCenterInGamehost, EventsFollowTheSettings) {
    const GameCenterCase& c = GetParam();
    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(kelo_test::MakeScriptBundle(dir, MainScript(), &error)) << error;
    kelo_test::BackgroundRunSetup setup;
    // --documents puts SaveData under the temporary folder, where it is checked below; the input
    // file calls begin on frame 1.
    setup.args = {"--headless",     "--frames", "100000",
                  "--size",         "64x48",    "--documents",
                  dir.Join("docs"), "--input",  dir.Write("input.txt", "1 command begin\n"),
                  dir.Join("game")};
    setup.env = c.env;
    // Both login handlers create 'done' as the last step of the chain, so the wait ends whether
    // sign-in succeeds or fails.
    setup.ready = [&] { return std::filesystem::exists(dir.Join("game/done")); };
    const kelo_test::BackgroundRun run = kelo_test::RunGameHostUntil(dir, setup);
    ASSERT_TRUE(run.ready) << run.err << run.out;
    // The Lua events must match in order, since each handler sends the next command.
    EXPECT_EQ(kelo_test::LinesStartingWith(run.lines, "> "), c.events) << run.err;
    // Screens answer at once, reports on the worker: the two kinds of line may interleave.
    std::vector<std::string> lines = ErrLines(run.err, "Game Center"), expected = c.gameCenterLines;
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);

    const std::string saved = dir.Join("docs/GameCenter/SaveData");
    // Only the SignedIn case expects a successful save first, so only it may leave a SaveData
    // file.
    if (c.events.front() == "> save ok [] [] []") {
        EXPECT_EQ(kelo_test::ReadWholeFile(saved), kText);
        // The temporary file was renamed into place: nothing else is left in the folder.
        size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Join("docs/GameCenter"))) {
            (void)entry;
            ++files;
        }
        EXPECT_EQ(files, 1u);
    } else {
        // A failed save must not create the file, and no earlier run could have, since each case
        // gets a fresh temporary folder.
        EXPECT_FALSE(std::filesystem::exists(saved));
    }
}

// Every handler fails with three empty arguments; the three cases where Game Center is off share
// this list and differ only in their Game Center lines.
const std::vector<std::string> kOffEvents = {"> save failed [] [] []", "> load failed [] [] []",
                                             "> login failed [] [] []"};

// The cases are a signed-in player with sign-in 'ok', Game Center unavailable, and a sign-in that
// is cancelled or fails. In SignedIn, the scores 0 and -5 and the highscore with no arguments
// produce no report line, while '12abc' is reported as 12.
INSTANTIATE_TEST_SUITE_P(
    Settings, GameCenterInGamehost,
    ::testing::Values(
        GameCenterCase{"SignedIn",
                       {{"KELO_GAME_CENTER_PLAYER", "G:42"}, {"KELO_GAME_CENTER_SIGNIN", "ok"}},
                       {"> save ok [] [] []", "> load ok true [] [] []", "> login [G:42] [] []"},
                       {"gamehost: Game Center: score 120 reported to leaderboard \"board\"",
                        "gamehost: Game Center: score 12 reported to leaderboard \"board\"",
                        "gamehost: Game Center: achievement \"first_win\" reported (100%)",
                        "gamehost: Game Center: leaderboards shown and closed",
                        "gamehost: Game Center: achievements shown and closed"}},
        GameCenterCase{"Unavailable", {{"KELO_GAME_CENTER", "unavailable"}}, kOffEvents, {}},
        GameCenterCase{"SignInCancelled",
                       {{"KELO_GAME_CENTER_SIGNIN", "cancel"}},
                       kOffEvents,
                       {"gamehost: Game Center: sign-in cancelled; Game Center is off until the game restarts"}},
        GameCenterCase{"SignInFailed",
                       {{"KELO_GAME_CENTER_SIGNIN", "fail"}},
                       kOffEvents,
                       {"gamehost: Game Center: sign-in failed; Game Center is off until the game restarts"}}),
    [](const ::testing::TestParamInfo<GameCenterCase>& info) { return std::string(info.param.name); });

// KELO_GAME_CENTER_FAILED_REPORTS=1 makes the first report fail. After two background and
// foreground pairs, at frames 20/21 and 40/41, the failure line and a single "score 77" line are
// expected, so the kept report went out once although two sign-ins followed.
TEST(GameCenterResend, AFailedReportIsSentOnceAfterTheNextSignIn) {
    kelo_test::TempDir dir;
    const std::string lua = R"(
local foregrounds = 0
function begin() sendCommand('highscore', 'board', '77') end
function onEnterForeground()
  foregrounds = foregrounds + 1
  trace('> foreground ' .. foregrounds)
  -- The worker keeps order: once this save is answered, the sign-ins' resends are done.
  if foregrounds == 2 then sendCommand('savegame', 'after') end
end
function onSaveGameSuccess() trace('> saved') io.open('done', 'w'):close() end
)";
    std::string error;
    ASSERT_TRUE(kelo_test::MakeScriptBundle(dir, lua, &error)) << error;
    dir.Write("input.txt", "1 command begin\n20 background\n21 foreground\n40 background\n41 foreground\n");
    kelo_test::BackgroundRunSetup setup;
    setup.args = {
        "--headless",          "--frames",      "100000", "--size", "64x48", "--documents", dir.Join("docs"), "--input",
        dir.Join("input.txt"), dir.Join("game")};
    setup.env = {{"KELO_GAME_CENTER_FAILED_REPORTS", "1"}};
    setup.ready = [&] { return std::filesystem::exists(dir.Join("game/done")); };
    const kelo_test::BackgroundRun run = kelo_test::RunGameHostUntil(dir, setup);
    ASSERT_TRUE(run.ready) << run.err << run.out;
    EXPECT_EQ(kelo_test::LinesStartingWith(run.lines, "> "),
              (std::vector<std::string>{"> foreground 1", "> foreground 2", "> saved"}));
    // Compared in order, not sorted: the failure must come before the resend.
    EXPECT_EQ(
        ErrLines(run.err, "Game Center"),
        (std::vector<std::string>{"gamehost: Game Center: the score report failed; it is kept for the next sign-in",
                                  "gamehost: Game Center: score 77 reported to leaderboard \"board\""}));
}

}  // namespace
