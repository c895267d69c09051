#pragma once
// The desktop host's platform context: files, directories, packages, screen metrics and canvas fitting, bulk
// resource control, music, the host's text fields and logging.
#include "engine/context.h"
#include "engine/recent_lines.h"
#include "platform/host/text_fields.h"

#include <string>

// The documents folder when the host names none: $XDG_DATA_HOME/kelo, else ~/.local/share/kelo (/tmp/kelo without a
// home).
std::string DefaultDocumentPath();

class CMyContext : public kelo::BaseContext {
public:
    // Resource path: the working directory; documents: DefaultDocumentPath(); temporary files: $TMPDIR (else /tmp),
    // ending with "/". The host replaces them from its command line. Screen scale, device kind and keyboard height
    // come from KELO_SCREEN_SCALE, KELO_DEVICE_IDIOM and KELO_KEYBOARD_HEIGHT.
    CMyContext();
    ~CMyContext() override;

    zelk::IBaseFile* OpenFile(const char* path, int32_t mode) override;
    kelo::IShapeRenderer* NewShapeRenderer(kelo::ElementHolder* holder) override;
    kelo::CBaseSymbolImage* NewImageSymbol() override;
    kelo::ISymbolSound* NewSoundSymbol() override;
    kelo::ISymbolFont* NewFontSymbol() override;
    kelo::CBaseSymbolMovieClip* NewMovieClipSymbol() override;
    std::string GetDocumentPath() override;
    std::string GetTempPath() override;
    std::string GetResourcePath() override;
    std::string GetLanguage() override;
    std::string GetPlatformName() override;
    void GetScreenSize(float& width, float& height) override;
    std::string CreateUUID() override;
    std::string GetAppVersion() override;
    kelo::Rect FitCanvas(const kelo::Rect& canvas, uint32_t fitMode) override;
    kelo::Rect GetViewport() override;
    kelo::Point GetCanvasScale() override;
    void SetTouchScale(const kelo::Point& scale) override;
    kelo::Point GetTouchScale() override;
    const kelo::Point& GetViewportOffset() override;
    float GetScreenDPI() override;
    void PlayMusic(const char* path, bool loop, uint32_t flags) override;
    void StopMusic() override;
    void SetEffectsVolume(float volume) override;
    void SetMusicVolume(float volume) override;
    void EnableAccelerometer(bool enable) override;
    int32_t OpenTextInput(const kelo::Rect& rect, const char* text, bool secure, kelo::TextInputCallback callback,
                          void* userData) override;
    std::string GetInputText(int32_t id) override;
    void SetInputText(int32_t id, const char* text) override;
    void CloseTextInput(int32_t id) override;
    void LoadResources(const char* pattern, const char* types) override;
    void UnloadResources(const char* pattern, const char* types) override;
    int32_t LoadPendingResources(const char* types, int32_t first, float seconds) override;
    void Log(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    bool MountPackage(const char* path, int64_t offset) override;
    void SetFrameRate(float fps) override;

    // Host settings.
    void SetResourcePath(const std::string& path) { resourcePath_ = path; }
    void SetDocumentPath(const std::string& path) { documentPath_ = path; }
    void SetTempPath(const std::string& path);
    void SetScreenSize(float width, float height);
    void SetAppVersion(const std::string& version) { appVersion_ = version; }
    // Without verbose logging only problems (kelo::LogProblem) are written, each distinct line once; the first copy
    // dropped is noted once. Only the last kRememberedProblems distinct lines are remembered: one forgotten is
    // printed again when it comes back (noted once, the first time a line is forgotten).
    void SetVerbose(bool verbose) { verbose_ = verbose; }
    // Pixels per point (1 unless set; values that are not positive mean 1).
    void SetScreenScale(float scale);
    float ScreenScale() const { return screenScale_; }
    enum class DeviceIdiom { kPhone, kPad, kOther };
    void SetDeviceIdiom(DeviceIdiom idiom) { idiom_ = idiom; }
    // The on-screen keyboard's height in points; 0 (the default) means a physical keyboard.
    void SetKeyboardHeight(float points) { textFields_.SetKeyboardHeight(points); }
    HostTextFields& TextFields() { return textFields_; }
    // How far the view is moved up for the keyboard, in pixels.
    int ViewOffsetPixels() const;

    // What the frame driver reads: the interval of the last positive SetFrameRate (0 = none asked), and whether a
    // zero delta time was asked for the next frame (reading clears the request).
    float FrameInterval() const { return frameInterval_; }
    bool TakeZeroDeltaRequest();
    const std::string& RememberedMusicPath() const { return musicPath_; }

private:
    std::string resourcePath_, documentPath_, tempPath_, appVersion_ = "1.0", language_;
    float screenWidth_ = 960.0f, screenHeight_ = 640.0f;
    float screenScale_ = 1.0f;
    DeviceIdiom idiom_ = DeviceIdiom::kPhone;
    float frameInterval_ = 0.0f;
    bool zeroDelta_ = false;
    bool verbose_ = true;
    // Problem lines already printed: the most recent ones, so that a long run meeting ever new problems (a file
    // name with a counter in it) does not grow without end.
    static constexpr size_t kRememberedProblems = 4096;
    kelo::RecentLines problemsReported_{kRememberedProblems};
    bool repeatNoted_ = false;
    bool forgetNoted_ = false;
    std::string musicPath_;
    HostTextFields textFields_;
};

// Called by the player node while it starts: the canvas scale, and the fitted rectangle F with the canvas C, from
// which the viewport offset (how much wider and taller the visible area is than the canvas) follows.
void SetHostCanvasScale(const kelo::Point& scale);
void SetHostViewport(const kelo::Rect& fitted, const kelo::Rect& canvas);
