/*
 * Implements a Game Center whose outcomes all come from the service settings, read once for the
 * process-wide instance. A score or achievement report gets a serial under the mutex and is handed
 * to the worker. There, Deliver either logs it or, when it was made signed out or failures remain
 * in the budget, files it in the unsent list for its kind. A successful sign-in posts Resend to
 * the same worker, so it runs after every report queued before it and retries each unsent one.
 * Saving and loading also run on the worker and answer through service_events.
 */
#include "platform/services/game_center_manager.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "engine/context.h"
#include "platform/services/saved_game_file.h"
#include "platform/services/service_events.h"
#include "platform/services/utf8_check.h"

GameCenterManager& GameCenterManager::Default() {
    static GameCenterManager manager(ReadServiceSettings());
    return manager;
}

// failuresLeft_ starts at the settings' count of failing reports. With 2, the first two delivery
// attempts fail, whether the player is signed in or not.
GameCenterManager::GameCenterManager(const ServiceSettings& settings)
    : settings_(settings), hasGameCenter_(settings.gameCenterAvailable), failuresLeft_(settings.failedReports) {}

// Stopping the worker in the body means the queued tasks, which use this, finish before the lists
// and the mutex are destroyed.
GameCenterManager::~GameCenterManager() { worker_.Stop(); }

void GameCenterManager::AuthenticateLocalPlayer() {
    if (!hasGameCenter_) return;
    switch (settings_.signIn) {
        case SignInOutcome::kOk:
            authenticated_ = true;
            // Resend is posted rather than called so that it queues behind every report already on
            // the worker. Those reports captured signedIn as false, so they fail and land in the
            // lists before Resend copies them.
            worker_.Post([this] { Resend(); });
            break;
        case SignInOutcome::kCancel:
        case SignInOutcome::kFail:
            authenticated_ = false;
            // Nothing sets hasGameCenter_ back. Reports and screens return early from now on, and
            // saves and loads post failure.
            hasGameCenter_ = false;
            std::fprintf(stderr, "gamehost: Game Center: sign-in %s; Game Center is off until the game restarts\n",
                         settings_.signIn == SignInOutcome::kCancel ? "cancelled" : "failed");
            break;
    }
}

// A player who gave up or failed sign-in is not asked again, because AuthenticateLocalPlayer
// returns while hasGameCenter_ is false.
void GameCenterManager::ApplicationWillEnterForeground() { AuthenticateLocalPlayer(); }

void GameCenterManager::ReportScore(int64_t score, const std::string& leaderboard) {
    if (!hasGameCenter_) return;
    Report report;
    report.score = score;
    report.id = leaderboard;
    Send(std::move(report));
}

void GameCenterManager::ReportAchievement(const std::string& achievement) {
    if (!hasGameCenter_) return;
    Report report;
    report.achievement = true;
    report.id = achievement;
    Send(std::move(report));
}

void GameCenterManager::Send(Report report) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Serials are unique per manager, so Resend removes exactly the report it delivered even
        // when two reports share an id and a score.
        report.serial = nextSerial_++;
    }
    // A report made while nobody is signed in fails, whenever the worker gets to it.
    const bool signedIn = authenticated_;
    // The report is copied into the task. A failed one is appended to the list for its kind, so
    // each list keeps the order of its failures.
    worker_.Post([this, report, signedIn] {
        if (Deliver(report, signedIn)) return;
        std::lock_guard<std::mutex> lock(mutex_);
        (report.achievement ? unsentAchievements_ : unsentScores_).push_back(report);
    });
}

bool GameCenterManager::Deliver(const Report& report, bool signedIn) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // With failuresLeft_ at 1 and the player signed in, the first report fails and brings it
        // to 0, and the next succeeds. A signed-out report also uses up one failure while any
        // remain.
        if (!signedIn || failuresLeft_ > 0) {
            if (failuresLeft_ > 0) --failuresLeft_;
            std::fprintf(stderr, "gamehost: Game Center: the %s report failed; it is kept for the next sign-in\n",
                         report.achievement ? "achievement" : "score");
            return false;
        }
    }
    if (report.achievement)
        std::fprintf(stderr, "gamehost: Game Center: achievement \"%s\" reported (100%%)\n", report.id.c_str());
    else
        std::fprintf(stderr, "gamehost: Game Center: score %lld reported to leaderboard \"%s\"\n",
                     static_cast<long long>(report.score), report.id.c_str());
    return true;
}

