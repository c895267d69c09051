// The engine's global functions: trace/print, loadfile, load, sendCommand and getTime.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/context.h"
#include "engine/log_problem.h"
#include "engine/player.h"
#include "engine/whole_file.h"
#include "engine/base_file.h"
#include "script/api/engine_classes.h"
#include "script/lua/lua_binding.h"
#include "script/api/player_binding.h"

namespace kelo {

namespace {

ScriptPackageSource g_packages;

// The text is built in Lua's buffer, not in a string of this frame: reading `player` afterwards may raise (a strict
// globals table, a hostile `player`), and the error would skip the string's destructor.
int Trace(lua_State* L) {
    const int top = lua_gettop(L);
    luaL_Buffer text;
    luaL_buffinit(L, &text);
    for (int i = 1; i <= top; ++i) {
        const int type = lua_type(L, i);
        if (type != LUA_TSTRING && type != LUA_TNUMBER) break;
        if (luaL_bufflen(&text) > 0) luaL_addchar(&text, ':');
        if (type == LUA_TSTRING) {
            size_t length = 0;
            const char* s = lua_tolstring(L, i, &length);
            luaL_addlstring(&text, s, length);
        } else {
            char buffer[64];
            if (lua_isinteger(L, i)) {
                std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(lua_tointeger(L, i)));
            } else {
                std::snprintf(buffer, sizeof buffer, "%.14g", static_cast<double>(lua_tonumber(L, i)));
            }
            luaL_addstring(&text, buffer);
        }
    }
    if (luaL_bufflen(&text) == 0) return 0;
    luaL_pushresult(&text);
    if (CKeloPlayer* player = getPlayer(L)) player->OnTrace(lua_tostring(L, -1));
    return 0;
}

int LoadFile(lua_State* L);
int Load(lua_State* L);

// Step 1 of loadfile and load: argument 2 must be a native function. load and loadfile themselves are refused:
// called directly they would call themselves again without bound.
bool IsConverter(lua_State* L) {
    if (!lua_iscfunction(L, 2)) return false;
    lua_CFunction f = lua_tocfunction(L, 2);
    return f != LoadFile && f != Load;
}

// Runs the converter on the arguments with a copy of argument 1 after them and returns the text of the value it
// leaves on top (the copy when it returns nothing), up to the first zero byte; raises Lua's argument error when that
// value is neither string nor number. The converter is called through lua_call, never by its entry pointer: a native
// closure (coroutine.wrap's function, string.gmatch's iterator) reads its upvalues from its own call frame, and
// lua_call turns a yield into an error instead of unwinding this C frame.
std::string Convert(lua_State* L) {
    const int args = lua_gettop(L);
    luaL_checkstack(L, args + LUA_MINSTACK, "loadfile");
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    for (int i = 1; i <= args + 1; ++i) lua_pushvalue(L, i);
    lua_call(L, args + 1, LUA_MULTRET);
    const int top = lua_gettop(L);
    const int type = lua_type(L, top);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) luaL_typeerror(L, top, "string");
    std::string text = lua_tostring(L, top);
    lua_settop(L, args);
    return text;
}

int Compile(lua_State* L, const char* bytes, size_t size, const char* chunkName) {
    luaL_loadbufferx(L, bytes, size, chunkName, nullptr);
    return 1;  // the function or the compiler's message
}

// Named as Lua's own loader names a file's chunk: messages then show the path shortened from the left, so the file
// name survives even in a deep folder.
std::string FileChunkName(const char* path) { return std::string("@") + path; }

// A packaged script may be enciphered: it reads back deciphered but still behind its "ENCR" marker (through the
// packages, or through a file opened from them).
int CompileFile(lua_State* L, const char* bytes, size_t size, const char* chunkName) {
    if (size >= 4 && std::memcmp(bytes, "ENCR", 4) == 0) {
        bytes += 4;
        size -= 4;
    }
    return Compile(L, bytes, size, chunkName);
}

