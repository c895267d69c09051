#pragma once
// The frame driver: one SDL window with an OpenGL ES context (RGBA8888, no depth buffer), a running scene, the
// scheduled per-frame updates and the display-link pacing at the animation interval. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;
class HostNode;
class CMyContext;

class HostDirector {
public:
    static HostDirector& Shared();

    struct ViewSetup {
        int width = 960, height = 640;  // window size in points
        bool headless = false;          // SDL's offscreen video driver
        bool gles1 = false;             // OpenGL ES 1.1 instead of 2
    };
    // Creates the window and its GL context and makes it current; false with a reason.
    bool OpenView(const ViewSetup& setup, std::string* error);
    SDL_Window* Window() const { return window_; }
    bool HasView() const { return context_ != nullptr; }
    bool IsES1() const { return es1_; }

    // Seconds between frames. A value that is not a positive finite number is ignored (the interval stays), so a
    // frame rate of 0 never stalls or divides; very long intervals are capped at one second.
    void SetAnimationInterval(double seconds);
    double AnimationInterval() const { return interval_; }
    void Pause();
    void Resume();
    bool IsPaused() const { return paused_; }
    void StopAnimation();
    void StartAnimation();
    bool IsAnimating() const { return animating_; }
    void SetNextDeltaTimeZero(bool zero) { nextDeltaZero_ = zero; }
    void PurgeCachedData() {}

    // Pixels per window point (more than 1 on high-density displays).
    float ContentScaleFactor() const;
    void WinSizeInPixels(int* width, int* height) const;
    // A window point (origin top left, y down) to GL points (origin bottom left, y up).
    void ConvertToGL(float x, float y, float* glX, float* glY) const;

    void RunWithScene(std::unique_ptr<HostNode> scene);
    // Tears down the running scene (and with it the player node), then the view.
    void End();

    void Schedule(HostNode* node);
    void Unschedule(HostNode* node);

    // The platform context whose frame-rate requests the director follows each frame.
    void SetFrameRateSource(CMyContext* context) { frameRateSource_ = context; }

    // Wall-clock seconds until the display link fires next (0 when due).
    double SecondsToNextFrame() const;
    // One frame: the delta time (fixedDelta when >= 0, else the wall clock; 0 after a zero-delta request), the
    // scheduled updates unless paused, the scene's draw, the buffer swap.
    void DrawScene(double fixedDelta);
    // Keep a copy of every drawn frame (for the screenshot taken when the run ends).
    void SetKeepFrames(bool keep) { keepFrames_ = keep; }
    // The last drawn frame as the screen shows it: RGBA rows top first, every alpha 255; empty before the first frame.
    const std::vector<uint8_t>& LastFrame(int* width, int* height) const;
    uint64_t DrawnFrames() const { return drawnFrames_; }

private:
    HostDirector() = default;
    void FollowFrameRateRequests();
    void CaptureFrame();
    void CloseView();

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool es1_ = false;
    double interval_ = 1.0 / 60.0;
    bool paused_ = false, animating_ = true, nextDeltaZero_ = false;
    uint64_t lastFrameCounter_ = 0;
    bool haveLastFrameTime_ = false;
    std::unique_ptr<HostNode> scene_;
    std::vector<HostNode*> scheduled_;
    CMyContext* frameRateSource_ = nullptr;
    float seenContextInterval_ = 0.0f;
    bool keepFrames_ = false;
    std::vector<uint8_t> lastFrame_;
    int lastFrameWidth_ = 0, lastFrameHeight_ = 0;
    uint64_t drawnFrames_ = 0;
};
