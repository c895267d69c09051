#pragma once
// The analytics client the application starts with its account values. This host sends nothing: each ad event
// becomes a line on standard error. The game key and secret are kept, never written anywhere.
#include <string>

class AnalyticsClient {
public:
    static AnalyticsClient& Shared();

    void SetEnabledInfoLog(bool on) { infoLog_ = on; }
    void SetEnabledVerboseLog(bool on) { verboseLog_ = on; }
    void ConfigureBuild(const std::string& build) { build_ = build; }
    void Initialize(const std::string& gameKey, const std::string& gameSecret);
    // action: "show" or "reward received"; the ad type is always the rewarded video on this host.
    void AddAdEvent(const char* action, const char* network, const std::string& placement);
    bool Started() const { return started_; }

private:
    std::string build_, gameKey_, gameSecret_;
    bool infoLog_ = false, verboseLog_ = false, started_ = false;
};
