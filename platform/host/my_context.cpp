#include "platform/host/my_context.h"

#include "engine/log_problem.h"

#include "platform/host/bulk_resources.h"

#include "engine/shape_renderer.h"
#include "platform/media/symbol_font.h"
#include "platform/media/simple_audio_engine.h"
#include "platform/media/symbol_image.h"
#include "platform/media/symbol_movie_clip.h"
#include "platform/media/symbol_sound.h"

#include "platform/package/my_file.h"
#include "platform/package/tiny_file_system.h"
#include "platform/render/shape_renderer_factory.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

// The platform layer's state that the player node sets and the engine reads.
struct HostState {
    kelo::Rect viewport;
    kelo::Point canvasScale{1.0f, 1.0f};
    kelo::Point touchScale{1.0f, 1.0f};
    kelo::Point viewportOffset;
};

HostState& Host() {
    static HostState state;
    return state;
}

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : fallback;
}

}  // namespace

std::string DefaultDocumentPath() {
    const std::string home = EnvOr("HOME", "");
    return EnvOr("XDG_DATA_HOME", home.empty() ? std::string("/tmp") : home + "/.local/share") + "/kelo";
}

void SetHostCanvasScale(const kelo::Point& scale) { Host().canvasScale = scale; }

void SetHostViewport(const kelo::Rect& fitted, const kelo::Rect& canvas) {
    Host().viewport = fitted;
    Host().viewportOffset.x = fitted.width > 0.0f ? fitted.width - canvas.width : 0.0f;
    Host().viewportOffset.y = fitted.height > 0.0f ? fitted.height - canvas.height : 0.0f;
}

CMyContext::CMyContext() {
    char cwd[4096];
    resourcePath_ = getcwd(cwd, sizeof cwd) ? cwd : ".";
    documentPath_ = DefaultDocumentPath();
    SetTempPath(EnvOr("TMPDIR", "/tmp"));
    SetScreenScale(float(std::atof(EnvOr("KELO_SCREEN_SCALE", "1").c_str())));
    const std::string idiom = EnvOr("KELO_DEVICE_IDIOM", "phone");
    idiom_ = idiom == "pad" ? DeviceIdiom::kPad : idiom == "phone" ? DeviceIdiom::kPhone : DeviceIdiom::kOther;
    SetKeyboardHeight(float(std::atof(EnvOr("KELO_KEYBOARD_HEIGHT", "0").c_str())));
}

int CMyContext::ViewOffsetPixels() const { return int(std::lround(textFields_.ViewMovedUp() * screenScale_)); }

void CMyContext::SetScreenScale(float scale) {
    screenScale_ = std::isfinite(scale) && scale > 0.0f ? scale : 1.0f;
    textFields_.SetScale(screenScale_);
}

CMyContext::~CMyContext() = default;

void CMyContext::SetTempPath(const std::string& path) {
    tempPath_ = path;
    if (tempPath_.empty() || tempPath_.back() != '/') tempPath_ += '/';
}

void CMyContext::SetScreenSize(float width, float height) {
    screenWidth_ = width;
    screenHeight_ = height;
}

zelk::IBaseFile* CMyContext::OpenFile(const char* path, int32_t /*mode: every file is read whole, read-only*/) {
    MyFile* file = new (std::nothrow) MyFile;
    if (!file) return nullptr;
    if (!file->Open(path, resourcePath_)) {
        delete file;
        return nullptr;
    }
    return file;
}

// Labels, skeletons and particle emitters get renderers of their own; every other element the shared one.
kelo::IShapeRenderer* CMyContext::NewShapeRenderer(kelo::ElementHolder* holder) {
    return NewPlatformShapeRenderer(holder);
}

kelo::CBaseSymbolImage* CMyContext::NewImageSymbol() { return new (std::nothrow) CSymbolImage; }
kelo::ISymbolSound* CMyContext::NewSoundSymbol() { return new (std::nothrow) CSymbolSound; }
kelo::ISymbolFont* CMyContext::NewFontSymbol() { return new (std::nothrow) CSymbolFont; }
kelo::CBaseSymbolMovieClip* CMyContext::NewMovieClipSymbol() { return new (std::nothrow) CSymbolMovieClip; }

std::string CMyContext::GetDocumentPath() { return documentPath_; }
std::string CMyContext::GetTempPath() { return tempPath_; }
std::string CMyContext::GetResourcePath() { return resourcePath_; }

std::string CMyContext::GetLanguage() {
    // Read once per process, like the system setting it stands for: "de_DE.UTF-8" -> "de-DE".
    if (language_.empty()) {
        std::string locale = EnvOr("LC_ALL", EnvOr("LC_MESSAGES", EnvOr("LANG", "")));
        locale = locale.substr(0, locale.find_first_of(".@"));
        std::replace(locale.begin(), locale.end(), '_', '-');
        language_ = (locale.empty() || locale == "C" || locale == "POSIX") ? "en" : locale;
    }
    return language_;
}

// Game scripts branch on this name; the desktop host plays the iOS games as they are.
std::string CMyContext::GetPlatformName() { return "ios"; }

void CMyContext::GetScreenSize(float& width, float& height) {
    width = screenWidth_;
    height = screenHeight_;
}

