#include "platform/services/rewarded_video_ads.h"

RewardedVideoAds& RewardedVideoAds::Shared() {
    static RewardedVideoAds ads;
    return ads;
}

void RewardedVideoAds::Start(RewardedVideoListener* listener, const ServiceSettings& settings) {
    listener_ = listener;
    settings_ = settings;
    fallbackReady_ = settings_.fallbackAd != AdOutcome::kNone;
    if (listener_ && fallbackReady_) listener_->OnFallbackAdReady();
    RequestPrimaryVideo();
}

void RewardedVideoAds::Stop() {
    listener_ = nullptr;
    primaryReady_ = fallbackReady_ = false;
}

void RewardedVideoAds::RequestPrimaryVideo() {
    if (!listener_) return;
    // Without an outcome in the settings there is no primary network at all, so nothing loads or fails.
    primaryReady_ = settings_.primaryAd != AdOutcome::kNone;
    if (primaryReady_) listener_->OnPrimaryAdLoaded();
}

bool RewardedVideoAds::FallbackReady(const std::string& placement) const {
    return fallbackReady_ && placement == settings_.fallbackPlacement;
}

void RewardedVideoAds::PresentPrimary() {
    if (!listener_ || !primaryReady_) return;
    primaryReady_ = false;  // a video plays once
    RewardedVideoListener* l = listener_;
    l->OnPrimaryAdOpened();
    l->OnPrimaryAdStarted();
    switch (settings_.primaryAd) {
        case AdOutcome::kCompleted:
            l->OnPrimaryAdCompleted();
            l->OnPrimaryAdRewarded("coins", 1.0);
            break;
        case AdOutcome::kLeftApp:
            l->OnPrimaryAdLeftApp();
            break;
        default:  // closed before the end
            break;
    }
    // The close requests the next video, which may call back into Start's listener.
    if (listener_) listener_->OnPrimaryAdClosed();
}

void RewardedVideoAds::ShowFallback(const std::string& placement) {
    if (!listener_ || !FallbackReady(placement)) return;
    RewardedVideoListener* l = listener_;
    l->OnFallbackAdStarted();
    l->OnFallbackAdFinished(settings_.fallbackAd == AdOutcome::kCompleted ? 2 : 1);
}
