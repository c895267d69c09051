#include "platform/host/host_node.h"

#include "platform/host/host_director.h"

HostNode::~HostNode() {
    UnscheduleUpdate();
    while (!children_.empty()) children_.pop_back();
}

HostNode* HostNode::AddChild(std::unique_ptr<HostNode> child) {
    children_.push_back(std::move(child));
    return children_.back().get();
}

void HostNode::ScheduleUpdate() { HostDirector::Shared().Schedule(this); }
void HostNode::UnscheduleUpdate() { HostDirector::Shared().Unschedule(this); }

void HostNode::Visit() {
    Draw();
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->Visit();
}
