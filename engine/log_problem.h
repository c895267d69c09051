#pragma once
// The engine's log carries two kinds of lines: diagnostics (what was loaded, built or tried), which a host may keep
// quiet, and problems the user must see (a file that cannot be found or decoded, a script error). Problems are
// logged through LogProblem, so that a host's IContext::Log can tell them apart while they pass.
namespace kelo {

// Formats like printf and hands the line to the context's Log (to standard error without a context).
void LogProblem(const char* format, ...) __attribute__((format(printf, 1, 2)));

// True while LogProblem's line is being logged.
bool IsLoggingProblem();

}  // namespace kelo
