/*
 * Passes text to the installed sink, else to standard error with a newline; null text becomes
 * "(null)".
 */
#include "lua/script_log.h"

#include <cstdio>

namespace kelo {

namespace {
ScriptLogSink g_sink = nullptr;
}  // namespace

void ScriptLog(const char* text) {
    if (!text) text = "(null)";
    if (g_sink) {
        g_sink(text);
    } else {
        std::fprintf(stderr, "%s\n", text);
    }
}

void SetScriptLogSink(ScriptLogSink sink) { g_sink = sink; }

}  // namespace kelo
