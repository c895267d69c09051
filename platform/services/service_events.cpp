#include "platform/services/service_events.h"

#include <mutex>
#include <utility>

namespace service_events {

namespace {

// The target is called under the lock: Detach then waits for a post in progress, and the player's own queue lock
// is taken inside it, never the other way round.
std::mutex& Lock() {
    static std::mutex mutex;
    return mutex;
}

const void* g_owner = nullptr;

Target& CurrentTarget() {
    static Target target;
    return target;
}

}  // namespace

void Attach(const void* owner, Target target) {
    std::lock_guard<std::mutex> lock(Lock());
    g_owner = owner;
    CurrentTarget() = std::move(target);
}

void Detach(const void* owner) {
    std::lock_guard<std::mutex> lock(Lock());
    if (g_owner != owner) return;
    g_owner = nullptr;
    CurrentTarget() = nullptr;
}

bool Post(const char* name, const char* a, const char* b, const char* c) {
    std::lock_guard<std::mutex> lock(Lock());
    if (!CurrentTarget() || !name) return false;
    CurrentTarget()(name, a, b, c);
    return true;
}

}  // namespace service_events
