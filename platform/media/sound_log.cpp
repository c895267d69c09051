#include "platform/media/sound_log.h"

#include <mutex>
#include <set>

#include "engine/log_problem.h"

void LogSoundProblem(const char* what, const std::string& name, const std::string& reason) {
    static std::mutex lock;
    static std::set<std::string> reported;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!reported.insert(std::string(what) + '\n' + name + '\n' + reason).second) return;
    }
    kelo::LogProblem("%s:%s: %s", what, name.c_str(), reason.c_str());
}
