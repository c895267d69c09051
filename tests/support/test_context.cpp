#include "tests/support/test_context.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/base_file.h"

namespace kelo {

bool TestImageSymbol::LoadFile(const char* name, int prefixed) {
    return context_->RecordLoadFile(kSymbolImage, name, prefixed);
}

// Every call is appended, so played and playMasks stay the same length and index n - 1 holds call
// n. The returned id is the new count: 1 for the first call, 2 for the second.
int32_t TestSoundSymbol::Play(const SoundParams& params, uint32_t enableMask) {
    played.push_back(params);
    playMasks.push_back(enableMask);
    return static_cast<int32_t>(played.size());
}

bool TestSoundSymbol::LoadFile(const char* name, int prefixed) {
    return context_->RecordLoadFile(kSymbolSound, name, prefixed);
}

bool TestFontSymbol::LoadFile(const char* name, int prefixed) {
    return context_->RecordLoadFile(kSymbolFont, name, prefixed);
}

// A null name is stored and matched as the empty string. The call is recorded before the check, so
// failing loads also appear in loadFileCalls.
bool TestContext::RecordLoadFile(uint32_t type, const char* name, int prefixed) {
    const std::string text = name ? name : "";
    loadFileCalls.push_back({type, text, prefixed});
    return std::find(failingFiles.begin(), failingFiles.end(), text) == failingFiles.end();
}

// Only kOpenRead is served; any other mode, like a null path, returns null without touching the
// disk. A path starting with '/' is used as given and any other is joined to resourceDir, so
// "a.png" with resourceDir "/tmp/x" opens "/tmp/x/a.png".
zelk::IBaseFile* TestContext::OpenFile(const char* path, int32_t mode) {
    if (!path || mode != kOpenRead) return nullptr;
    std::string full = path;
    if (!resourceDir.empty() && path[0] != '/') full = resourceDir + "/" + path;
    FILE* f = std::fopen(full.c_str(), "rb");
    if (!f) return nullptr;
    // The file is read whole, in 4096-byte chunks, and the FILE is closed before the buffer object
    // is made.
    std::string bytes;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) bytes.append(chunk, n);
    std::fclose(f);
    // If SetBuffer refuses the bytes, the new object is deleted here and the caller gets null.
    auto* file = new zelk::CFileBuffer;
    if (!file->SetBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr)) {
        delete file;
        return nullptr;
    }
    return file;
}

// With nullSymbols set, all four factories answer null, which drives the callers' no-symbol paths.
CBaseSymbolImage* TestContext::NewImageSymbol() { return nullSymbols ? nullptr : new TestImageSymbol(this); }

ISymbolSound* TestContext::NewSoundSymbol() { return nullSymbols ? nullptr : new TestSoundSymbol(this); }

ISymbolFont* TestContext::NewFontSymbol() { return nullSymbols ? nullptr : new TestFontSymbol(this); }

CBaseSymbolMovieClip* TestContext::NewMovieClipSymbol() { return nullSymbols ? nullptr : new TestMovieClipSymbol; }

void TestContext::GetScreenSize(float& width, float& height) {
    width = screenWidth;
    height = screenHeight;
}

std::string TestContext::CreateUUID() {
    char text[40];
    // Only the counter varies, zero-padded to 12 digits in the last group: the first call ends in
    // 000000000001 and the second in 000000000002.
    std::snprintf(text, sizeof(text), "00000000-0000-4000-8000-%012d", ++uuidCounter_);
    return text;
}

Rect TestContext::FitCanvas(const Rect& canvas, uint32_t fitMode) {
    // These are per-axis factors that stretch the canvas onto the screen. A canvas side that is
    // not positive keeps factor 1 rather than dividing by it.
    float kx = canvas.width > 0 ? screenWidth / canvas.width : 1.0f;
    float ky = canvas.height > 0 ? screenHeight / canvas.height : 1.0f;
    // On the default 960 x 640 screen with a 480 x 480 canvas, kx = 2 and ky = 1.333. Mode 1 gives
    // 640 x 640 at x = 160, and mode 2 gives 960 x 960 at y = -160. Mode 3 uses kx on both axes
    // and mode 4 uses ky. Any other mode keeps both factors and fills the screen exactly.
    switch (fitMode) {
        case 1:
            kx = ky = std::min(kx, ky);
            break;
        case 2:
            kx = ky = std::max(kx, ky);
            break;
        case 3:
            ky = kx;
            break;
        case 4:
            kx = ky;
            break;
        default:
            break;
    }
    const float w = canvas.width * kx, h = canvas.height * ky;
    return Rect{(screenWidth - w) / 2, (screenHeight - h) / 2, w, h};
}

namespace {

// A null argument is written as <null>, so a recorded line tells null apart from an empty text.
std::string Text(const char* text) { return text ? text : "<null>"; }

// %g keeps recorded numbers short, so 0.5 prints as 0.5 and 30 as 30. It uses at most six
// significant digits, so 1234567 prints as 1.23457e+06.
std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

void TestContext::PlayMusic(const char* path, bool loop, uint32_t flags) {
    calls.push_back("PlayMusic " + Text(path) + " " + (loop ? "1" : "0") + " " + std::to_string(flags));
    music = path ? path : "";
    musicLoop = loop;
}

void TestContext::LoadResources(const char* pattern, const char* types) {
    calls.push_back("LoadResources " + Text(pattern) + " " + Text(types));
}

void TestContext::UnloadResources(const char* pattern, const char* types) {
    calls.push_back("UnloadResources " + Text(pattern) + " " + Text(types));
}

int32_t TestContext::LoadPendingResources(const char* types, int32_t first, float seconds) {
    calls.push_back("LoadPendingResources " + Text(types) + " " + std::to_string(first) + " " + Number(seconds));
    return pendingResult;
}

bool TestContext::MountPackage(const char* path, int64_t offset) {
    calls.push_back("MountPackage " + Text(path) + " " + std::to_string(offset));
    return mountResult;
}

int32_t TestContext::OpenTextInput(const Rect& rect, const char* text, bool secure, TextInputCallback callback,
                                   void* userData) {
    calls.push_back("OpenTextInput " + Number(rect.x) + " " + Number(rect.y) + " " + Number(rect.width) + " " +
                    Number(rect.height) + " " + Text(text) + " " + (secure ? "1" : "0"));
    // Only the latest callback and user data are kept.
    textCallback = callback;
    textUserData = userData;
    // Ids are 1-based positions in inputTexts: the first field gets id 1 and its text sits at
    // index 0. Slots are never removed, so ids stay valid after closing.
    inputTexts.push_back(text ? text : "");
    return static_cast<int32_t>(inputTexts.size());
}

std::string TestContext::GetInputText(int32_t id) {
    // Ids below 1 or past the last opened field give an empty string.
    if (id < 1 || static_cast<size_t>(id) > inputTexts.size()) return "";
    return inputTexts[id - 1];
}

void TestContext::SetInputText(int32_t id, const char* text) {
    if (id >= 1 && static_cast<size_t>(id) <= inputTexts.size()) inputTexts[id - 1] = text ? text : "";
}

void TestContext::CloseTextInput(int32_t id) { SetInputText(id, ""); }

void TestContext::Log(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // Text longer than 1023 characters is cut by vsnprintf, which still terminates the buffer.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    logLines.push_back(text);
}

}  // namespace kelo
