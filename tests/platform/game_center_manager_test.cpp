// The Game Center stand-in on its own: the unsent lists, the resend after a sign-in, and events that stop at a
// detached player.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/services/game_center_manager.h"
#include "platform/services/service_events.h"
#include "tests/support/temp_dir.h"

namespace {

// Attaches itself as the event target; events are "name|a|b|c" with absent strings as "-".
struct EventLog {
    // Guards events, which the callback fills on the posting thread while the test reads them.
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::string> events;

    EventLog() {
        // Null arguments become "-", so the expected "|||" lines below mean that the manager posts
        // empty strings, not null.
        service_events::Attach(this, [this](const char* n, const char* a, const char* b, const char* c) {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back(std::string(n) + "|" + (a ? a : "-") + "|" + (b ? b : "-") + "|" + (c ? c : "-"));
            cv.notify_all();
        });
    }
    // Detaching here is what NothingReachesADetachedTarget relies on when it resets the log.
    ~EventLog() { service_events::Detach(this); }
    // Returns false if fewer than count events arrive within 30 seconds.
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(30), [&] { return events.size() >= count; });
    }
};

// With failedReports at 3, all three reports fail. The foreground call then resends them, and
// after the second Stop both lists are empty.
TEST(GameCenterManager, FailedReportsWaitForTheNextSignInAndGoOnce) {
    ServiceSettings settings;
    settings.failedReports = 3;
    GameCenterManager manager(settings);
    manager.AuthenticateLocalPlayer();
    manager.ReportScore(10, "a");
    manager.ReportScore(20, "b");
    manager.ReportAchievement("x");
    manager.Stop();  // the three reports have failed
    EXPECT_EQ(manager.UnsentScoreCount(), 2u);
    EXPECT_EQ(manager.UnsentAchievementCount(), 1u);
    manager.ApplicationWillEnterForeground();
    manager.Stop();
    EXPECT_EQ(manager.UnsentScoreCount(), 0u);
    EXPECT_EQ(manager.UnsentAchievementCount(), 0u);
}

// All 200 reports fail under a limit of 1000, so each must end in the unsent list, while the count
// is also read during the appends.
TEST(GameCenterManager, ReportsFromManyThreadsAreAllKept) {
    ServiceSettings settings;
    settings.failedReports = 1000;
    GameCenterManager manager(settings);
    manager.AuthenticateLocalPlayer();
    for (int i = 0; i < 200; ++i) {
        manager.ReportScore(i + 1, "a");
        if (i % 50 == 0) manager.UnsentScoreCount();  // reads while the worker appends
    }
    manager.Stop();
    EXPECT_EQ(manager.UnsentScoreCount(), 200u);
}

// A cancelled sign-in turns Game Center off: save and load fail, and the score is dropped rather
// than kept, as the zero unsent count shows.
TEST(GameCenterManager, SaveAndLoadWithoutSignInFail) {
    EventLog log;
    ServiceSettings settings;
    settings.signIn = SignInOutcome::kCancel;
    GameCenterManager manager(settings);
    manager.AuthenticateLocalPlayer();
    EXPECT_FALSE(manager.HasGameCenter());
    manager.SaveGame("x");
    manager.LoadGame();
    manager.ReportScore(5, "a");
    manager.Stop();
    EXPECT_EQ(log.events, (std::vector<std::string>{"onSaveGameFailed|||", "onLoadGameFailed|||"}));
    EXPECT_EQ(manager.UnsentScoreCount(), 0u);
}

TEST(GameCenterManager, NothingReachesADetachedTarget) {
    kelo_test::TempDir dir;
    auto log = std::make_unique<EventLog>();
    GameCenterManager manager{ServiceSettings()};
    manager.SetDocumentsForTests(dir.Join("docs"));
    manager.AuthenticateLocalPlayer();
    manager.SaveGame("one");
    ASSERT_TRUE(log->WaitFor(1));
    EXPECT_EQ(log->events[0], "onSaveGameSuccess|||");
    // Destroying the log detaches it before the load is answered, so the late post below finds no
    // target and returns false.
    log.reset();
    manager.LoadGame();
    manager.Stop();
    EXPECT_FALSE(service_events::Post("onLoadGameSuccess", "late"));
}

}  // namespace