// Every unsent report is sent once more; each that gets through leaves its list, the others wait for the next
// sign-in. Runs on the worker, after every report that was under way when the player signed in.
void GameCenterManager::Resend() {
    // Copying under the lock and releasing it is required, because Deliver takes the same
    // non-recursive mutex. Reports whose retry fails stay in their lists untouched.
    std::vector<Report> pending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending = unsentScores_;
        pending.insert(pending.end(), unsentAchievements_.begin(), unsentAchievements_.end());
    }
    for (const Report& report : pending) {
        // Here authenticated_ is read at retry time, not captured, so reports kept from a
        // signed-out time can now succeed.
        if (!Deliver(report, authenticated_)) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        auto& list = report.achievement ? unsentAchievements_ : unsentScores_;
        // Only the entry with this serial is erased, even if equal reports were added to the list
        // while the loop ran.
        list.erase(std::remove_if(list.begin(), list.end(), [&](const Report& r) { return r.serial == report.serial; }),
                   list.end());
    }
}

size_t GameCenterManager::UnsentScoreCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return unsentScores_.size();
}

size_t GameCenterManager::UnsentAchievementCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return unsentAchievements_.size();
}

void GameCenterManager::ShowLeaderboardForCategory(const char* category) {
    if (!hasGameCenter_) return;
    // A null or empty category shows every leaderboard; the bridge always passes null.
    if (category && *category)
        std::fprintf(stderr, "gamehost: Game Center: leaderboard \"%s\" shown and closed\n", category);
    else
        std::fprintf(stderr, "gamehost: Game Center: leaderboards shown and closed\n");
}

void GameCenterManager::ShowAchievements() {
    if (!hasGameCenter_) return;
    std::fprintf(stderr, "gamehost: Game Center: achievements shown and closed\n");
}

std::string GameCenterManager::Documents() const {
    // The engine's context wins, and testDocuments_ is used only when there is none.
    if (kelo::IContext* context = kelo::GetContext()) return context->GetDocumentPath();
    return testDocuments_;
}

void GameCenterManager::SaveGame(const std::string& text) {
    if (!hasGameCenter_) {
        service_events::Post("onSaveGameFailed", "", "", "");
        return;
    }
    // Signed out, the call starts another sign-in, but this save still fails at once; the script
    // has to ask again.
    if (!authenticated_) {
        AuthenticateLocalPlayer();
        service_events::Post("onSaveGameFailed", "", "", "");
        return;
    }
    // The path and the text are captured by value, so the task needs nothing from the manager when
    // it runs.
    worker_.Post([documents = Documents(), text] {
        std::string why;
        const bool saved = WriteSavedGame(documents, text, &why);
        if (!saved) std::fprintf(stderr, "gamehost: Game Center: the game could not be saved: %s\n", why.c_str());
        service_events::Post(saved ? "onSaveGameSuccess" : "onSaveGameFailed", "", "", "");
    });
}

void GameCenterManager::LoadGame() {
    if (!hasGameCenter_) {
        service_events::Post("onLoadGameFailed", "", "", "");
        return;
    }
    if (!authenticated_) {
        AuthenticateLocalPlayer();
        service_events::Post("onLoadGameFailed", "", "", "");
        return;
    }
    worker_.Post([documents = Documents()] {
        // A missing or unreadable save reaches the script as onLoadGameFailed with no reason
        // given.
        const std::optional<std::string> saved = ReadSavedGame(documents);
        if (!saved) {
            service_events::Post("onLoadGameFailed", "", "", "");
            return;
        }
        // Bytes that are no UTF-8 text arrive as an absent (empty) string.
        service_events::Post("onLoadGameSuccess", IsValidUtf8(*saved) ? saved->c_str() : nullptr, "", "");
    });
}
