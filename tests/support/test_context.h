#pragma once
// A platform context for tests: files come from the real file system, symbols are simple stand-ins that record
// what was asked of them, everything else answers with fixed, settable values.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/context.h"
#include "engine/symbol.h"

namespace kelo {

class TestContext;

// One LoadFile call of a stand-in symbol.
struct LoadFileCall {
    uint32_t type;  // SymbolType of the symbol asked
    std::string name;
    int prefixed;
};

class TestImageSymbol : public CBaseSymbolImage {
public:
    explicit TestImageSymbol(TestContext* context) : context_(context) {}
    Rect GetBounds() override { return bounds; }
    bool Acquire() override {
        ++acquired;
        return true;
    }
    void Invalidate() override { ++invalidated; }
    bool LoadFile(const char* name, int prefixed) override;

    Rect bounds;
    int acquired = 0;
    int invalidated = 0;

private:
    TestContext* context_;
};

class TestMovieClipSymbol : public CBaseSymbolMovieClip {
public:
    bool Acquire() override {
        ++acquired;
        return true;
    }
    void Invalidate() override { ++invalidated; }

    int acquired = 0;
    int invalidated = 0;
};

class TestSoundSymbol : public CBaseSymbolSound {
public:
    explicit TestSoundSymbol(TestContext* context) : context_(context) {}
    Rect GetBounds() override { return Rect(); }
    bool Acquire() override {
        ++acquired;
        return true;
    }
    void Invalidate() override { ++invalidated; }
    // Returns 1, 2, ... per call; the parameters of the last call are kept.
    int32_t Play(const SoundParams& params, uint32_t enableMask) override;
    void Stop(int32_t playingId) override { stopped.push_back(playingId); }
    bool LoadFile(const char* name, int prefixed) override;

    int acquired = 0;
    int invalidated = 0;
    std::vector<SoundParams> played;
    std::vector<uint32_t> playMasks;
    std::vector<int32_t> stopped;

private:
    TestContext* context_;
};

class TestFontSymbol : public CBaseSymbolFont {
public:
    explicit TestFontSymbol(TestContext* context) : context_(context) {}
    Rect GetBounds() override { return Rect(); }
    bool Acquire() override {
        ++acquired;
        return true;
    }
    void Invalidate() override { ++invalidated; }
    bool LoadFile(const char* name, int prefixed) override;

    int acquired = 0;
    int invalidated = 0;

private:
    TestContext* context_;
};

class TestContext : public BaseContext {
public:
    TestContext() = default;

    // Relative paths are taken from resourceDir (empty = the working directory).
    zelk::IBaseFile* OpenFile(const char* path, int32_t mode) override;
    IShapeRenderer* NewShapeRenderer(ElementHolder*) override { return nullptr; }
    CBaseSymbolImage* NewImageSymbol() override;
    ISymbolSound* NewSoundSymbol() override;
    ISymbolFont* NewFontSymbol() override;
    CBaseSymbolMovieClip* NewMovieClipSymbol() override;
    std::string GetDocumentPath() override { return documentDir; }
    std::string GetTempPath() override { return tempDir; }
    std::string GetResourcePath() override { return resourceDir; }
    std::string GetLanguage() override { return language; }
    std::string GetPlatformName() override { return platformName; }
    void GetScreenSize(float& width, float& height) override;
    std::string CreateUUID() override;
    std::string GetAppVersion() override { return appVersion; }
    Rect FitCanvas(const Rect& canvas, uint32_t fitMode) override;
    Rect GetViewport() override { return viewport; }
    Point GetCanvasScale() override { return canvasScale; }
    void SetTouchScale(const Point& scale) override { touchScale = scale; }
    Point GetTouchScale() override { return touchScale; }
    const Point& GetViewportOffset() override { return viewportOffset; }
    float GetScreenDPI() override { return screenDPI; }
    void PlayMusic(const char* path, bool loop, uint32_t flags) override;
    void StopMusic() override { music.clear(); }
    void SetEffectsVolume(float volume) override { effectsVolume = volume; }
    void SetMusicVolume(float volume) override { musicVolume = volume; }
    void EnableAccelerometer(bool enable) override { accelerometer = enable; }
    int32_t OpenTextInput(const Rect& rect, const char* text, bool secure, TextInputCallback callback,
                          void* userData) override;
    std::string GetInputText(int32_t id) override;
    void SetInputText(int32_t id, const char* text) override;
    void CloseTextInput(int32_t id) override;
    void LoadResources(const char* pattern, const char* types) override;
    void UnloadResources(const char* pattern, const char* types) override;
    // Answers pendingResult.
    int32_t LoadPendingResources(const char* types, int32_t first, float seconds) override;
    void Log(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    // Answers mountResult.
    bool MountPackage(const char* path, int64_t offset) override;
    void SetFrameRate(float fps) override { frameRates.push_back(fps); }

    // Settings.
    std::string resourceDir, documentDir, tempDir;
    std::string language = "en", platformName = "linux", appVersion = "1.0";
    float screenWidth = 960.0f, screenHeight = 640.0f, screenDPI = 160.0f;
    Rect viewport;
    Point canvasScale{1.0f, 1.0f}, touchScale{1.0f, 1.0f}, viewportOffset;
    bool nullSymbols = false;               // the factories return null
    std::vector<std::string> failingFiles;  // LoadFile of these names fails

    int32_t pendingResult = 0;
    bool mountResult = false;

    // Records.
    std::vector<LoadFileCall> loadFileCalls;
    // One line per call of the operations that take texts, a null text written as <null>:
    // "LoadResources pattern types", "UnloadResources ...", "LoadPendingResources types first seconds",
    // "PlayMusic path loop flags", "OpenTextInput x y w h text secure", "MountPackage path offset".
    std::vector<std::string> calls;
    TextInputCallback textCallback = nullptr;
    void* textUserData = nullptr;
    std::vector<std::string> logLines;
    std::vector<float> frameRates;
    std::string music;
    bool musicLoop = false, accelerometer = false;
    float effectsVolume = 1.0f, musicVolume = 1.0f;
    std::vector<std::string> inputTexts;  // by id - 1; closed fields hold ""

    // What the stand-ins call.
    bool RecordLoadFile(uint32_t type, const char* name, int prefixed);

private:
    int uuidCounter_ = 0;
};

// Installs a context for the scope and restores the previous one.
class ScopedContext {
public:
    explicit ScopedContext(IContext* context) : previous_(GetContext()) { SetContext(context); }
    ~ScopedContext() { SetContext(previous_); }
    ScopedContext(const ScopedContext&) = delete;
    ScopedContext& operator=(const ScopedContext&) = delete;

private:
    IContext* previous_;
};

}  // namespace kelo
