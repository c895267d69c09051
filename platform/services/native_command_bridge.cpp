/*
 * Dispatches each script command by its first element to the HTTP client, the Game Center manager,
 * the rewarded video ads, the URL opener or the player node's hooks. HTTP replies are posted
 * through service_events from the client's worker thread; invalid URLs are answered at once.
 * LeadingInt32 turns the score text of "highscore" into a number that is always in range.
 */
#include "platform/services/native_command_bridge.h"

#include <cctype>
#include <cstdio>
#include <utility>

#include "engine/context.h"
#include "platform/services/game_center_manager.h"
#include "platform/services/rewarded_video_ads.h"
#include "platform/services/service_events.h"
#include "platform/services/utf8_check.h"

namespace {

// Element n, or the empty string when the command is shorter.
const std::string& Arg(const std::vector<std::string>& command, size_t n) {
    // The empty string is static, so the returned reference stays valid after the call.
    static const std::string kEmpty;
    return n < command.size() ? command[n] : kEmpty;
}

}  // namespace

int32_t LeadingInt32(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // The cap of INT32_MAX + 1 lets "-2147483648" map exactly to INT32_MIN; "3000000000" gives
        // INT32_MAX and "-99999999999" gives INT32_MIN.
        if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;  // saturated; more digits change nothing
    }
    if (negative) return value > INT32_MAX ? INT32_MIN : int32_t(-value);
    return value > INT32_MAX ? INT32_MAX : int32_t(value);
}

NativeCommandBridge::NativeCommandBridge(const ServiceSettings& settings, NodeHooks hooks)
    : hooks_(std::move(hooks)), http_(settings.httpTimeoutSeconds), opener_(settings.urlOpener) {}

NativeCommandBridge::~NativeCommandBridge() { Shutdown(); }

void NativeCommandBridge::Shutdown() {
    // HTTP is stopped first, so no further completions run while the openers are being waited for.
    http_.Stop();
    opener_.Stop();
}

void NativeCommandBridge::OnCommand(const std::vector<std::string>& command) {
    const std::string& name = Arg(command, 0);
    // The first command of any kind creates the manager from the service settings.
    GameCenterManager& gameCenter = GameCenterManager::Default();
    if (name == "HTTPS") {
        Https(Arg(command, 1), Arg(command, 2), Arg(command, 3), Arg(command, 4), Arg(command, 5));
    } else if (name == "highscore") {
        // "12abc" reports 12, while "0", "-5" and an empty or missing element report nothing.
        const int32_t score = LeadingInt32(Arg(command, 2));
        if (score >= 1) gameCenter.ReportScore(score, Arg(command, 1));
    } else if (name == "viewranking") {
        gameCenter.ShowLeaderboardForCategory(nullptr);
    } else if (name == "viewachieve") {
        gameCenter.ShowAchievements();
    } else if (name == "achieve") {
        gameCenter.ReportAchievement(Arg(command, 1));
    } else if (name == "savegame") {
        gameCenter.SaveGame(Arg(command, 1));
    } else if (name == "loadgame") {
        gameCenter.LoadGame();
    } else if (name == "adstart") {
        StartAd();
    } else if (name == "gplogin") {
        if (gameCenter.HasGameCenter() && gameCenter.IsAuthenticated()) {
            // The player id comes from the settings, and a missing hook is skipped without a call.
            if (hooks_.loginSuccess) hooks_.loginSuccess(gameCenter.PlayerId().c_str());
        } else if (hooks_.loginFailed) {
            hooks_.loginFailed();
        }
    } else if (name == "vibrate") {
        // Nothing to shake here; the verbose log says it was asked.
        if (kelo::IContext* context = kelo::GetContext()) context->Log("gamehost: vibrate");
    } else if (name == "openurl") {
        opener_.Open(Arg(command, 1));
    }
}

void NativeCommandBridge::Https(const std::string& id, const std::string& url, const std::string& method,
                                const std::string& body, const std::string& headers) {
    if (!IsHttpUrl(url)) {
        // The reply goes out before any request exists, with a null body and a fixed error text.
        service_events::Post("onHPPTS", id.c_str(), nullptr, "Invalid URL");
        return;
    }
    // Neither the body, the header lines nor the answer is ever logged: they may hold keys.
    http_.Start(BuildHttpRequest(url, method, headers, body), [id](const HttpClient::Result& result) {
        if (result.ok) {
            // A body that is not valid UTF-8 is posted as null rather than as raw bytes.
            service_events::Post("onHTTPS", id.c_str(), IsValidUtf8(result.body) ? result.body.c_str() : nullptr,
                                 nullptr);
        } else {
            std::fprintf(stderr, "gamehost: an HTTP request failed: %s\n", result.error.c_str());
            service_events::Post("onHPPTS", id.c_str(), nullptr, result.error.c_str());
        }
    });
}

void NativeCommandBridge::StartAd() {
    RewardedVideoAds& ads = RewardedVideoAds::Shared();
    // The primary network is tried first, then the fallback at its configured placement. If
    // neither is ready, onAdSkipped is posted at once.
    if (ads.PrimaryReady())
        ads.PresentPrimary();
    else if (ads.FallbackReady(ads.FallbackPlacement()))
        ads.ShowFallback(ads.FallbackPlacement());
    else
        service_events::Post("onAdSkipped", "", "", "");
}
