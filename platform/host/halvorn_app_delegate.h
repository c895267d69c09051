#pragma once
// The application delegate: the launch sequence and the life-cycle notices of the window system.
#include "platform/host/host_director.h"
#include "platform/services/rewarded_video_ads.h"

#include <memory>
#include <string>

class RootViewController;

class HalvornAppDelegate : public RewardedVideoListener {
public:
    HalvornAppDelegate();
    ~HalvornAppDelegate() override;

    // Window and director, the default texture format, the scene whose layer starts the player. False with a
    // one-line reason when the view cannot be made or the movie cannot be loaded.
    bool ApplicationDidFinishLaunching(const HostDirector::ViewSetup& view, std::string* error);
    void RemoveStartupFlicker() {}
    void ApplicationWillResignActive();
    void ApplicationDidBecomeActive();
    void ApplicationDidReceiveMemoryWarning();
    void ApplicationDidEnterBackground();
    void ApplicationWillEnterForeground();
    // Ends the director, which tears down the scene and with it the last player node.
    void ApplicationWillTerminate();
    void ApplicationSignificantTimeChange();
    void ApplicationDidReceiveRemoteNotification() {}

    // The rewarded-video networks with this delegate as their listener, then the analytics client.
    void StartAdvertisingAndAnalytics();

    // Rewarded-video callbacks: they mute and unmute sound, post "onAdCompleted" and "onAdSkipped" to the player
    // node and report the shown and rewarded videos to the analytics client.
    void OnFallbackAdReady() override {}
    void OnFallbackAdError() override {}
    void OnFallbackAdStarted() override;
    void OnFallbackAdFinished(int finishState) override;
    void OnPrimaryAdRewarded(const std::string& currency, double amount) override;
    void OnPrimaryAdLoaded() override;
    void OnPrimaryAdOpened() override;
    void OnPrimaryAdStarted() override;
    void OnPrimaryAdCompleted() override;
    void OnPrimaryAdClosed() override;
    void OnPrimaryAdLeftApp() override;
    void OnPrimaryAdLoadFailed() override;

    RootViewController* ViewController() const { return viewController_.get(); }

private:
    std::unique_ptr<RootViewController> viewController_;
    bool terminated_ = false;
    std::string adPlacement_;
};
