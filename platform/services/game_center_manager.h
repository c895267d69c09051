#pragma once
// The host's Game Center: a stand-in with the sign-in, reports, screens and one saved game that scripts reach
// through native commands. Outcomes come from the service settings. Sign-in answers at once; reports, saving and
// loading complete on the services' worker thread, as GameKit completes on threads of its own, and post their
// events through service_events.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/services/service_settings.h"
#include "platform/services/service_worker.h"

class GameCenterManager {
public:
    // The process-wide instance, made on first use from ReadServiceSettings.
    static GameCenterManager& Default();

    explicit GameCenterManager(const ServiceSettings& settings);
    ~GameCenterManager();

    bool IsGameCenterAPIAvailable() const { return settings_.gameCenterAvailable; }
    // Runs the sign-in handler: signed in, the unsent reports are sent again (on the worker, after every report
    // already under way); cancelled or failed, Game Center is off for the rest of the process.
    void AuthenticateLocalPlayer();
    // GameKit calls the sign-in handler again when the app returns to the foreground.
    void ApplicationWillEnterForeground();
    void ReportScore(int64_t score, const std::string& leaderboard);
    void ReportAchievement(const std::string& achievement);
    // Screens are shown and closed at once on this host; a log line says which.
    void ShowLeaderboardForCategory(const char* category);
    void ShowAchievements();
    // The documents folder comes from the engine's context at the call.
    void SaveGame(const std::string& text);
    void LoadGame();

    bool HasGameCenter() const { return hasGameCenter_.load(); }
    bool IsAuthenticated() const { return authenticated_.load(); }
    const std::string& PlayerId() const { return settings_.playerId; }
    size_t UnsentScoreCount();
    size_t UnsentAchievementCount();
    // Finishes the work under way (its events go wherever service_events sends them then) and joins the worker.
    void Stop() { worker_.Stop(); }
    // Tests: the documents folder used when the engine has no context.
    void SetDocumentsForTests(const std::string& dir) { testDocuments_ = dir; }

private:
    struct Report {
        uint64_t serial = 0;
        bool achievement = false;
        int64_t score = 0;
        std::string id;  // leaderboard or achievement
    };
    void Send(Report report);
    // The stand-in's network: false while reports fail (the failing-reports setting) or nobody was signed in.
    bool Deliver(const Report& report, bool signedIn);
    void Resend();
    std::string Documents() const;

    const ServiceSettings settings_;
    std::atomic<bool> hasGameCenter_;
    std::atomic<bool> authenticated_{false};
    std::mutex mutex_;  // the two unsent lists and the failure budget
    std::vector<Report> unsentScores_, unsentAchievements_;
    int64_t failuresLeft_ = 0;
    uint64_t nextSerial_ = 1;
    std::string testDocuments_;
    ServiceWorker worker_;
};
