#include "platform/host/my_player.h"

#include "platform/package/tiny_file_system.h"

#include "engine/movie_data.h"
#include "engine/movie_manager.h"
#include "engine/tree_root.h"
#include "platform/host/engine_services.h"
#include "platform/host/host_director.h"
#include "platform/host/host_frame_renderer.h"
#include "platform/host/my_context.h"
#include "platform/host/my_kelo_player.h"
#include "platform/host/text_field_overlay.h"
#include "platform/media/simple_audio_engine.h"
#include "platform/render/kelo_renderer.h"
#include "engine/base_file.h"

#include <GLES2/gl2.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

int g_liveNodes = 0;
kelo::IRenderer* g_renderer = nullptr;
TextFieldOverlay* g_fieldOverlay = nullptr;  // its text textures live in the renderer's GL context

// The players of every node that ever started; the host never destroys one while its node lives.
std::vector<std::unique_ptr<MyKeloPlayer>>& Players() {
    static std::vector<std::unique_ptr<MyKeloPlayer>> players;
    return players;
}

bool PositiveFinite(float v) { return std::isfinite(v) && v > 0.0f; }

}  // namespace

int MyPlayer::LiveNodeCount() { return g_liveNodes; }

MyPlayer::MyPlayer() {
    SetAnchorPoint(0.0f, 0.0f);
    if (g_liveNodes++ == 0) {
        CreateEngineServices();
        g_renderer = CreateHostRenderer();
    }
}

MyPlayer::~MyPlayer() {
    if (player_) player_->DetachNode();
    if (--g_liveNodes <= 0) {
        g_liveNodes = 0;
        Players().clear();
        delete g_fieldOverlay;
        g_fieldOverlay = nullptr;
        delete g_renderer;
        g_renderer = nullptr;
        DestroyEngineServices();
    }
}

bool MyPlayer::InitWithFile(const char* fileName, std::string* error) {
    Players().push_back(std::make_unique<MyKeloPlayer>(this));
    MyKeloPlayer* player = Players().back().get();
    player->AddScriptPath("media/script");
    player->AddScriptPath("media/script/common");
    // The movie is read once; a missing or damaged file ends the run with a reason instead of playing an empty movie.
    const bool loaded = player->LoadMovie(fileName) && player->GetMovieData();
    const kelo::MovieHandle handle(player->GetRoot() ? player->GetRoot()->movieHandle : 0);
    kelo::CKeloRsrcMgr* movies = kelo::CKeloRsrcMgr::GetInstance();
    const auto outcome =
        movies && handle.value ? movies->GetLoadOutcome(handle) : kelo::CKeloRsrcMgr::LoadOutcome::kMissing;
    if (!loaded || outcome != kelo::CKeloRsrcMgr::LoadOutcome::kLoaded) {
        CMyContext* context = HostContext();
        const std::string where = context ? context->GetResourcePath() + "/" + fileName : fileName;
        *error = "cannot load the movie " + where +
                 (outcome == kelo::CKeloRsrcMgr::LoadOutcome::kDamaged ? ": not a complete movie file"
                                                                       : ": the file is missing or unreadable");
        // A packaged game finds its movie in bpk.dat: without one mounted, that is the likelier fault.
        if (outcome != kelo::CKeloRsrcMgr::LoadOutcome::kDamaged && !HasMountedPackages())
            *error += ", and no resource package bpk.dat is mounted";
        return false;
    }
    const kelo::MovieHeader header = player->GetMovieData()->header;
    OnInitCanvas(header.canvasWidth, header.canvasHeight);
    player_ = player;

    HostDirector& director = HostDirector::Shared();
    int framePixelsW = 0, framePixelsH = 0;
    director.WinSizeInPixels(&framePixelsW, &framePixelsH);

    CMyContext* context = HostContext();
    float W = 0.0f, H = 0.0f;
    context->GetScreenSize(W, H);
    const kelo::Rect canvas{header.canvasX, header.canvasY, header.canvasWidth, header.canvasHeight};
    const kelo::Rect F = context->FitCanvas(canvas, header.fitMode);
    // A canvas that fits to nothing keeps a scale of 1 rather than dividing by zero.
    const float sx = PositiveFinite(F.width) ? W / F.width : 1.0f;
    const float sy = PositiveFinite(F.height) ? H / F.height : 1.0f;
    SetHostCanvasScale(kelo::Point{sx, sy});
    SetHostViewport(F, canvas);
    player->SetViewport(kelo::Point{sx, -sy}, 0.0f, kelo::Point{-F.x * sx, H - F.y * sy});
    player->SetCanvasRect(kelo::Rect{0.0f, 0.0f, W, H});

    glClearColor(float((header.background >> 16) & 0xFF) / 255.0f, float((header.background >> 8) & 0xFF) / 255.0f,
                 float(header.background & 0xFF) / 255.0f, 1.0f);

    // A frame rate of 0 (or no number) keeps the launch interval.
    if (PositiveFinite(header.frameRate)) director.SetAnimationInterval(1.0 / double(header.frameRate));
    ScheduleUpdate();
    OnEnter();

    if (auto* frame = dynamic_cast<HostFrameRenderer*>(g_renderer))
        frame->SetFrameRect(kelo::Rect{0.0f, 0.0f, float(framePixelsW), float(framePixelsH)});

    if (!player->Start()) {
        *error = std::string("cannot start the movie ") + fileName;
        return false;
    }
    return true;
}

