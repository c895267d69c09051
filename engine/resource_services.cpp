#include "engine/resource_services.h"

namespace kelo {

namespace {
IResourceServices* g_services = nullptr;
}

void SetResourceServices(IResourceServices* services) { g_services = services; }

IResourceServices* GetResourceServices() { return g_services; }

}  // namespace kelo