std::string CMyContext::CreateUUID() {
    static std::mt19937_64 random{std::random_device{}()};
    uint8_t b[16];
    for (int i = 0; i < 16; i += 8) {
        const uint64_t r = random();
        std::memcpy(b + i, &r, 8);
    }
    b[6] = uint8_t((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = uint8_t((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

std::string CMyContext::GetAppVersion() { return appVersion_; }

kelo::Rect CMyContext::FitCanvas(const kelo::Rect& canvas, uint32_t fitMode) {
    float w, h;
    GetScreenSize(w, h);
    if (canvas.width == 0.0f || canvas.height == 0.0f) return kelo::Rect{0.0f, 0.0f, w, h};
    float sx = w / canvas.width, sy = h / canvas.height;
    switch (fitMode) {
        case 1:
            sx = sy = std::min(sx, sy);
            break;
        case 2:
            sx = sy = std::max(sx, sy);
            break;
        case 3:
            sy = sx;
            break;
        case 4:
            sx = sy;
            break;
        default:
            break;
    }
    return kelo::Rect{canvas.x, canvas.y, w / sx * Host().touchScale.x, h / sy * Host().touchScale.y};
}

kelo::Rect CMyContext::GetViewport() { return Host().viewport; }
kelo::Point CMyContext::GetCanvasScale() { return Host().canvasScale; }
void CMyContext::SetTouchScale(const kelo::Point& scale) { Host().touchScale = scale; }
kelo::Point CMyContext::GetTouchScale() { return Host().touchScale; }
const kelo::Point& CMyContext::GetViewportOffset() { return Host().viewportOffset; }
// Points per inch of the device kind, times the screen's pixels per point.
float CMyContext::GetScreenDPI() {
    switch (idiom_) {
        case DeviceIdiom::kPad:
            return screenScale_ * 132.0f;
        case DeviceIdiom::kPhone:
            return screenScale_ * 163.0f;
        default:
            return screenScale_ * 160.0f;
    }
}

// A given path is remembered; it plays only with flags bit 0x2, so a path given without it plays on a later call
// with the bit and no path.
void CMyContext::PlayMusic(const char* path, bool loop, uint32_t flags) {
    if (path && *path) musicPath_ = path;
    if (!(flags & 0x2) || musicPath_.empty()) return;
    uint32_t size = 0;
    void* bytes = ReadPackagedFile(musicPath_.c_str(), &size);
    // Without package bytes the audio engine opens the path as a file of the bundle.
    SimpleAudioEngine::sharedEngine()->playBackgroundMusic(musicPath_, bytes, bytes ? size : 0, loop);
    std::free(bytes);
}

// Nothing plays before the audio engine exists: stopping does not start it.
void CMyContext::StopMusic() {
    if (SimpleAudioEngine* engine = SimpleAudioEngine::existingEngine()) engine->stopBackgroundMusic();
}

void CMyContext::SetEffectsVolume(float volume) { SimpleAudioEngine::sharedEngine()->setEffectsVolume(volume); }
void CMyContext::SetMusicVolume(float volume) { SimpleAudioEngine::sharedEngine()->setBackgroundMusicVolume(volume); }
void CMyContext::EnableAccelerometer(bool) {}  // no accelerometer samples on this host

int32_t CMyContext::OpenTextInput(const kelo::Rect& rect, const char* text, bool secure,
                                  kelo::TextInputCallback callback, void* userData) {
    float w, h;
    GetScreenSize(w, h);
    return textFields_.Open(rect, h, text, secure, callback, userData);
}

std::string CMyContext::GetInputText(int32_t id) { return textFields_.GetText(id); }
void CMyContext::SetInputText(int32_t id, const char* text) { textFields_.SetText(id, text); }
void CMyContext::CloseTextInput(int32_t id) { textFields_.Close(id); }

void CMyContext::LoadResources(const char* pattern, const char* types) { LoadMatchingResources(pattern, types); }
void CMyContext::UnloadResources(const char* pattern, const char* types) { UnloadMatchingResources(pattern, types); }

int32_t CMyContext::LoadPendingResources(const char* types, int32_t first, float seconds) {
    return ::LoadPendingResources(types, first, seconds);
}

void CMyContext::Log(const char* format, ...) {
    const bool problem = kelo::IsLoggingProblem();
    if (!verbose_ && !problem) return;
    char text[1024] = "";
    int n = 0;
    if (format) {
        va_list args;
        va_start(args, format);
        n = std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
    }
    if (n < 0) return;
    const size_t length = std::min(size_t(n), sizeof text - 1);
    // A problem met again (a script failing every frame) is not news.
    if (problem && !problemsReported_.Insert(std::string_view(text, length))) {
        if (!repeatNoted_)
            std::fputs("gamehost: a problem repeated; each distinct line is printed only once\n", stderr);
        repeatNoted_ = true;
        return;
    }
    if (problem && problemsReported_.Overflowed() && !forgetNoted_) {
        std::fprintf(stderr,
                     "gamehost: more than %zu distinct problems; the least recently seen are forgotten and printed "
                     "again if they recur\n",
                     kRememberedProblems);
        forgetNoted_ = true;
    }
    std::fwrite(text, 1, length, stderr);
    if (length == 0 || text[length - 1] != '\n') std::fputc('\n', stderr);
}

bool CMyContext::MountPackage(const char* path, int64_t offset) {
    const bool mounted = ::MountPackage(path, offset);
    if (path) Log("MountPackage:%s%s", path, mounted ? "" : ": not mounted");
    return mounted;
}

void CMyContext::SetFrameRate(float fps) {
    if (fps <= 0.0f)
        zeroDelta_ = true;
    else
        frameInterval_ = 1.0f / fps;
}

bool CMyContext::TakeZeroDeltaRequest() {
    const bool requested = zeroDelta_;
    zeroDelta_ = false;
    return requested;
}
