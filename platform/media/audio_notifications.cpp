#include "platform/media/audio_notifications.h"

#include <algorithm>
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

}  // namespace

int AddAudioObserver(const std::string& name, std::function<void()> observer) {
    Observers().push_back(Observer{++g_lastToken, name, std::move(observer)});
    return g_lastToken;
}

void RemoveAudioObserver(int token) {
    auto& list = Observers();
    list.erase(std::remove_if(list.begin(), list.end(), [token](const Observer& o) { return o.token == token; }),
               list.end());
}

void PostAudioNotification(const std::string& name) {
    std::vector<Observer> snapshot = Observers();
    for (const Observer& o : snapshot) {
        // Skips one removed by an earlier observer of this post.
        const auto& list = Observers();
        const bool live =
            std::any_of(list.begin(), list.end(), [&o](const Observer& other) { return other.token == o.token; });
        if (live && o.name == name) o.call();
    }
}
