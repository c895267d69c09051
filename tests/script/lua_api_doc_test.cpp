// The Lua reference (docs/lua-api.md) may never fall behind the bindings: every method of every class a player's
// script state registers, every function of every module and global library the engine adds, and every global
// function it adds or replaces must be documented in the section of its class or module.
//
// The rule, also stated at the top of the document:
// - A section is a heading and everything up to the next heading of the same or a higher level (so it holds its
//   subsections). It belongs to every name that is a word of its heading (words are runs of letters, digits, "_"
//   and "."), and to the names listed in backticks on a line of it that starts with "Classes:".
// - A name is documented in a section by a heading that starts with it, or by an inline code span that is the name
//   (optionally behind `obj:` or `lib.` prefixes) followed by "(", or that is the name in the first cell of a table
//   row. A bare mention in running text does not count.
// - A method of class C that is the very same function as the method of that name of class D (a shared base
//   table) may be documented with D.
// What is walked comes from the running state, so classes and modules bound later are checked without changing this
// test; libraries that are not ours (LuaSocket's) are compared with their stock form and only the additions count.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <lua.hpp>

#include "script/lua/script_modules.h"
#include "tests/engine/player_fixture.h"
#include "tests/support/source_path.h"

namespace {

const char kDocPath[] = "docs/lua-api.md";
const char kGlobalsOwner[] = "Global";  // the section "Global functions"

struct LuaDoc {
    std::map<std::string, std::set<std::string>> documented;  // owner name -> documented names

    bool Has(const std::string& owner, const std::string& name) const {
        auto it = documented.find(owner);
        return it != documented.end() && it->second.count(name) != 0;
    }
};

std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    const size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }
bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Runs of letters, digits, '_' and '.' (std::regex is avoided: libstdc++'s regex draws warnings under the
// sanitizer build).
std::set<std::string> HeadingWords(const std::string& text) {
    std::set<std::string> words;
    for (size_t i = 0; i < text.size();) {
        if (!IsWordChar(text[i])) {
            ++i;
            continue;
        }
        size_t e = i;
        while (e < text.size() && IsWordChar(text[e])) ++e;
        std::string w = text.substr(i, e - i);
        i = e;
        while (!w.empty() && w.back() == '.') w.pop_back();  // a sentence's full stop
        if (!w.empty()) words.insert(w);
    }
    return words;
}

// The name a code span or heading introduces: `name`, `name(args)`, `obj:name(...)`, `lib.sub.name(...)`: names
// joined by '.' or ':', the last one optionally followed by '(' and anything.
bool NameOf(const std::string& text, bool needCall, std::string* name) {
    const std::string t = Trim(text);
    size_t i = 0;
    std::string last;
    for (;;) {
        if (i >= t.size() || !IsNameStart(t[i])) return false;
        const size_t b = i;
        while (i < t.size() && IsNameChar(t[i])) ++i;
        last = t.substr(b, i - b);
        if (i < t.size() && (t[i] == '.' || t[i] == ':')) {
            ++i;
            continue;
        }
        break;
    }
    const bool call = i < t.size() && t[i] == '(';
    if (i < t.size() && !call) return false;
    if (needCall && !call) return false;
    *name = last;
    return true;
}

// The names a line documents.
std::vector<std::string> NamesOnLine(const std::string& line) {
    std::vector<std::string> names;
    size_t firstCellEnd = std::string::npos;
    if (!line.empty() && line[0] == '|') {
        bool inCode = false;
        for (size_t i = 1; i < line.size(); ++i) {
            if (line[i] == '`') inCode = !inCode;
            if (line[i] == '|' && !inCode) {
                firstCellEnd = i;
                break;
            }
        }
    }
    for (size_t open = line.find('`'); open != std::string::npos;) {
        const size_t close = line.find('`', open + 1);
        if (close == std::string::npos) break;
        std::string name;
        const bool inFirstCell = firstCellEnd != std::string::npos && close < firstCellEnd;
        if (NameOf(line.substr(open + 1, close - open - 1), !inFirstCell, &name)) names.push_back(name);
        open = line.find('`', close + 1);
    }
    return names;
}

LuaDoc ReadDoc(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);

    struct Heading {
        size_t line;
        int level;
        std::set<std::string> owners;
    };
    std::vector<Heading> headings;
    std::vector<size_t> sectionOf(lines.size(), SIZE_MAX);  // innermost heading of each line
    std::vector<bool> code(lines.size(), false);             // fenced code, which documents nothing
    bool fenced = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.rfind("```", 0) == 0) fenced = !fenced;
        code[i] = fenced || line.rfind("```", 0) == 0;
        if (!code[i] && !line.empty() && line[0] == '#') {
            const size_t level = line.find_first_not_of('#');
            if (level != std::string::npos && line[level] == ' ')
                headings.push_back({i, static_cast<int>(level), HeadingWords(line.substr(level))});
        }
        if (!headings.empty()) sectionOf[i] = headings.size() - 1;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        if (sectionOf[i] == SIZE_MAX || code[i] || lines[i].rfind("Classes:", 0) != 0) continue;
        for (const std::string& name : NamesOnLine("| " + lines[i].substr(8) + " |"))
            headings[sectionOf[i]].owners.insert(name);
    }

    LuaDoc doc;
    for (size_t h = 0; h < headings.size(); ++h) {
        size_t end = lines.size();
        for (size_t k = h + 1; k < headings.size(); ++k) {
            if (headings[k].level <= headings[h].level) {
                end = headings[k].line;
                break;
            }
        }
        for (size_t i = headings[h].line; i < end; ++i) {
            std::vector<std::string> names;
            const std::string& line = lines[i];
            if (code[i]) continue;
            if (i == headings[h].line || (!line.empty() && line[0] == '#')) {
                std::string name;
                const size_t level = line.find_first_not_of('#');
                if (level != std::string::npos && NameOf(line.substr(level), false, &name)) names.push_back(name);
            } else {
                names = NamesOnLine(line);
            }
            for (const std::string& owner : headings[h].owners)
                for (const std::string& name : names) doc.documented[owner].insert(name);
        }
    }
    return doc;
}

