#pragma once
// The application delegate: the launch sequence and the life-cycle notices of the window system.
#include "platform/host/host_director.h"

#include <memory>
#include <string>

class RootViewController;

class HalvornAppDelegate {
public:
    HalvornAppDelegate();
    ~HalvornAppDelegate();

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

    // Where the rewarded-video and analytics clients start once the host has them.
    void StartAdvertisingAndAnalytics() {}

    RootViewController* ViewController() const { return viewController_.get(); }

private:
    std::unique_ptr<RootViewController> viewController_;
    bool terminated_ = false;
};
