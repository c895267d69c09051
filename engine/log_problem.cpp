#include "engine/log_problem.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "engine/context.h"

namespace kelo {

namespace {
thread_local int t_problemDepth = 0;
}  // namespace

void LogProblem(const char* format, ...) {
    if (!format) format = "";
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return;
    }
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, again);
    va_end(again);
    text.resize(static_cast<size_t>(n));
    IContext* context = GetContext();
    if (!context) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    ++t_problemDepth;
    context->Log("%s", text.c_str());
    --t_problemDepth;
}

bool IsLoggingProblem() { return t_problemDepth > 0; }

}  // namespace kelo
