#pragma once
// The gamehost program: plays one bundle directory with the options of its command line.
#include "platform/host/host_options.h"

// Exit status: 0 after the asked ticks or a closed window; 1 when the bundle cannot be played or the screenshot not
// written; 2 for a bad command line, input script or a documents folder that cannot be made. Every failure writes one line to standard error.
int RunGameHost(const HostOptions& options);