void MyPlayer::Update(float dt) {
    // Finished music and asynchronous loads are reported here, on the main thread, before the frame's scripts.
    SimpleAudioEngine::postPendingInitialised();
    if (SimpleAudioEngine* audio = SimpleAudioEngine::existingEngine()) audio->audioManager()->update();
    if (player_) player_->Update(double(dt));
}

void MyPlayer::Draw() {
    if (!player_ || !g_renderer) return;
    g_renderer->BeginFrame();
    player_->Draw(g_renderer);
    CMyContext* context = HostContext();
    auto* renderer = dynamic_cast<KeloRenderer*>(g_renderer);
    if (renderer && context && !context->TextFields().Fields().empty()) {
        if (!g_fieldOverlay) g_fieldOverlay = new TextFieldOverlay;
        int w = 0, h = 0;
        HostDirector::Shared().WinSizeInPixels(&w, &h);
        g_fieldOverlay->Draw(*renderer, context->TextFields(), float(w), float(h));
    }
    g_renderer->EndFrame();
}

void MyPlayer::TouchBegan(int32_t id, float x, float y) {
    if (player_) player_->OnTouch(id, true, x, y, 0.0f);
}

void MyPlayer::TouchMoved(int32_t id, float x, float y) {
    if (player_) player_->OnTouch(id, true, x, y, 0.0f);
}

void MyPlayer::TouchEnded(int32_t id, float x, float y) {
    if (player_) player_->OnTouch(id, false, x, y, 0.0f);
}

void MyPlayer::OnWheel(int32_t id, bool down, float x, float y, float delta) {
    if (player_) player_->OnTouch(id, down, x, y, delta);
}

void MyPlayer::OnKey(int32_t keyCode, bool down) {
    if (player_) player_->OnKey(keyCode, down);
}

void MyPlayer::OnTextInputResult(int32_t id, const char* text) {
    if (player_) player_->AddTextInputResult(id, text ? text : "");
}

void MyPlayer::OnAccelerator(float x, float y, float z) {
    if (player_) player_->OnAccelerate(x, y, z);
}

void MyPlayer::SetViewport(const kelo::Point& scale, float rotation, const kelo::Point& translation) {
    if (player_) player_->SetViewport(scale, rotation, translation);
}

void MyPlayer::OnCommand(const std::vector<std::string>&) {}

void MyPlayer::AddCommand(const char* name, const char* a, const char* b, const char* c) {
    if (player_ && name) player_->AddCommand(name, a, b, c);
}

void MyPlayer::OnEnterForeground() {
    if (player_) player_->OnEnterForeground();
}

void MyPlayer::OnEnterBackground() {
    if (player_) player_->OnEnterBackground();
}

void MyPlayer::OnInitCanvas(float, float) {}

void MyPlayer::OnGPLoginSuccess(const char* playerId) {
    if (player_) player_->AddCommand("onGPLoginSuccess", playerId ? playerId : "", nullptr, nullptr);
}

void MyPlayer::OnGPLoginFailed() {
    if (player_) player_->AddCommand("onGPLoginFailed", nullptr, nullptr, nullptr);
}

void MyPlayer::OnPushId(const char* pushId) {
    if (player_) player_->AddCommand("onPushId", pushId ? pushId : "", nullptr, nullptr);
}

std::unique_ptr<HalvornPlayer> HalvornPlayer::SpriteWithFile(const char* fileName, std::string* error) {
    auto node = std::make_unique<HalvornPlayer>();
    if (!node->InitWithFile(fileName, error)) return nullptr;
    return node;
}
