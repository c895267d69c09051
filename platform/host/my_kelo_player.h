#pragma once
// The engine player of the desktop host: trace text goes to standard output, native commands to the player node.
#include "engine/player.h"
#include "script/lua/script_state.h"

class MyPlayer;

class MyKeloPlayer : public kelo::CKeloPlayer {
public:
    explicit MyKeloPlayer(MyPlayer* node) : kelo::CKeloPlayer(kelo::CreateScriptState()), node_(node) {}
    ~MyKeloPlayer() override;

    void Trace(const char* text) override;
    // One line of standard output per call.
    void OnTrace(const char* text) override;
    // Null elements become empty strings.
    void SendCommand(const std::vector<const char*>& args) override;
    // Hands the fitted canvas to the platform layer (canvas scale, viewport and its offset).
    void OnCanvasFitted(const kelo::Point& scale, const kelo::Rect& fitted, const kelo::Rect& canvas) override;
    virtual void EmptyHook1(void*) {}
    virtual void EmptyHook2(void*) {}

    MyPlayer* Node() const { return node_; }
    // The node is going away before the player.
    void DetachNode() { node_ = nullptr; }

private:
    MyPlayer* node_;  // not owned
};
