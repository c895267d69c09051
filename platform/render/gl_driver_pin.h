#pragma once
// Keeps the GL driver that the current context loaded resident until the process ends.

// Mesa unloads its DRI driver when the last context and display go away. The driver's own static data then
// vanishes, which orphans the heap blocks it still points to (leak checkers report them) and makes a later
// context pay the driver's start-up again. Call once a context exists; calling again does no harm.
void PinGlDriver();
