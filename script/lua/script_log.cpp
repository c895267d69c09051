#include "script/lua/script_log.h"

#include <cstdio>

#include "engine/log_problem.h"

namespace kelo {

void ScriptLog(const char* text) {
    LogProblem("%s", text ? text : "(null)");
}

}  // namespace kelo
