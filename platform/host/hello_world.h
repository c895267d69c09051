#pragma once
// The one layer of the one scene: it turns window input into the player node's pixel coordinates.
#include "platform/host/host_node.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HalvornPlayer;

// A pointer at a window position in points (origin top left, y down).
struct HostTouch {
    int32_t id = 0;
    float x = 0.0f, y = 0.0f;
};

class HelloWorld : public HostNode {
public:
    // A scene holding one new layer whose player has started; null with the reason when the movie cannot start.
    static std::unique_ptr<HostNode> Scene(std::string* error);
    // The layer the last Init recorded; null when none lives.
    static HelloWorld* SharedLayer();

    HelloWorld() = default;
    ~HelloWorld() override;
    bool Init(std::string* error);

    void TouchesBegan(const std::vector<HostTouch>& touches);
    void TouchesMoved(const std::vector<HostTouch>& touches);
    void TouchesEnded(const std::vector<HostTouch>& touches);
    // Cancelled touches count as ended.
    void TouchesCancelled(const std::vector<HostTouch>& touches);
    void Wheel(const HostTouch& touch, bool down, float delta);
    void Key(int32_t keyCode, bool down);

    void Draw() override {}

    HalvornPlayer* Player() const { return player_; }

private:
    // Window points to pixels of the GL frame, y up.
    void ToPixels(const HostTouch& touch, float* x, float* y) const;

    HalvornPlayer* player_ = nullptr;  // a child of this layer
    bool touchEnabled_ = false, accelerometerEnabled_ = false;
};
