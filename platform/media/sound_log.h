#pragma once
// Sound files that cannot be found or decoded are reported on the context's log once each: a missing effect is
// tried again at every use, and the log should not repeat it every frame.
#include <string>

// "<what>:<name>: <reason>", the first time this name is reported with this reason.
void LogSoundProblem(const char* what, const std::string& name, const std::string& reason);
