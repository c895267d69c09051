#include "platform/services/service_settings.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* Value(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

void Unreadable(const char* name) {
    std::fprintf(stderr, "gamehost: %s has a value this host cannot read; the default is kept\n", name);
}

template <class T>
struct Choice {
    const char* text;
    T value;
};

template <class T, size_t N>
void ReadChoice(const char* name, const Choice<T> (&choices)[N], T* out) {
    const char* v = Value(name);
    if (!v) return;
    for (const Choice<T>& c : choices)
        if (std::strcmp(v, c.text) == 0) {
            *out = c.value;
            return;
        }
    Unreadable(name);
}

}  // namespace

ServiceSettings ReadServiceSettings() {
    ServiceSettings s;
    if (const char* v = Value("KELO_HTTP_TIMEOUT")) {
        char* end = nullptr;
        errno = 0;
        const double seconds = std::strtod(v, &end);
        // Up to a day: curl takes milliseconds in a long.
        if (errno == 0 && *end == '\0' && std::isfinite(seconds) && seconds > 0.0 && seconds <= 86400.0)
            s.httpTimeoutSeconds = seconds;
        else
            Unreadable("KELO_HTTP_TIMEOUT");
    }
    static const Choice<bool> kAvailability[] = {{"available", true}, {"unavailable", false}};
    ReadChoice("KELO_GAME_CENTER", kAvailability, &s.gameCenterAvailable);
    static const Choice<SignInOutcome> kSignIn[] = {
        {"ok", SignInOutcome::kOk}, {"cancel", SignInOutcome::kCancel}, {"fail", SignInOutcome::kFail}};
    ReadChoice("KELO_GAME_CENTER_SIGNIN", kSignIn, &s.signIn);
    if (const char* v = Value("KELO_GAME_CENTER_PLAYER")) s.playerId = v;
    if (const char* v = Value("KELO_GAME_CENTER_FAILED_REPORTS")) {
        char* end = nullptr;
        errno = 0;
        const long long n = std::strtoll(v, &end, 10);
        if (errno == 0 && *end == '\0' && n >= 0)
            s.failedReports = n;
        else
            Unreadable("KELO_GAME_CENTER_FAILED_REPORTS");
    }
    static const Choice<AdOutcome> kPrimary[] = {{"none", AdOutcome::kNone},
                                                 {"completed", AdOutcome::kCompleted},
                                                 {"skipped", AdOutcome::kSkipped},
                                                 {"left", AdOutcome::kLeftApp}};
    ReadChoice("KELO_AD_PRIMARY", kPrimary, &s.primaryAd);
    static const Choice<AdOutcome> kFallback[] = {
        {"none", AdOutcome::kNone}, {"completed", AdOutcome::kCompleted}, {"skipped", AdOutcome::kSkipped}};
    ReadChoice("KELO_AD_FALLBACK", kFallback, &s.fallbackAd);
    if (const char* v = Value("KELO_AD_PLACEMENT")) s.fallbackPlacement = v;
    if (const char* v = Value("KELO_ANALYTICS_BUILD")) s.analyticsBuild = v;
    if (const char* v = Value("KELO_ANALYTICS_GAME_KEY")) s.analyticsGameKey = v;
    if (const char* v = Value("KELO_ANALYTICS_GAME_SECRET")) s.analyticsGameSecret = v;
    if (const char* v = Value("KELO_URL_OPENER")) s.urlOpener = v;
    return s;
}
