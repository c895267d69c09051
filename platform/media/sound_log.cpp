#include "platform/media/sound_log.h"

#include "engine/log_problem.h"

void LogSoundProblem(const char* what, const std::string& name, const std::string& reason) {
    kelo::LogProblemOnce("%s:%s: %s", what, name.c_str(), reason.c_str());
}