int LoadFromPackages(lua_State* L, const std::string& path) {
    IContext* context = GetContext();
    const std::string resources = context ? context->GetResourcePath() : std::string();
    const size_t skip = resources.size() + 1;
    // Entries are named below the resource directory, whose length is cut from the path's front: a path that does
    // not start with it (one relative to the bundle, say) cannot name an entry, so the note says what is expected.
    const bool resourcePath = path.size() > skip && path.compare(0, resources.size(), resources) == 0;
    const std::string why = resourcePath ? std::string("not in the resource packages")
                                         : "not in the resource packages (their paths start with "
                                           "sys.getResourcePath() .. '/', here " +
                                               resources + "/)";
    if (path.size() <= skip || !g_packages.read) {
        if (g_packages.read) LogNoteOnce("loadfile:%s: %s", path.c_str(), why.c_str());
        lua_pushnil(L);
        return 1;
    }
    const char* name = path.c_str() + skip;
    uint32_t size = 0;
    std::unique_ptr<void, void (*)(void*)> bytes(g_packages.read(name, &size), std::free);
    if (!bytes) {
        LogNoteOnce("loadfile:%s: %s", path.c_str(), why.c_str());
        lua_pushnil(L);
        return 1;
    }
    return CompileFile(L, static_cast<const char*>(bytes.get()), size, FileChunkName(name).c_str());
}

int LoadFromFile(lua_State* L, const std::string& path) {
    IContext* context = GetContext();
    std::unique_ptr<zelk::IBaseFile> file(context ? context->OpenFile(path.c_str(), kOpenRead) : nullptr);
    std::unique_ptr<char[]> bytes;
    uint32_t size = 0;
    if (!file || !ReadWholeFile(*file, bytes, size)) {
        // Scripts get only nil: a mistyped path would otherwise go unexplained.
        LogNoteOnce("loadfile:%s: %s", path.c_str(), file ? "cannot be read" : "no such file");
        lua_pushnil(L);
        return 1;
    }
    return CompileFile(L, bytes.get(), size, FileChunkName(path.c_str()).c_str());
}

int LoadFile(lua_State* L) {
    if (!IsConverter(L)) {
        lua_pushnil(L);
        return 1;
    }
    const std::string path = Convert(L);
    if (g_packages.mounted && g_packages.mounted()) return LoadFromPackages(L, path);
    return LoadFromFile(L, path);
}

int Load(lua_State* L) {
    if (!IsConverter(L)) {
        lua_pushnil(L);
        return 1;
    }
    const std::string text = Convert(L);
    return Compile(L, text.data(), text.size(), nullptr);
}

int SendCommand(lua_State* L) {
    // The player first: reading it may raise, which must not skip the list's destructor.
    CKeloPlayer* player = getPlayer(L);
    std::vector<const char*> args;
    const int top = lua_gettop(L);
    for (int i = 1; i <= top; ++i) {
        const int type = lua_type(L, i);
        if (type == LUA_TTABLE) continue;
        // Numbers turn into text in place, so the pointers stay valid while the arguments live.
        args.push_back(type == LUA_TSTRING || type == LUA_TNUMBER ? lua_tostring(L, i) : nullptr);
    }
    if (player) player->SendCommand(args);
    return 0;
}

int GetTime(lua_State* L) {
    CKeloPlayer* player = getPlayer(L);
    return pushFloat(L, static_cast<float>(player ? player->totalTime : 0.0));
}

}  // namespace

void SetScriptPackageSource(const ScriptPackageSource& source) { g_packages = source; }

const luaL_Reg kGlobalFunctions[] = {
    {"trace", Trace},     {"print", Trace},   {"loadfile", LoadFile}, {"load", Load}, {"sendCommand", SendCommand},
    {"getTime", GetTime}, {nullptr, nullptr},
};

}  // namespace kelo
