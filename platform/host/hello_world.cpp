#include "platform/host/hello_world.h"

#include "platform/host/host_director.h"
#include "platform/host/my_player.h"
#include "platform/services/game_center_manager.h"

namespace {
HelloWorld* g_sharedLayer = nullptr;
}

std::unique_ptr<HostNode> HelloWorld::Scene(std::string* error) {
    auto scene = std::make_unique<HostNode>();
    auto layer = std::make_unique<HelloWorld>();
    if (!layer->Init(error)) return nullptr;
    scene->AddChild(std::move(layer));
    return scene;
}

HelloWorld* HelloWorld::SharedLayer() { return g_sharedLayer; }

HelloWorld::~HelloWorld() {
    if (g_sharedLayer == this) g_sharedLayer = nullptr;
}

bool HelloWorld::Init(std::string* error) {
    g_sharedLayer = this;
    touchEnabled_ = true;
    accelerometerEnabled_ = false;
    std::unique_ptr<HalvornPlayer> player = HalvornPlayer::SpriteWithFile("app.kelo", error);
    if (!player) return false;
    player->SetPosition(0.0f, 0.0f);
    player_ = static_cast<HalvornPlayer*>(AddChild(std::move(player)));
    GameCenterManager::Default().AuthenticateLocalPlayer();
    OnEnter();
    HostDirector::Shared().SetNextDeltaTimeZero(true);
    return true;
}

void HelloWorld::ToPixels(const HostTouch& touch, float* x, float* y) const {
    const HostDirector& director = HostDirector::Shared();
    director.ConvertToGL(touch.x, touch.y, x, y);
    const float scale = director.ContentScaleFactor();
    *x *= scale;
    *y *= scale;
}

void HelloWorld::TouchesBegan(const std::vector<HostTouch>& touches) {
    if (!touchEnabled_ || !player_) return;
    for (const HostTouch& t : touches) {
        float x, y;
        ToPixels(t, &x, &y);
        player_->TouchBegan(t.id, x, y);
    }
}

void HelloWorld::TouchesMoved(const std::vector<HostTouch>& touches) {
    if (!touchEnabled_ || !player_) return;
    for (const HostTouch& t : touches) {
        float x, y;
        ToPixels(t, &x, &y);
        player_->TouchMoved(t.id, x, y);
    }
}

void HelloWorld::TouchesEnded(const std::vector<HostTouch>& touches) {
    if (!touchEnabled_ || !player_) return;
    for (const HostTouch& t : touches) {
        float x, y;
        ToPixels(t, &x, &y);
        player_->TouchEnded(t.id, x, y);
    }
}

void HelloWorld::TouchesCancelled(const std::vector<HostTouch>& touches) { TouchesEnded(touches); }

void HelloWorld::Wheel(const HostTouch& touch, bool down, float delta) {
    if (!touchEnabled_ || !player_) return;
    float x, y;
    ToPixels(touch, &x, &y);
    player_->OnWheel(touch.id, down, x, y, delta);
}

void HelloWorld::Key(int32_t keyCode, bool down) {
    if (player_) player_->OnKey(keyCode, down);
}
