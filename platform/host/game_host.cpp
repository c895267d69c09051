#include "platform/host/game_host.h"

#include "platform/host/engine_services.h"
#include "platform/host/halvorn_app_delegate.h"
#include "platform/host/host_director.h"
#include "platform/host/host_input.h"
#include "platform/host/input_script.h"
#include "platform/host/png_writer.h"
#include "lua/script_interrupt.h"

#include <SDL.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

volatile sig_atomic_t g_stopSignal = 0;

// A run can always be stopped: the hook ends whatever script is running, then the loop sees the flag and the
// host shuts down as usual. The handler is one-shot, so a second signal ends a shutdown that hangs.
void OnStopSignal(int signal) {
    g_stopSignal = signal;
    kelo::InterruptScripts();
}

void InstallStopHandlers() {
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int Fail(int status, const std::string& reason) {
    std::fprintf(stderr, "gamehost: %s\n", reason.c_str());
    return status;
}

}  // namespace

int RunGameHost(const HostOptions& options) {
    std::vector<ScriptedInput> script;
    std::string error;
    if (!options.inputFile.empty() && !LoadInputScript(options.inputFile, &script, &error)) return Fail(2, error);

    // Paths of the command line are taken from where the program started; the bundle then becomes the working
    // directory, against which the movie's and scripts' relative paths resolve.
    std::string bundle = Absolute(options.bundle);
    while (bundle.size() > 1 && bundle.back() == '/') bundle.pop_back();
    const std::string screenshot = Absolute(options.screenshot);
    const std::string documents = Absolute(options.documents);
    if (!IsDirectory(bundle)) return Fail(1, "cannot load the movie: " + bundle + " is not a directory");
    if (chdir(bundle.c_str()) != 0) return Fail(1, "cannot enter the bundle directory " + bundle);

    EngineServicesSetup setup;
    setup.resourcePath = bundle;
    setup.documentPath = documents;
    setup.screenWidth = float(options.width);
    setup.screenHeight = float(options.height);
    setup.verbose = options.verbose;
    ConfigureEngineServices(setup);

    HostDirector::ViewSetup view;
    view.width = options.width;
    view.height = options.height;
    view.headless = options.headless;
    view.gles1 = options.gles1;
    if (options.headless) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    // SDL's own handlers would only queue a quit event, which a script stuck in a loop never lets the host read.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    InstallStopHandlers();

    HalvornAppDelegate delegate;
    if (!delegate.ApplicationDidFinishLaunching(view, &error)) {
        delegate.ApplicationWillTerminate();
        return Fail(1, error);
    }
    HostDirector& director = HostDirector::Shared();
    director.SetKeepFrames(!screenshot.empty());
    HostInputMapper input(&delegate);

    const bool wallClock = options.fixedDelta < 0.0;
    size_t next = 0;
    bool quit = false;
    for (int64_t tick = 0; !quit && (options.frames < 0 || tick < options.frames); ++tick) {
        if (g_stopSignal) break;
        input.BeginTick();
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (!input.HandleEvent(event)) quit = true;
        if (quit) break;
        while (next < script.size() && script[next].tick <= tick) input.Apply(script[next++]);
        if (wallClock) {
            // The display link: wait for the frame's time, still answering the window meanwhile.
            for (double wait = director.IsAnimating() ? director.SecondsToNextFrame() : director.AnimationInterval();
                 wait > 0.0005 && !quit && !g_stopSignal;
                 wait = director.IsAnimating() ? director.SecondsToNextFrame() : 0.0) {
                if (SDL_WaitEventTimeout(&event, std::max(1, int(wait * 1000.0))) && !input.HandleEvent(event))
                    quit = true;
            }
            if (quit) break;
        }
        if (director.IsAnimating()) director.DrawScene(options.fixedDelta);
    }

    kelo::ClearScriptInterrupt();
    int status = g_stopSignal ? 128 + g_stopSignal : 0;
    if (!screenshot.empty()) {
        int w = 0, h = 0;
        const std::vector<uint8_t>& frame = director.LastFrame(&w, &h);
        if (frame.empty())
            status = Fail(1, "no frame was drawn, so there is no screenshot for " + screenshot);
        else if (!WritePngRgba(screenshot, w, h, frame.data()))
            status = Fail(1, "cannot write the screenshot " + screenshot);
    }
    delegate.ApplicationWillTerminate();
    std::fflush(stdout);
    return status;
}
