#include "platform/host/input_script.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits off the next whitespace-separated token; `rest` keeps what follows it.
bool NextToken(std::string& rest, std::string* token) {
    size_t b = 0;
    while (b < rest.size() && IsSpace(rest[b])) ++b;
    size_t e = b;
    while (e < rest.size() && !IsSpace(rest[e])) ++e;
    if (b == e) return false;
    *token = rest.substr(b, e - b);
    rest.erase(0, e);
    return true;
}

bool ToInt64(const std::string& s, int64_t* v) {
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(s.c_str(), &end, 10);
    if (s.empty() || errno != 0 || *end != '\0') return false;
    *v = n;
    return true;
}

bool ToFloat(const std::string& s, float* v) {
    char* end = nullptr;
    errno = 0;
    const double d = std::strtod(s.c_str(), &end);
    if (s.empty() || errno != 0 || *end != '\0' || !std::isfinite(d) || std::fabs(d) > 1e9) return false;
    *v = float(d);
    return true;
}

bool ParseLine(const std::string& line, ScriptedInput* ev, std::string* why) {
    std::string rest = line, tick, verb;
    NextToken(rest, &tick);
    if (!ToInt64(tick, &ev->tick) || ev->tick < 0) {
        *why = "tick '" + tick + "' is not a whole number of at least 0";
        return false;
    }
    if (!NextToken(rest, &verb)) {
        *why = "no event after the tick";
        return false;
    }
    std::vector<std::string> args;
    auto take = [&](size_t count) {
        std::string token;
        while (args.size() < count && NextToken(rest, &token)) args.push_back(token);
        if (args.size() < count) {
            *why = verb + " needs " + std::to_string(count) + " values";
            return false;
        }
        if (NextToken(rest, &token)) {
            *why = "unexpected '" + token + "' after " + verb;
            return false;
        }
        return true;
    };
    auto pointerId = [&](const std::string& s) {
        int64_t id = 0;
        if (!ToInt64(s, &id) || id < 1 || id > INT32_MAX) {
            *why = "pointer id '" + s + "' is not from 1 to 2147483647";
            return false;
        }
        ev->id = int32_t(id);
        return true;
    };
    auto coords = [&](const std::string& xs, const std::string& ys) {
        if (!ToFloat(xs, &ev->x) || !ToFloat(ys, &ev->y)) {
            *why = "position '" + xs + " " + ys + "' is not two numbers";
            return false;
        }
        return true;
    };

    if (verb == "down" || verb == "move" || verb == "up") {
        ev->kind = verb == "down" ? ScriptedInput::kDown : verb == "move" ? ScriptedInput::kMove : ScriptedInput::kUp;
        return take(3) && pointerId(args[0]) && coords(args[1], args[2]);
    }
    if (verb == "wheel") {
        ev->kind = ScriptedInput::kWheel;
        if (!take(4) || !pointerId(args[0]) || !coords(args[1], args[2])) return false;
        if (!ToFloat(args[3], &ev->delta)) {
            *why = "wheel delta '" + args[3] + "' is not a number";
            return false;
        }
        return true;
    }
    if (verb == "key") {
        ev->kind = ScriptedInput::kKey;
        if (!take(2)) return false;
        int64_t code = 0;
        if (!ToInt64(args[0], &code) || code < 0 || code > 255) {
            *why = "key code '" + args[0] + "' is not from 0 to 255";
            return false;
        }
        if (args[1] != "down" && args[1] != "up") {
            *why = "key state '" + args[1] + "' is neither down nor up";
            return false;
        }
        ev->id = int32_t(code);
        ev->down = args[1] == "down";
        return true;
    }
    if (verb == "text") {
        ev->kind = ScriptedInput::kText;
        std::string id;
        int64_t n = 0;
        if (!NextToken(rest, &id) || !ToInt64(id, &n) || n < INT32_MIN || n > INT32_MAX) {
            *why = "text needs a field id (a 32-bit whole number) and the text";
            return false;
        }
        ev->id = int32_t(n);
        // One separator after the id; the text is the rest of the line as written.
        if (!rest.empty() && IsSpace(rest[0])) rest.erase(0, 1);
        while (!rest.empty() && rest.back() == '\r') rest.pop_back();
        ev->text = rest;
        return true;
    }
    if (verb == "command") {
        ev->kind = ScriptedInput::kCommand;
        std::string token;
        if (!NextToken(rest, &ev->text)) {
            *why = "command needs a name";
            return false;
        }
        while (NextToken(rest, &token)) ev->args.push_back(token);
        if (ev->args.size() > 3) {
            *why = "command takes at most three arguments";
            return false;
        }
        return true;
    }
    if (verb == "background" || verb == "foreground") {
        ev->kind = verb == "background" ? ScriptedInput::kBackground : ScriptedInput::kForeground;
        return take(0);
    }
    *why = "unknown event '" + verb + "'";
    return false;
}

}  // namespace

bool ParseInputScript(const std::string& text, std::vector<ScriptedInput>* events, std::string* error) {
    std::vector<ScriptedInput> out;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        size_t b = 0;
        while (b < line.size() && IsSpace(line[b])) ++b;
        if (b == line.size() || line[b] == '#') continue;
        ScriptedInput ev;
        ev.line = number;
        std::string why;
        if (!ParseLine(line, &ev, &why)) {
            *error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
        out.push_back(std::move(ev));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const ScriptedInput& a, const ScriptedInput& b) { return a.tick < b.tick; });
    *events = std::move(out);
    return true;
}

bool LoadInputScript(const std::string& path, std::vector<ScriptedInput>* events, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = path + ": cannot read the input script";
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    std::string why;
    if (!ParseInputScript(text.str(), events, &why)) {
        *error = path + ": " + why;
        return false;
    }
    return true;
}
