#pragma once

#include <string>

// The engine's process-wide services: the platform context, the resource managers and the mounted packages. The
// first player node starts them and the last one stops them.

// What the host's command line decides before the services start; empty paths keep the context's defaults.
struct EngineServicesSetup {
    std::string resourcePath;
    std::string documentPath;
    float screenWidth = 960.0f, screenHeight = 640.0f;
    bool verbose = true;  // the engine's diagnostics too, not only its problems
};
void ConfigureEngineServices(const EngineServicesSetup& setup);
// The screen size in pixels, known once the view exists; a running context takes it at once.
void SetEngineScreenSize(float width, float height);

class CMyContext;

// Creates and registers the context, creates the managers, mounts <resource path>/bpk.dat (absent is fine) and
// reads the pack and font lists. Returns true.
bool CreateEngineServices();
// Deletes the managers and the context, then unmounts every package; each step is skipped when absent.
void DestroyEngineServices();
// The context CreateEngineServices made; null outside their life.
CMyContext* HostContext();
