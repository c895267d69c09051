#pragma once
// Where the native services' replies go: the player node that is attached now. Services post from any thread;
// once the node detaches, their posts are dropped, so no reply reaches a player that is gone.
#include <functional>

namespace service_events {

// name, a, b, c; a null string is an absent argument.
using Target = std::function<void(const char*, const char*, const char*, const char*)>;

// The owner identifies the attachment: Detach by any other owner changes nothing.
void Attach(const void* owner, Target target);
// On return no post is in progress and none will reach the target.
void Detach(const void* owner);
// False when nothing is attached (the post is dropped).
bool Post(const char* name, const char* a = nullptr, const char* b = nullptr, const char* c = nullptr);

}  // namespace service_events
