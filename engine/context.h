#pragma once
// The platform context: the engine's one way to files, symbol and shape-renderer factories, directories, screen
// metrics, music, text fields, bulk resource loading and packages. Main thread only.
#include <cstdint>
#include <string>

#include "engine/geometry.h"

namespace zelk {
class IBaseFile;
}

namespace kelo {

struct ElementHolder;
class IShapeRenderer;
class CBaseSymbolImage;
class ISymbolSound;
class ISymbolFont;
class CBaseSymbolMovieClip;

// Called on the main thread when editing of text field `id` ends.
using TextInputCallback = void (*)(void* user_data, int32_t id);

// Open mode of OpenFile.
constexpr int32_t kOpenRead = 1;

class IContext {
public:
    virtual ~IContext() {}

    // The caller owns and deletes the file; null = cannot open.
    virtual zelk::IBaseFile* OpenFile(const char* path, int32_t mode) = 0;
    // May return a renderer shared between shapes (its Release decides), or null.
    virtual IShapeRenderer* NewShapeRenderer(ElementHolder* holder) = 0;
    virtual CBaseSymbolImage* NewImageSymbol() = 0;
    virtual ISymbolSound* NewSoundSymbol() = 0;
    virtual ISymbolFont* NewFontSymbol() = 0;
    virtual CBaseSymbolMovieClip* NewMovieClipSymbol() = 0;
    virtual std::string GetDocumentPath() = 0;
    virtual std::string GetTempPath() = 0;
    virtual std::string GetResourcePath() = 0;
    virtual std::string GetLanguage() = 0;
    virtual std::string GetPlatformName() = 0;
    virtual void GetScreenSize(float& width, float& height) = 0;
    virtual std::string CreateUUID() = 0;
    virtual std::string GetAppVersion() = 0;
    // Screen rectangle the canvas occupies for the movie header's fit mode.
    virtual Rect FitCanvas(const Rect& canvas, uint32_t fit_mode) = 0;
    virtual Rect GetViewport() = 0;
    virtual Point GetCanvasScale() = 0;
    virtual void SetTouchScale(const Point& scale) = 0;
    virtual Point GetTouchScale() = 0;
    // The stored offset itself: element alignment reads it through this reference.
    virtual const Point& GetViewportOffset() = 0;
    virtual float GetScreenDPI() = 0;
    virtual void PlayMusic(const char* path, bool loop, uint32_t flags) = 0;
    virtual void StopMusic() = 0;
    virtual void SetEffectsVolume(float volume) = 0;
    virtual void SetMusicVolume(float volume) = 0;
    virtual void EnableAccelerometer(bool enable) = 0;
    // rect in canvas pixels; returns the field id.
    virtual int32_t OpenTextInput(const Rect& rect, const char* text, bool secure, TextInputCallback callback,
                                  void* user_data) = 0;
    // Empty for an unknown id.
    virtual std::string GetInputText(int32_t id) = 0;
    virtual void SetInputText(int32_t id, const char* text) = 0;
    virtual void CloseTextInput(int32_t id) = 0;
    // types: null = all kinds.
    virtual void LoadResources(const char* pattern, const char* types) = 0;
    virtual void UnloadResources(const char* pattern, const char* types) = 0;
    virtual int32_t LoadPendingResources(const char* types, int32_t first, float seconds) = 0;
    virtual void Log(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual bool MountPackage(const char* path, int64_t offset) = 0;
    // fps <= 0 asks the host for a zero delta time on its next frame.
    virtual void SetFrameRate(float fps) = 0;
};

// Implementations derive from this.
class BaseContext : public IContext {
public:
    BaseContext() = default;
    ~BaseContext() override {}
};

// Set once by the host's bootstrap before the first player exists; null until then.
void SetContext(IContext* context);
IContext* GetContext();

}  // namespace kelo
