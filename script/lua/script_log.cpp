#include "script/lua/script_log.h"

#include <cstdio>

#include "engine/context.h"

namespace kelo {

void ScriptLog(const char* text) {
    if (!text) text = "(null)";
    if (IContext* context = GetContext())
        context->Log("%s", text);
    else
        fprintf(stderr, "%s\n", text);
}

}  // namespace kelo
