#include "platform/host/halvorn_app_delegate.h"

#include "platform/host/engine_services.h"
#include "platform/host/hello_world.h"
#include "platform/host/my_context.h"
#include "platform/host/my_player.h"
#include "platform/host/root_view_controller.h"
#include "platform/media/simple_audio_engine.h"
#include "platform/services/game_center_manager.h"

HalvornAppDelegate::HalvornAppDelegate() = default;

HalvornAppDelegate::~HalvornAppDelegate() { ApplicationWillTerminate(); }

bool HalvornAppDelegate::ApplicationDidFinishLaunching(const HostDirector::ViewSetup& view, std::string* error) {
    HostDirector& director = HostDirector::Shared();
    viewController_ = std::make_unique<RootViewController>();
    if (!director.OpenView(view, error)) return false;
    director.SetAnimationInterval(1.0 / 60.0);

    // The engine's screen is the frame in pixels.
    int w = 0, h = 0;
    director.WinSizeInPixels(&w, &h);
    // ConfigureEngineServices ran before launch with the paths; the size follows the view that was made.
    SetEngineScreenSize(float(w), float(h));

    // The default texture format follows the machine's memory: the texture manager chooses it when the first
    // player node creates it.
    RemoveStartupFlicker();

    std::unique_ptr<HostNode> scene = HelloWorld::Scene(error);
    if (!scene) return false;
    director.SetFrameRateSource(HostContext());
    director.RunWithScene(std::move(scene));
    StartAdvertisingAndAnalytics();
    return true;
}

namespace {

// The audio manager that asked for the application's resign, become-active and terminate events; null otherwise.
CDAudioManager* AudioObservingAppEvents() {
    SimpleAudioEngine* engine = SimpleAudioEngine::existingEngine();
    CDAudioManager* manager = engine ? engine->audioManager() : nullptr;
    return manager && manager->isObservingAppEvents() ? manager : nullptr;
}

}  // namespace

void HalvornAppDelegate::ApplicationWillResignActive() {
    HostDirector::Shared().Pause();
    if (CDAudioManager* audio = AudioObservingAppEvents()) audio->applicationWillResignActive();
}

void HalvornAppDelegate::ApplicationDidBecomeActive() {
    HostDirector::Shared().Resume();
    if (CDAudioManager* audio = AudioObservingAppEvents()) audio->applicationDidBecomeActive();
}
void HalvornAppDelegate::ApplicationDidReceiveMemoryWarning() { HostDirector::Shared().PurgeCachedData(); }

void HalvornAppDelegate::ApplicationDidEnterBackground() {
    HostDirector::Shared().StopAnimation();
    if (HelloWorld* layer = HelloWorld::SharedLayer())
        if (layer->Player()) layer->Player()->OnEnterBackground();
}

void HalvornAppDelegate::ApplicationWillEnterForeground() {
    HostDirector::Shared().StartAnimation();
    GameCenterManager::Default().ApplicationWillEnterForeground();
    if (HelloWorld* layer = HelloWorld::SharedLayer())
        if (layer->Player()) layer->Player()->OnEnterForeground();
}

void HalvornAppDelegate::ApplicationWillTerminate() {
    if (terminated_) return;
    terminated_ = true;
    if (CDAudioManager* audio = AudioObservingAppEvents()) audio->applicationWillTerminate();
    RewardedVideoAds::Shared().Stop();
    HostDirector::Shared().SetFrameRateSource(nullptr);
    HostDirector::Shared().End();
    viewController_.reset();
}

void HalvornAppDelegate::ApplicationSignificantTimeChange() { HostDirector::Shared().SetNextDeltaTimeZero(true); }
