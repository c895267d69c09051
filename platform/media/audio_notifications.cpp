#include "platform/media/audio_notifications.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

struct Observer {
    int token;
    std::string name;
    std::function<void()> call;
};

std::vector<Observer>& Observers() {
    static std::vector<Observer> observers;
    return observers;
}

int g_lastToken = 0;
// The audio manager may be made on a worker thread, which adds its observer there.
std::mutex g_observersLock;

}  // namespace

int AddAudioObserver(const std::string& name, std::function<void()> observer) {
    std::lock_guard<std::mutex> lock(g_observersLock);
    Observers().push_back(Observer{++g_lastToken, name, std::move(observer)});
    return g_lastToken;
}

void RemoveAudioObserver(int token) {
    std::lock_guard<std::mutex> lock(g_observersLock);
    auto& list = Observers();
    list.erase(std::remove_if(list.begin(), list.end(), [token](const Observer& o) { return o.token == token; }),
               list.end());
}

void PostAudioNotification(const std::string& name) {
    std::vector<Observer> snapshot;
    {
        std::lock_guard<std::mutex> lock(g_observersLock);
        snapshot = Observers();
    }
    for (const Observer& o : snapshot) {
        // Skips one removed by an earlier observer of this post.
        bool live;
        {
            std::lock_guard<std::mutex> lock(g_observersLock);
            const auto& list = Observers();
            live = std::any_of(list.begin(), list.end(),
                               [&o](const Observer& other) { return other.token == o.token; });
        }
        if (live && o.name == name) o.call();
    }
}