// Function-valued string keys of the table at `index`, except metamethods ("__" names).
std::map<std::string, const void*> Functions(lua_State* L, int index) {
    std::map<std::string, const void*> out;
    index = lua_absindex(L, index);
    lua_pushnil(L);
    while (lua_next(L, index)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1)) {
            const std::string key = lua_tostring(L, -2);
            if (key.rfind("__", 0) != 0) {
                // A C function is known by its entry point, so that the same entry in two states compares equal.
                const void* identity = lua_iscfunction(L, -1) ? reinterpret_cast<const void*>(lua_tocfunction(L, -1))
                                                              : lua_topointer(L, -1);
                out[key] = identity;
            }
        }
        lua_pop(L, 1);
    }
    return out;
}

bool HasMetatable(lua_State* L, int index) {
    if (!lua_getmetatable(L, index)) return false;
    lua_pop(L, 1);
    return true;
}

// Our classes: registry metatables whose `__name` is their key. Lua's file class and LuaSocket's classes ("tcp{client}"
// and the like) are foreign.
std::map<std::string, std::map<std::string, const void*>> Classes(lua_State* L, bool foreign) {
    std::map<std::string, std::map<std::string, const void*>> out;
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1)) {
            const std::string key = lua_tostring(L, -2);
            lua_getfield(L, -1, "__name");
            const bool named = lua_isstring(L, -1) && key == lua_tostring(L, -1);
            lua_pop(L, 1);
            const bool isForeign = key == "FILE*" || key.find('{') != std::string::npos;
            if (named && isForeign == foreign) out[key] = Functions(L, -1);
        }
        lua_pop(L, 1);
    }
    return out;
}

// A stock Lua state with the foreign libraries as their makers ship them, to tell our additions apart.
class StockState {
public:
    StockState() : L(luaL_newstate()) {
        luaL_openlibs(L);
        luaL_requiref(L, "socket.core", luaopen_socket_core, 0);
        luaL_requiref(L, "mime.core", luaopen_mime_core, 0);
        lua_pop(L, 2);
    }
    ~StockState() { lua_close(L); }
    lua_State* const L;
};

class LuaApiDoc : public kelo_test::PlayerFixture {};

