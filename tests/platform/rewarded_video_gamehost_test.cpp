// Rewarded videos in gamehost: which network shows the video and what the script and the analytics client learn,
// for each outcome the settings choose. The analytics account's secret never reaches any output.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/platform/native_commands_test_bundle.h"
#include "tests/support/temp_dir.h"

namespace {

// show prints each callback's three arguments in brackets, giving the lines compared with
// AdCase::events, such as "> onAdCompleted [admob] [] []".
const char kRewardedVideoMain[] = R"(
local function show(kind, a, b, c) trace('> ' .. kind .. ' [' .. a .. '] [' .. b .. '] [' .. c .. ']') end
function onAdCompleted(g, a, b, c) show('onAdCompleted', a, b, c) end
function onAdSkipped(g, a, b, c) show('onAdSkipped', a, b, c) end
-- Sent on the tick the input names: the ad networks start after the first frame.
function startAd() sendCommand('adstart') end
)";

// The text is split on '\n' and every line containing part is kept; a last line without a newline
// is still checked, and an empty err yields nothing.
std::vector<std::string> ErrLinesWith(const std::string& err, const std::string& part) {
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

// env holds space-separated NAME=value settings for the gamehost run; events are the expected "> "
// lines from the script; analytics are the expected stderr lines containing "analytics".
struct AdCase {
    const char* name;
    std::string env;
    std::vector<std::string> events;
    std::vector<std::string> analytics;
    std::vector<std::string> callbacks;  // the primary network's log lines
};

// With this overload gtest prints the case's name when a parameterised test fails.
void PrintTo(const AdCase& c, std::ostream* os) { *os << c.name; }

class RewardedVideoInGamehost : public ::testing::TestWithParam<AdCase> {};

TEST_P(RewardedVideoInGamehost, OutcomeReachesTheScriptAndTheAnalytics) {
    const AdCase& c = GetParam();
    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(kelo_test::MakeScriptBundle(dir, kRewardedVideoMain, &error)) << error;
    // The analytics credentials are appended after the case's settings on every run, so the check
    // at the end can look for them in the output.
    const std::string env = c.env + " KELO_ANALYTICS_GAME_KEY=0123456789abcdef0123456789abcdef" +
                            " KELO_ANALYTICS_GAME_SECRET=fedcba9876543210fedcba9876543210fedcba98 ";
    // The video's callbacks come while "adstart" runs, so their events arrive on the next ticks.
    const kelo_test::GameHostRun run = kelo_test::RunGameHost(
        dir,
        "--headless --frames 6 --dt 0.02 --size 64x48 --input '" + dir.Write("input.txt", "2 command startAd\n") +
            "' --documents '" + dir.Join("docs") + "' '" + dir.Join("game") + "'",
        env);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(kelo_test::LinesStartingWith(run.lines, "> "), c.events) << run.err;
    EXPECT_EQ(ErrLinesWith(run.err, "analytics"), c.analytics);
    std::vector<std::string> callbacks;
    // Only the gamehost stderr lines that mention "video ad" or "Reward received" count as network
    // callbacks.
    for (const std::string& line : ErrLinesWith(run.err, "gamehost: "))
        if (line.find("video ad") != std::string::npos || line.find("Reward received") != std::string::npos)
            callbacks.push_back(line);
    EXPECT_EQ(callbacks, c.callbacks);
    // A 16-character prefix of each credential must appear in neither stream, so even partial
    // echoing fails the test.
    for (const char* secret : {"fedcba9876543210", "0123456789abcdef"}) {
        EXPECT_EQ(run.err.find(secret), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find(secret), std::string::npos) << run.out;
    }
}

// With no settings the script gets onAdSkipped with empty arguments and no analytics; cases that
// set only the fallback expect unityads and no primary callback lines, and KELO_AD_PLACEMENT
// replaces rewardedVideo in the analytics lines.
INSTANTIATE_TEST_SUITE_P(
    Settings, RewardedVideoInGamehost,
    ::testing::Values(
        AdCase{"NoVideo", "", {"> onAdSkipped [] [] []"}, {}, {}},
        AdCase{"PrimaryCompleted",
               "KELO_AD_PRIMARY=completed KELO_AD_FALLBACK=completed",
               {"> onAdCompleted [admob] [] []"},
               {"gamehost: analytics: ad event show, rewarded video, admob, rewardedVideo",
                "gamehost: analytics: ad event reward received, rewarded video, admob, rewardedVideo"},
               {"gamehost: Reward based video ad is received.", "gamehost: Opened reward based video ad.",
                "gamehost: Reward based video ad started playing.", "gamehost: Reward based video ad has completed.",
                "gamehost: Reward received with currency coins , amount 1.000000",
                "gamehost: Reward based video ad is closed.",
                // The close asks for the next video.
                "gamehost: Reward based video ad is received."}},
        AdCase{"PrimaryLeftTheApp",
               "KELO_AD_PRIMARY=left",
               {"> onAdSkipped [admob] [] []"},
               {"gamehost: analytics: ad event show, rewarded video, admob, rewardedVideo"},
               {"gamehost: Reward based video ad is received.", "gamehost: Opened reward based video ad.",
                "gamehost: Reward based video ad started playing.",
                "gamehost: Reward based video ad will leave application.", "gamehost: Reward based video ad is closed.",
                "gamehost: Reward based video ad is received."}},
        AdCase{"FallbackCompleted",
               "KELO_AD_FALLBACK=completed KELO_AD_PLACEMENT=bonus",
               {"> onAdCompleted [unityads] [] []"},
               {"gamehost: analytics: ad event show, rewarded video, unityads, bonus",
                "gamehost: analytics: ad event reward received, rewarded video, unityads, bonus"},
               {}},
        AdCase{"FallbackSkipped",
               "KELO_AD_FALLBACK=skipped",
               {"> onAdSkipped [unityads] [] []"},
               {"gamehost: analytics: ad event show, rewarded video, unityads, rewardedVideo"},
               {}}),
    [](const ::testing::TestParamInfo<AdCase>& info) { return std::string(info.param.name); });

}  // namespace
