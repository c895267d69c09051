/*
 * Holds the process-wide analytics client: Initialize stores the account values and marks it
 * started, and from then on each ad event is printed to standard error.
 */
#include "platform/services/analytics_client.h"

#include <cstdio>

AnalyticsClient& AnalyticsClient::Shared() {
    static AnalyticsClient client;
    return client;
}

void AnalyticsClient::Initialize(const std::string& gameKey, const std::string& gameSecret) {
    gameKey_ = gameKey;
    gameSecret_ = gameSecret;
    started_ = true;
}

void AnalyticsClient::AddAdEvent(const char* action, const char* network, const std::string& placement) {
    // Events that arrive before Initialize are dropped, not queued.
    if (!started_) return;
    std::fprintf(stderr, "gamehost: analytics: ad event %s, rewarded video, %s, %s\n", action, network,
                 placement.c_str());
}
