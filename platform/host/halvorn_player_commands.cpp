#include "platform/host/my_player.h"

#include "platform/services/game_center_manager.h"
#include "platform/services/native_command_bridge.h"
#include "platform/services/service_events.h"
#include "platform/services/service_settings.h"

HalvornPlayer::HalvornPlayer() {
    NativeCommandBridge::NodeHooks hooks;
    hooks.loginSuccess = [this](const char* playerId) { OnGPLoginSuccess(playerId); };
    hooks.loginFailed = [this] { OnGPLoginFailed(); };
    bridge_ = std::make_unique<NativeCommandBridge>(ReadServiceSettings(), std::move(hooks));
    service_events::Attach(
        this, [this](const char* name, const char* a, const char* b, const char* c) { AddCommand(name, a, b, c); });
}

HalvornPlayer::~HalvornPlayer() {
    service_events::Detach(this);
    bridge_->Shutdown();
    GameCenterManager::Default().Stop();
}

void HalvornPlayer::OnCommand(const std::vector<std::string>& command) { bridge_->OnCommand(command); }
