#pragma once
// The frame's node tree: a scene holds one layer, the layer holds the player node. A node has an optional
// per-frame update (when scheduled) and a draw; the director visits the tree parent first.
#include <memory>
#include <vector>

class HostNode {
public:
    HostNode() = default;
    virtual ~HostNode();
    HostNode(const HostNode&) = delete;
    HostNode& operator=(const HostNode&) = delete;

    virtual void Update(float /*dt*/) {}
    virtual void Draw() {}
    virtual void OnEnter() { running_ = true; }

    // Takes ownership; children are destroyed with their parent, last added first.
    HostNode* AddChild(std::unique_ptr<HostNode> child);
    void SetPosition(float x, float y) {
        x_ = x;
        y_ = y;
    }
    void SetAnchorPoint(float x, float y) {
        anchorX_ = x;
        anchorY_ = y;
    }
    // The director calls Update of a scheduled node once per frame while it is not paused.
    void ScheduleUpdate();
    void UnscheduleUpdate();

    void Visit();
    bool IsRunning() const { return running_; }

private:
    std::vector<std::unique_ptr<HostNode>> children_;
    float x_ = 0.0f, y_ = 0.0f, anchorX_ = 0.5f, anchorY_ = 0.5f;
    bool running_ = false;
};
