#include "engine/context.h"

namespace kelo {

namespace {
IContext* g_context = nullptr;
}

void SetContext(IContext* context) { g_context = context; }

IContext* GetContext() { return g_context; }

}  // namespace kelo
