#pragma once
// The rewarded-video advertising client with its two networks, a primary one and a fallback one. This host has no
// ad network: each network's readiness and the outcome of a shown video come from the service settings, and the
// callbacks a real network would make arrive on the main thread while the video is shown.
#include <string>

#include "platform/services/service_settings.h"

class RewardedVideoListener {
public:
    virtual ~RewardedVideoListener() = default;
    virtual void OnFallbackAdReady() = 0;
    virtual void OnFallbackAdError() = 0;
    virtual void OnFallbackAdStarted() = 0;
    // finishState 2 = completed, 1 = skipped.
    virtual void OnFallbackAdFinished(int finishState) = 0;
    virtual void OnPrimaryAdRewarded(const std::string& currency, double amount) = 0;
    virtual void OnPrimaryAdLoaded() = 0;
    virtual void OnPrimaryAdOpened() = 0;
    virtual void OnPrimaryAdStarted() = 0;
    virtual void OnPrimaryAdCompleted() = 0;
    virtual void OnPrimaryAdClosed() = 0;
    virtual void OnPrimaryAdLeftApp() = 0;
    virtual void OnPrimaryAdLoadFailed() = 0;
};

class RewardedVideoAds {
public:
    static RewardedVideoAds& Shared();

    // The fallback network starts with this listener; the primary one requests its first video.
    void Start(RewardedVideoListener* listener, const ServiceSettings& settings);
    // No callback reaches the listener afterwards.
    void Stop();
    void RequestPrimaryVideo();

    bool PrimaryReady() const { return primaryReady_; }
    bool FallbackReady(const std::string& placement) const;
    const std::string& FallbackPlacement() const { return settings_.fallbackPlacement; }
    // Shows the ready video; its callbacks arrive before these return.
    void PresentPrimary();
    void ShowFallback(const std::string& placement);

private:
    RewardedVideoListener* listener_ = nullptr;
    ServiceSettings settings_;
    bool primaryReady_ = false, fallbackReady_ = false;
};
