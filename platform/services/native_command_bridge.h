#pragma once
// The native command bridge: a script's sendCommand arrives here as strings, element 0 naming the command. Known
// names (exact, case-sensitive) start HTTP requests, Game Center calls, rewarded videos, vibration and URL opening;
// others do nothing. A command with fewer elements than it reads takes empty strings for the missing ones. Replies
// are posted through service_events.
#include <functional>
#include <string>
#include <vector>

#include "platform/services/http_client.h"
#include "platform/services/service_settings.h"
#include "platform/services/url_opener.h"

class NativeCommandBridge {
public:
    // The player node's own sign-in replies, called on the main thread during "gplogin".
    struct NodeHooks {
        std::function<void(const char* playerId)> loginSuccess;
        std::function<void()> loginFailed;
    };

    NativeCommandBridge(const ServiceSettings& settings, NodeHooks hooks);
    // Shutdown.
    ~NativeCommandBridge();

    void OnCommand(const std::vector<std::string>& command);
    // Cancels the HTTP requests under way (they post nothing) and waits for the URL openers.
    void Shutdown();

private:
    void Https(const std::string& id, const std::string& url, const std::string& method, const std::string& body,
               const std::string& headers);
    void StartAd();

    NodeHooks hooks_;
    HttpClient http_;
    UrlOpener opener_;
};

// The leading whole number of text as a 32-bit value: spaces, an optional sign, digits; beyond the range it
// saturates; 0 when there are no digits.
int32_t LeadingInt32(const std::string& text);
