#pragma once
// The player: owns the Lua state and the scene tree, takes time, input, text-input results, native command replies
// and life-cycle notices from the host, and runs the tree on a fixed-step clock. A host derives from it and supplies
// the trace and native-command operations.
#include <cstdint>
#include <vector>

#include "engine/geometry.h"

struct lua_State;

namespace kelo {

class IRenderer;
class TreeItemRoot;
struct MovieData;

class CKeloPlayer {
public:
    // Takes over `state`, a complete script state of the script layer (CreateScriptState), and gives it the global
    // `player`; the root clip "game" over an empty Symbol element.
    explicit CKeloPlayer(lua_State* state);
    // Leave to the root, the tree deleted, then the Lua state closed.
    virtual ~CKeloPlayer();
    CKeloPlayer(const CKeloPlayer&) = delete;
    CKeloPlayer& operator=(const CKeloPlayer&) = delete;

    // Host hooks. Trace has no engine caller; OnTrace receives the text of the Lua trace/print; SendCommand the
    // arguments of the Lua sendCommand in order (null entries for values that are neither strings nor numbers).
    virtual void Trace(const char* text) = 0;
    virtual void OnTrace(const char* text) = 0;
    virtual void SendCommand(const std::vector<const char*>& args) = 0;
    // The canvas scale and the fitted screen rectangle with the movie's canvas, for the host's view (SetUIScale).
    virtual void OnCanvasFitted(const Point& scale, const Rect& fitted, const Rect& canvas);

    // Appends ";" + directory + "/?.lua" to package.path.
    void AddScriptPath(const char* directory);
    // Clock back to 0; the movie into the root (shared by name). False when the movie manager gave no handle.
    bool LoadMovie(const char* fileName);
    // Builds the scenes, then Enter and Load.
    bool Start();
    // The root movie's data, loaded if needed; null without a movie.
    MovieData* GetMovieData();
    // Canvas width and height of the movie header.
    void SetBackSize(float width, float height);
    // One tree advance when at least one fixed step is due, then the touch, key, accelerometer, text-input and
    // command queues in that order. True when a step ran. A movie whose frame rate is not a positive finite number
    // never steps.
    bool Update(double elapsed);
    // The root clip and its subtree through the renderer, between its BeginFrame and EndFrame. What scripts free
    // while it draws (a label's lookup) is freed at the next Update or Draw, after the host's EndFrame (FrameDraw).
    void Draw(IRenderer* renderer);

    // Pointer input in canvas pixels (slots 0-3; a fifth pointer down is dropped).
    void OnTouch(int32_t pointerId, bool down, float x, float y, float wheel);
    // Clears pointer slots 0-3 and the touch queue.
    void ResetMouseState();
    // Queued when it differs from the last sample.
    void OnAccelerate(float x, float y, float z);
    // A key event of the host (the key map tracks codes 0-255; others still dispatch).
    void OnKey(int32_t keyCode, bool down);
    void AddTextInputResult(int32_t id, const char* text);
    // Any thread. Null arguments reach the script as empty strings.
    void AddCommand(const char* name, const char* a = nullptr, const char* b = nullptr, const char* c = nullptr);
    // Queues "onEnterBackground" and delivers every pending command now.
    void OnEnterBackground();
    // Queues "onEnterForeground" and an up event for every pointer still down; delivered by the next advance.
    void OnEnterForeground();
    // The root clip's viewport transform: each changed value is stored and the transform updated.
    void SetViewport(const Point& scale, float rotation, const Point& translation);
    // A changed rectangle is stored and, when the root has scenes, the root is aligned.
    void SetCanvasRect(const Rect& rect);
    // Fits the movie's canvas to the screen for the touch scale: host canvas, root viewport, canvas rectangle.
    void SetUIScale(const Point& scale);

    TreeItemRoot* GetRoot() const { return root; }
    lua_State* GetLuaState() const;

    // Fixed steps one update may take, whatever the play speed (at 30 frames per second, 256 steps are 8.5 s).
    static constexpr double kMaxStepsPerUpdate = 256.0;

    double totalTime = 0.0;    // scaled, clamped seconds since the last movie load
    double accumulator = 0.0;  // scaled time not yet stepped, in [-step, step) after an update
    double playSpeed = 1.0;

protected:
    TreeItemRoot* root = nullptr;

private:
    // Each moves its queue out under the queue's mutex and dispatches outside it.
    void DrainTouches();
    void DrainKeys();
    void DrainAccelerometer();
};

}  // namespace kelo
