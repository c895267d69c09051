#pragma once
// The player node: owns the engine player of one movie, feeds it the frame's time, pointer, key, text-input,
// command and life-cycle input, and draws it each frame. HalvornPlayer adds the native command bridge.
#include "platform/host/host_node.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry.h"

class MyKeloPlayer;
class NativeCommandBridge;

class MyPlayer : public HostNode {
public:
    // The first node starts the engine services and the renderer.
    MyPlayer();
    // The last node stops them; on this host its players go first, while the services they use still exist.
    ~MyPlayer() override;

    // The player start: script paths, movie, canvas fit, clear colour, frame interval, update schedule, Start.
    // False with a one-line reason when the movie cannot be loaded.
    bool InitWithFile(const char* fileName, std::string* error);

    void Update(float dt) override;
    void Draw() override;

    // Positions in pixels of the GL frame (origin bottom left).
    void TouchBegan(int32_t id, float x, float y);
    void TouchMoved(int32_t id, float x, float y);
    void TouchEnded(int32_t id, float x, float y);
    // Desktop input: a wheel turn at a pointer (its down state unchanged), and keys.
    void OnWheel(int32_t id, bool down, float x, float y, float delta);
    void OnKey(int32_t keyCode, bool down);
    void OnTextInputResult(int32_t id, const char* text);
    void OnAccelerator(float x, float y, float z);
    void SetViewport(const kelo::Point& scale, float rotation, const kelo::Point& translation);

    // A script's sendCommand; this node has no commands.
    virtual void OnCommand(const std::vector<std::string>& command);
    // Any thread. Null arguments stay absent.
    void AddCommand(const char* name, const char* a, const char* b, const char* c);
    void OnEnterForeground();
    void OnEnterBackground();
    virtual void OnInitCanvas(float width, float height);
    void OnGPLoginSuccess(const char* playerId);
    void OnGPLoginFailed();
    void OnPushId(const char* pushId);

    MyKeloPlayer* Player() const { return player_; }
    static int LiveNodeCount();

private:
    MyKeloPlayer* player_ = nullptr;  // owned by the process-wide player list
};

class HalvornPlayer : public MyPlayer {
public:
    // Becomes where the native services post their replies.
    HalvornPlayer();
    // Stops the services' work first: nothing they post reaches this node's player once it goes.
    ~HalvornPlayer() override;

    // A started node, or null with the reason.
    static std::unique_ptr<HalvornPlayer> SpriteWithFile(const char* fileName, std::string* error);

    // The native command bridge: known commands are performed, unknown ones ignored.
    void OnCommand(const std::vector<std::string>& command) override;

private:
    std::unique_ptr<NativeCommandBridge> bridge_;
};
