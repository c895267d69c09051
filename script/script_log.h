#pragma once
// Diagnostics of the script runtime (load errors, tracebacks). The host routes them to its platform log; until a sink
// is installed they go to standard error.

namespace kelo {

using ScriptLogSink = void (*)(const char* text);

// Installs the sink (null restores standard error) and returns the previous one.
ScriptLogSink SetScriptLogSink(ScriptLogSink sink);

void ScriptLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kelo
