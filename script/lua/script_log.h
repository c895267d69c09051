#pragma once
// Errors of the script runtime (load errors, tracebacks) are problems the user must see: they go to the platform
// context's log as "%s" through LogProblem; before a context is installed, to standard error.

namespace kelo {

void ScriptLog(const char* text);

}  // namespace kelo