TEST_F(LuaApiDoc, EveryRegisteredFunctionAndMethodIsDocumentedInItsSection) {
    const LuaDoc doc = ReadDoc(kelo_test::SourcePath(kDocPath));
    ASSERT_FALSE(doc.documented.empty()) << "cannot read " << kelo_test::SourcePath(kDocPath);
    StockState stock;
    std::vector<std::string> missing;

    // Opening every preloaded module registers its classes; the module tables are kept by name.
    Run("openedModules = {} for name, open in pairs(package.preload) do local ok, m = pcall(open) "
        "if ok and type(m) == 'table' then openedModules[name] = m end end "
        "package.preload['socket.core']().tcp()");

    // Classes, with shared implementations documented once.
    const auto classes = Classes(L, false);
    ASSERT_GE(classes.size(), 10u) << "the engine classes are not registered";
    for (const auto& [className, methods] : classes) {
        for (const auto& [method, fn] : methods) {
            bool found = doc.Has(className, method);
            for (const auto& [other, otherMethods] : classes) {
                auto same = otherMethods.find(method);
                if (!found && same != otherMethods.end() && same->second == fn) found = doc.Has(other, method);
            }
            if (!found) missing.push_back(className + ":" + method);
        }
    }
    // Foreign classes: only what we added to them.
    lua_getglobal(stock.L, "package");
    lua_getfield(stock.L, -1, "loaded");
    lua_getfield(stock.L, -1, "socket.core");
    lua_getfield(stock.L, -1, "tcp");
    lua_call(stock.L, 0, 1);
    lua_settop(stock.L, 0);
    const auto stockForeign = Classes(stock.L, true);
    for (const auto& [className, methods] : Classes(L, true)) {
        auto stockClass = stockForeign.find(className);
        for (const auto& [method, fn] : methods) {
            const bool stockHas = stockClass != stockForeign.end() && stockClass->second.count(method);
            if (!stockHas && !doc.Has("socket", method)) missing.push_back(className + ":" + method);
        }
    }

    // Module tables (foreign ones: their additions only).
    lua_getglobal(L, "openedModules");
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        const std::string module = lua_tostring(L, -2);
        lua_getglobal(stock.L, "package");
        lua_getfield(stock.L, -1, "loaded");
        lua_getfield(stock.L, -1, module.c_str());
        const auto stockFunctions =
            lua_istable(stock.L, -1) ? Functions(stock.L, -1) : std::map<std::string, const void*>();
        lua_settop(stock.L, 0);
        for (const auto& [name, fn] : Functions(L, -1)) {
            auto s = stockFunctions.find(name);
            if (s != stockFunctions.end()) continue;  // the library's own function
            if (!doc.Has(module, name)) missing.push_back(module + "." + name);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);

    // Globals the engine adds or replaces: functions, libraries, and additions to the standard libraries.
    const char* const kTestGlobals[] = {"_G", "log", "note", "openedModules", "game"};
    lua_pushglobaltable(L);
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        if (lua_type(L, -2) != LUA_TSTRING) {
            lua_pop(L, 1);
            continue;
        }
        const std::string name = lua_tostring(L, -2);
        bool testGlobal = false;
        for (const char* t : kTestGlobals) testGlobal = testGlobal || name == t;
        const int stockType = lua_getglobal(stock.L, name.c_str());
        if (!testGlobal && lua_isfunction(L, -1)) {
            const bool same = stockType == LUA_TFUNCTION && lua_iscfunction(L, -1) && lua_iscfunction(stock.L, -1) &&
                              lua_tocfunction(L, -1) == lua_tocfunction(stock.L, -1);
            if (!same && !doc.Has(kGlobalsOwner, name)) missing.push_back(name);
        } else if (!testGlobal && lua_istable(L, -1) && !HasMetatable(L, -1)) {
            const auto stockFunctions =
                stockType == LUA_TTABLE ? Functions(stock.L, -1) : std::map<std::string, const void*>();
            for (const auto& [fn, identity] : Functions(L, -1)) {
                auto s = stockFunctions.find(fn);
                if (s != stockFunctions.end() && s->second == identity) continue;
                if (!doc.Has(name, fn)) missing.push_back(name + "." + fn);
            }
        }
        lua_settop(stock.L, 0);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);

    std::string report;
    for (const std::string& m : missing) report += "\n  " + m;
    EXPECT_TRUE(missing.empty()) << "not documented in its section of " << kDocPath << ":" << report;
}

// The rule itself, on a small document: what counts and what does not.
TEST(LuaApiDocRule, OnlyHeadingsCallFormsAndFirstTableCellsInTheOwnSectionCount) {
    kelo_test::TempDir dir;
    const std::string path = dir.Join("doc.md");
    std::ofstream(path) << "# Doc\n"
                           "## Widget\n"
                           "| method | result |\n"
                           "|---|---|\n"
                           "| `Spin`, `w:Stop(x)` | `Later` |\n"
                           "Calls `Jump(h)` and mentions `Walk` in passing.\n"
                           "### Widget.Dance(style)\n"
                           "```\n"
                           "# Fenced(not a heading)\n"
                           "```\n"
                           "## Other\n"
                           "Classes: `Gadget`\n"
                           "`Fly()`\n"
                           "## Gadget and more\n"
                           "`gadget.Swim()`\n";
    const LuaDoc doc = ReadDoc(path);
    for (const char* name : {"Spin", "Stop", "Jump", "Dance"}) EXPECT_TRUE(doc.Has("Widget", name)) << name;
    for (const char* name : {"Later", "Walk", "Fly", "Swim", "Fenced"}) EXPECT_FALSE(doc.Has("Widget", name)) << name;
    EXPECT_TRUE(doc.Has("Gadget", "Fly"));
    EXPECT_TRUE(doc.Has("Gadget", "Swim"));
    EXPECT_FALSE(doc.Has("Other", "Swim"));
}

}  // namespace
