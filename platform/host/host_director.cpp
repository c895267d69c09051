#include "platform/host/host_director.h"

#include "platform/host/host_node.h"
#include "platform/host/my_context.h"
#include "platform/render/gl_driver_pin.h"

#include <SDL.h>
#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstring>

HostDirector& HostDirector::Shared() {
    static HostDirector director;
    return director;
}

bool HostDirector::OpenView(const ViewSetup& setup, std::string* error) {
    if (setup.headless) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        *error = std::string("cannot start SDL video: ") + SDL_GetError();
        return false;
    }
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, setup.gles1 ? 1 : 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, setup.gles1 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (setup.headless) flags |= SDL_WINDOW_HIDDEN;
    window_ =
        SDL_CreateWindow("kelo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, setup.width, setup.height, flags);
    if (!window_) {
        *error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        *error = std::string("no OpenGL ES ") + (setup.gles1 ? "1.1" : "2") + " context: " + SDL_GetError();
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        return false;
    }
    SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
    PinGlDriver();
    es1_ = setup.gles1;
    // The display link: swaps follow the display's refresh where the driver offers it; the interval is ours.
    if (!setup.headless) SDL_GL_SetSwapInterval(1);
    int w = 0, h = 0;
    WinSizeInPixels(&w, &h);
    glViewport(0, 0, w, h);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    return true;
}

void HostDirector::CloseView() {
    if (context_) {
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
        context_ = nullptr;
    }
    if (window_) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
}

void HostDirector::SetAnimationInterval(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0.0) return;
    interval_ = std::min(seconds, 1.0);
}

void HostDirector::Pause() { paused_ = true; }

void HostDirector::Resume() {
    if (paused_) haveLastFrameTime_ = false;  // the pause does not count as elapsed time
    paused_ = false;
}

void HostDirector::StopAnimation() { animating_ = false; }

void HostDirector::StartAnimation() {
    if (!animating_) haveLastFrameTime_ = false;
    animating_ = true;
}

float HostDirector::ContentScaleFactor() const {
    if (!window_) return 1.0f;
    int pw = 0, ph = 0, ww = 0, wh = 0;
    SDL_GL_GetDrawableSize(window_, &pw, &ph);
    SDL_GetWindowSize(window_, &ww, &wh);
    return (ww > 0 && pw > 0) ? float(pw) / float(ww) : 1.0f;
}

void HostDirector::WinSizeInPixels(int* width, int* height) const {
    *width = *height = 0;
    if (window_) SDL_GL_GetDrawableSize(window_, width, height);
}

void HostDirector::ConvertToGL(float x, float y, float* glX, float* glY) const {
    int ww = 0, wh = 0;
    if (window_) SDL_GetWindowSize(window_, &ww, &wh);
    *glX = x;
    *glY = float(wh) - y;
}

void HostDirector::RunWithScene(std::unique_ptr<HostNode> scene) {
    scene_ = std::move(scene);
    if (scene_ && !scene_->IsRunning()) scene_->OnEnter();
}

void HostDirector::End() {
    scene_.reset();
    scheduled_.clear();
    CloseView();
}

void HostDirector::Schedule(HostNode* node) {
    if (node && std::find(scheduled_.begin(), scheduled_.end(), node) == scheduled_.end()) scheduled_.push_back(node);
}

void HostDirector::Unschedule(HostNode* node) {
    scheduled_.erase(std::remove(scheduled_.begin(), scheduled_.end(), node), scheduled_.end());
}

double HostDirector::SecondsToNextFrame() const {
    if (!haveLastFrameTime_) return 0.0;
    const double elapsed =
        double(SDL_GetPerformanceCounter() - lastFrameCounter_) / double(SDL_GetPerformanceFrequency());
    return std::max(0.0, interval_ - elapsed);
}

void HostDirector::FollowFrameRateRequests() {
    if (!frameRateSource_) return;
    const float interval = frameRateSource_->FrameInterval();
    if (interval > 0.0f && interval != seenContextInterval_) {
        seenContextInterval_ = interval;
        SetAnimationInterval(interval);
    }
    if (frameRateSource_->TakeZeroDeltaRequest()) nextDeltaZero_ = true;
}

void HostDirector::DrawScene(double fixedDelta) {
    FollowFrameRateRequests();
    const uint64_t now = SDL_GetPerformanceCounter();
    double dt = fixedDelta >= 0.0    ? fixedDelta
                : haveLastFrameTime_ ? double(now - lastFrameCounter_) / double(SDL_GetPerformanceFrequency())
                                     : 0.0;
    lastFrameCounter_ = now;
    haveLastFrameTime_ = true;
    if (nextDeltaZero_) {
        dt = 0.0;
        nextDeltaZero_ = false;
    }
    if (!paused_) {
        // A node may unschedule itself or others while updating: walk a copy, skipping the departed.
        const std::vector<HostNode*> nodes = scheduled_;
        for (HostNode* node : nodes)
            if (std::find(scheduled_.begin(), scheduled_.end(), node) != scheduled_.end()) node->Update(float(dt));
    }
    if (!context_) return;
    int w = 0, h = 0;
    WinSizeInPixels(&w, &h);
    // The view moved up over the on-screen keyboard: the uncovered strip below shows the clear colour.
    glViewport(0, frameRateSource_ ? frameRateSource_->ViewOffsetPixels() : 0, w, h);
    glClear(GL_COLOR_BUFFER_BIT);
    if (scene_) scene_->Visit();
    if (keepFrames_) CaptureFrame();
    SDL_GL_SwapWindow(window_);
    ++drawnFrames_;
}

void HostDirector::CaptureFrame() {
    int w = 0, h = 0;
    WinSizeInPixels(&w, &h);
    if (w <= 0 || h <= 0) return;
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL rows run bottom up; PNG rows top down.
    lastFrame_.resize(pixels.size());
    const size_t row = size_t(w) * 4;
    for (int y = 0; y < h; ++y) std::memcpy(&lastFrame_[size_t(y) * row], &pixels[size_t(h - 1 - y) * row], row);
    // The screen is opaque: it shows the buffer's colours whatever alpha blending left beside them, and so does
    // the shot (a viewer would otherwise lay it over its own background).
    for (size_t i = 3; i < lastFrame_.size(); i += 4) lastFrame_[i] = 255;
    lastFrameWidth_ = w;
    lastFrameHeight_ = h;
}

const std::vector<uint8_t>& HostDirector::LastFrame(int* width, int* height) const {
    *width = lastFrameWidth_;
    *height = lastFrameHeight_;
    return lastFrame_;
}
