// The application delegate's part in rewarded videos: it starts the ad networks and the analytics client, and
// answers the networks' callbacks.
#include "platform/host/halvorn_app_delegate.h"

#include <cstdio>

#include "platform/media/simple_audio_engine.h"
#include "platform/services/analytics_client.h"
#include "platform/services/service_events.h"
#include "platform/services/service_settings.h"

namespace {

void Log(const char* text) { std::fprintf(stderr, "gamehost: %s\n", text); }

void SetMute(bool mute) {
    if (SimpleAudioEngine* engine = SimpleAudioEngine::existingEngine()) engine->setMute(mute);
}

}  // namespace

void HalvornAppDelegate::StartAdvertisingAndAnalytics() {
    const ServiceSettings settings = ReadServiceSettings();
    adPlacement_ = settings.fallbackPlacement;
    RewardedVideoAds::Shared().Start(this, settings);
    AnalyticsClient& analytics = AnalyticsClient::Shared();
    analytics.SetEnabledInfoLog(true);
    analytics.SetEnabledVerboseLog(true);
    analytics.ConfigureBuild(settings.analyticsBuild);
    analytics.Initialize(settings.analyticsGameKey, settings.analyticsGameSecret);
}

void HalvornAppDelegate::OnFallbackAdStarted() { SetMute(true); }

void HalvornAppDelegate::OnFallbackAdFinished(int finishState) {
    SetMute(false);
    service_events::Post(finishState == 2 ? "onAdCompleted" : "onAdSkipped", "unityads", "", "");
    AnalyticsClient::Shared().AddAdEvent("show", "unityads", adPlacement_);
    if (finishState == 2) AnalyticsClient::Shared().AddAdEvent("reward received", "unityads", adPlacement_);
}

void HalvornAppDelegate::OnPrimaryAdRewarded(const std::string& currency, double amount) {
    std::fprintf(stderr, "gamehost: Reward received with currency %s , amount %lf\n", currency.c_str(), amount);
    service_events::Post("onAdCompleted", "admob", "", "");
    AnalyticsClient::Shared().AddAdEvent("reward received", "admob", adPlacement_);
}

void HalvornAppDelegate::OnPrimaryAdLoaded() { Log("Reward based video ad is received."); }
void HalvornAppDelegate::OnPrimaryAdOpened() { Log("Opened reward based video ad."); }

void HalvornAppDelegate::OnPrimaryAdStarted() {
    Log("Reward based video ad started playing.");
    AnalyticsClient::Shared().AddAdEvent("show", "admob", adPlacement_);
}

void HalvornAppDelegate::OnPrimaryAdCompleted() { Log("Reward based video ad has completed."); }

void HalvornAppDelegate::OnPrimaryAdClosed() {
    Log("Reward based video ad is closed.");
    RewardedVideoAds::Shared().RequestPrimaryVideo();
}

void HalvornAppDelegate::OnPrimaryAdLeftApp() {
    Log("Reward based video ad will leave application.");
    service_events::Post("onAdSkipped", "admob", "", "");
}

void HalvornAppDelegate::OnPrimaryAdLoadFailed() { Log("Reward based video ad failed to load."); }
