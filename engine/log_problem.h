#pragma once
// The engine's log carries two kinds of lines: diagnostics (what was loaded, built or tried), which a host may keep
// quiet, and problems the user must see (a file that cannot be found or decoded, a script error). Problems are
// logged through LogProblem, so that a host's IContext::Log can tell them apart while they pass.
namespace kelo {

// Formats like printf and hands the line to the context's Log (to standard error without a context).
void LogProblem(const char* format, ...) __attribute__((format(printf, 1, 2)));

// As LogProblem, for faults met again on every use (a label laid out each frame, a sound played again): a line
// this process already logged through here is not logged again.
void LogProblemOnce(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A diagnostic for the context's Log (nothing without a context), once per distinct line: what a script did that
// most likely was not meant (a missing script file, a class that names no function) but is allowed.
void LogNoteOnce(const char* format, ...) __attribute__((format(printf, 1, 2)));

// True while LogProblem's line is being logged.
bool IsLoggingProblem();

}  // namespace kelo
