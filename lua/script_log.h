#pragma once
// Errors of the script runtime (load errors, tracebacks) are problems the user must see. They go to the sink the
// engine installs with its platform context (its problem log); before that, to standard error.

namespace kelo {

void ScriptLog(const char* text);

using ScriptLogSink = void (*)(const char* text);
// Null restores standard error.
void SetScriptLogSink(ScriptLogSink sink);

}  // namespace kelo
