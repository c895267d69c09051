#include "engine/log_problem.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "engine/context.h"
#include "engine/recent_lines.h"

namespace kelo {

namespace {
thread_local int t_problemDepth = 0;

bool Format(const char* format, va_list args, std::string* text) {
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format ? format : "", args);
    if (n < 0) {
        va_end(again);
        return false;
    }
    text->assign(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(&(*text)[0], text->size(), format ? format : "", again);
    va_end(again);
    text->resize(static_cast<size_t>(n));
    return true;
}

// Sounds report from the audio threads too. Bounded, as scripts can name ever new missing files: a line forgotten
// since is logged again if it comes back.
bool FirstTime(const std::string& text) {
    static std::mutex lock;
    static RecentLines logged(4096);
    std::lock_guard<std::mutex> guard(lock);
    return logged.Insert(text);
}

void WriteProblem(bool once, const char* format, va_list args) {
    std::string text;
    if (!Format(format, args, &text) || (once && !FirstTime(text))) return;
    IContext* context = GetContext();
    if (!context) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    ++t_problemDepth;
    context->Log("%s", text.c_str());
    --t_problemDepth;
}

}  // namespace

void LogProblem(const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteProblem(false, format, args);
    va_end(args);
}

void LogProblemOnce(const char* format, ...) {
    va_list args;
    va_start(args, format);
    WriteProblem(true, format, args);
    va_end(args);
}

void LogNoteOnce(const char* format, ...) {
    IContext* context = GetContext();
    if (!context) return;
    va_list args;
    va_start(args, format);
    std::string text;
    const bool ok = Format(format, args, &text);
    va_end(args);
    // Kept apart from the problems' lines, which reach the log as problems.
    if (ok && FirstTime("note\n" + text)) context->Log("%s", text.c_str());
}

bool IsLoggingProblem() { return t_problemDepth > 0; }

}  // namespace kelo
