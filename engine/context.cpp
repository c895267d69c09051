#include "engine/context.h"

#include "engine/log_problem.h"
#include "lua/script_log.h"

namespace kelo {

namespace {
IContext* g_context = nullptr;

void LogScriptProblem(const char* text) { LogProblem("%s", text); }
}  // namespace

void SetContext(IContext* context) {
    g_context = context;
    // Script errors reach the context's log as problems (LogProblem falls back to standard error without one).
    SetScriptLogSink(LogScriptProblem);
}

IContext* GetContext() { return g_context; }

}  // namespace kelo
