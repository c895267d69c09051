#pragma once
// The outcomes and account values of the host's native services, read from environment variables so that runs
// and tests choose success or failure without code changes. The README lists every variable.
#include <cstdint>
#include <string>

enum class SignInOutcome { kOk, kCancel, kFail };
// What a rewarded video of one ad network does: none = no video ever loads.
enum class AdOutcome { kNone, kCompleted, kSkipped, kLeftApp };

struct ServiceSettings {
    double httpTimeoutSeconds = 30.0;                   // KELO_HTTP_TIMEOUT
    bool gameCenterAvailable = true;                    // KELO_GAME_CENTER=unavailable clears it
    SignInOutcome signIn = SignInOutcome::kOk;          // KELO_GAME_CENTER_SIGNIN=ok|cancel|fail
    std::string playerId = "G:0000000001";              // KELO_GAME_CENTER_PLAYER
    int64_t failedReports = 0;                          // KELO_GAME_CENTER_FAILED_REPORTS: the first N reports fail
    AdOutcome primaryAd = AdOutcome::kNone;             // KELO_AD_PRIMARY=none|completed|skipped|left
    AdOutcome fallbackAd = AdOutcome::kNone;            // KELO_AD_FALLBACK=none|completed|skipped
    std::string fallbackPlacement = "rewardedVideo";    // KELO_AD_PLACEMENT
    std::string analyticsBuild = "1.0";                 // KELO_ANALYTICS_BUILD
    std::string analyticsGameKey, analyticsGameSecret;  // KELO_ANALYTICS_GAME_KEY, KELO_ANALYTICS_GAME_SECRET
    std::string urlOpener = "xdg-open";                 // KELO_URL_OPENER: the program that opens a URL
};

// The current environment; a value that cannot be read keeps the default and says so once on standard error
// (the variable's name only, never its value).
ServiceSettings ReadServiceSettings();
