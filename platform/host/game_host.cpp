#include "platform/host/game_host.h"

#include "platform/host/engine_services.h"
#include "platform/host/halvorn_app_delegate.h"
#include "platform/host/host_director.h"
#include "platform/host/host_input.h"
#include "platform/host/input_script.h"
#include "platform/host/my_context.h"
#include "platform/host/png_writer.h"
#include "lua/script_interrupt.h"
#include "script/libs/replace_file.h"

#include <SDL.h>
#include <errno.h>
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

// Saves go to the documents folder, which a fresh machine does not have yet (and a script cannot make): it is made
// before the game starts, and a run that cannot have it stops at once rather than lose every save.
bool MakeDocumentsFolder(const std::string& folder, std::string* why) {
    if (kelo::MakeFolders(folder)) return true;
    const int error = errno;
    if (error == ENOTDIR) {
        // Name the file in the way, not only the folder that could not be made.
        for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
            const std::string part = folder.substr(0, end);
            struct stat st;
            if (stat(part.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
                *why = part + " is a file, not a folder";
                return false;
            }
            if (end == std::string::npos) break;
        }
    }
    *why = kelo::WriteFailureText(error);
    return false;
}

volatile sig_atomic_t g_stopSignal = 0;

// Seconds the host has, after a stop signal, to leave its loop and shut down before it is ended where it stands.
constexpr unsigned kStopGraceSeconds = 10;

// Past the grace period: something the interrupt cannot reach (a message handler that loops while Lua keeps hooks
// off, native work that never returns) holds the game. One signal must end it all the same.
void OnStopTimeout(int) {
    static const char kMessage[] = "gamehost: the game did not stop within 10 seconds of the signal; ending it\n";
    const ssize_t ignored = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    (void)ignored;
    _exit(128 + (g_stopSignal ? g_stopSignal : SIGTERM));
}

// A run can always be stopped: the loop sees the flag at the next frame boundary, and a script that does not return
// by then is ended by the hook; the host then shuts down as usual, and the alarm ends it when that does not happen in
// time. The handler is one-shot, so a second signal ends the process at once.
void OnStopSignal(int signal) {
    g_stopSignal = signal;
    kelo::InterruptScripts();
    alarm(kStopGraceSeconds);
}

void InstallStopHandlers() {
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    struct sigaction timeout = {};
    timeout.sa_handler = OnStopTimeout;
    sigemptyset(&timeout.sa_mask);
    sigaction(SIGALRM, &timeout, nullptr);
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
    const std::string documents = options.documents.empty() ? DefaultDocumentPath() : Absolute(options.documents);
    if (!IsDirectory(bundle)) return Fail(1, "cannot load the movie: " + bundle + " is not a directory");
    if (!MakeDocumentsFolder(documents, &error))
        return Fail(2, "cannot make the documents folder " + documents + ": " + error);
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
        // A signal that came while waiting ends the run here, before any script of the next frame starts.
        if (g_stopSignal) break;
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
