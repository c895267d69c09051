#pragma once
// Diagnostics of the script runtime (load errors, tracebacks) go to the platform context's log as "%s"; before a
// context is installed they go to standard error.

namespace kelo {

void ScriptLog(const char* text);

}  // namespace kelo
