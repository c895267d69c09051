// The sys library: the scripts' window on the platform. Nearly every function is one call of the platform context;
// the texture-pack and JSON functions call the resource managers, a few answer fixed values. Without a context (a
// bare script state) the context's functions do nothing and return nothing.
#include <sys/time.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/context.h"
#include "engine/player.h"
#include "engine/resource_services.h"
#include "script/api/player_binding.h"
#include "script/libs/host_lookup.h"
#include "script/lua/lua_binding.h"
#include "script/lua/script_modules.h"

namespace kelo {

namespace {

// Longest path, name pattern or type list handed on to the context or a manager. Longer texts, and texts with a
// zero byte inside (the C string would silently stop there and name something else), are refused.
constexpr size_t kMaxPathLength = 4096;

bool Usable(const char* text, size_t length) {
    return text && length <= kMaxPathLength && !std::memchr(text, 0, length);
}

// A path-like argument read with `lua_tolstring` (null for a non-string): false when it is present but unusable.
bool OptionalPath(lua_State* L, int index, const char** text) {
    size_t length = 0;
    *text = lua_tolstring(L, index, &length);
    return !*text || Usable(*text, length);
}

// Strict string arguments; false when the text is unusable (the call is then skipped).
bool CheckedPath(lua_State* L, int index, const char** text) {
    size_t length = 0;
    *text = luaL_checklstring(L, index, &length);
    return Usable(*text, length);
}

bool OptPath(lua_State* L, int index, const char* fallback, const char** text) {
    if (lua_isnoneornil(L, index)) {
        *text = fallback;
        return true;
    }
    return CheckedPath(L, index, text);
}

int pushContextString(lua_State* L, std::string (IContext::*operation)()) {
    IContext* context = GetContext();
    if (!context) return 0;
    lua_pushstring(L, (context->*operation)().c_str());
    return 1;
}

int getTemporaryPath(lua_State* L) { return pushContextString(L, &IContext::GetTempPath); }
int getDocumentPath(lua_State* L) { return pushContextString(L, &IContext::GetDocumentPath); }
int getResourcePath(lua_State* L) { return pushContextString(L, &IContext::GetResourcePath); }

int getDeviceResolution(lua_State* L) {
    IContext* context = GetContext();
    if (!context) return 0;
    float width = 0.0f, height = 0.0f;
    context->GetScreenSize(width, height);
    return pushFloat2(L, width, height);
}

int setWindowTitle(lua_State* L) {
    getString(L, 1);  // the title is read and has no place to go
    return 0;
}

int setWindowSize(lua_State*) { return 0; }
int getMonitorHz(lua_State* L) { return pushInt(L, 60); }
int getScreenSize(lua_State* L) { return getDeviceResolution(L); }
int getDeviceId(lua_State* L) { return pushContextString(L, &IContext::CreateUUID); }
int getUserId(lua_State* L) { return pushString(L, "unknown"); }
int getVersionName(lua_State* L) { return pushContextString(L, &IContext::GetAppVersion); }
int getCurrentLanguage(lua_State* L) { return pushContextString(L, &IContext::GetLanguage); }
int getOS(lua_State* L) { return pushContextString(L, &IContext::GetPlatformName); }

int stopMusic(lua_State*) {
    if (IContext* context = GetContext()) context->StopMusic();
    return 0;
}

int playMusic(lua_State* L) {
    const char* path = nullptr;
    if (!OptionalPath(L, 1, &path)) return 0;
    const bool loop = getBool(L, 2) != 0;
    if (IContext* context = GetContext()) context->PlayMusic(path, loop, 0xFFFFFFFFu);
    return 0;
}

int getCanvasBound(lua_State* L) {
    IContext* context = GetContext();
    if (!context) return 0;
    const Rect r = context->GetViewport();
    return pushFloat4(L, r.x, r.y, r.width, r.height);
}

int getCanvasScale(lua_State* L) {
    IContext* context = GetContext();
    if (!context) return 0;
    const Point scale = context->GetCanvasScale();
    return pushFloat2(L, scale.x, scale.y);
}

int getDeviceDPI(lua_State* L) {
    IContext* context = GetContext();
    return context ? pushFloat(L, context->GetScreenDPI()) : 0;
}

int enableAccelerator(lua_State* L) {
    if (IContext* context = GetContext()) context->EnableAccelerometer(getBool(L, 1) != 0);
    return 0;
}

int addTextInput(lua_State* L) {
    const Rect rect{narrowToFloat(luaL_checknumber(L, 1)), narrowToFloat(luaL_checknumber(L, 2)),
                    narrowToFloat(luaL_checknumber(L, 3)), narrowToFloat(luaL_checknumber(L, 4))};
    const char* text = lua_tolstring(L, 5, nullptr);
    const bool secure = getBool(L, 6) != 0;
    IContext* context = GetContext();
    if (!context) return 0;
    // The callback gets the main state: a coroutine that called this may be collected before editing ends.
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    lua_State* main = lua_tothread(L, -1);
    lua_pop(L, 1);
    const int32_t id = context->OpenTextInput(rect, text, secure, onTextInputDone, main);
    pushInt(L, id);
    if (CKeloPlayer* player = getPlayer(L)) player->ResetMouseState();
    return 1;
}

int32_t checkId(lua_State* L, int index) { return saturateToInt32(luaL_checknumber(L, index)); }

int getTextInputText(lua_State* L) {
    const int32_t id = checkId(L, 1);
    IContext* context = GetContext();
    if (!context) return 0;
    lua_pushstring(L, context->GetInputText(id).c_str());
    return 1;
}

int setTextInputText(lua_State* L) {
    const int32_t id = checkId(L, 1);
    const char* text = luaL_checkstring(L, 2);
    if (IContext* context = GetContext()) context->SetInputText(id, text);
    return 0;
}

int removeTextInput(lua_State* L) {
    const int32_t id = checkId(L, 1);
    if (IContext* context = GetContext()) context->CloseTextInput(id);
    return 0;
}

// pattern (default empty), types (default null = every kind).
bool patternAndTypes(lua_State* L, const char** pattern, const char** types) {
    const bool patternOk = OptPath(L, 1, "", pattern);
    const bool typesOk = OptPath(L, 2, nullptr, types);
    return patternOk && typesOk;
}

int reloadAll(lua_State* L) {
    const char *pattern, *types;
    if (!patternAndTypes(L, &pattern, &types)) return 0;
    if (IContext* context = GetContext()) context->LoadResources(pattern, types);
    return 0;
}

int reloadAllInTime(lua_State* L) {
    const char* types;
    const bool typesOk = OptPath(L, 1, "", &types);
    const lua_Integer firstArg = luaL_optinteger(L, 2, 0);
    const int32_t first = int32_t(std::clamp<lua_Integer>(firstArg, INT32_MIN, INT32_MAX));
    const float seconds = narrowToFloat(luaL_optnumber(L, 3, 0));
    IContext* context = GetContext();
    if (!context) return 0;
    return pushInt(L, typesOk ? context->LoadPendingResources(types, first, seconds) : 0);
}

int invalidateAll(lua_State* L) {
    const char *pattern, *types;
    if (!patternAndTypes(L, &pattern, &types)) return 0;
    if (IContext* context = GetContext()) context->UnloadResources(pattern, types);
    return 0;
}

int invalidateTexturePack(lua_State* L) {
    const char* name;
    const bool nameOk = CheckedPath(L, 1, &name);
    const bool erase = lua_isboolean(L, 2) && lua_toboolean(L, 2);
    IResourceServices* services = GetResourceServices();
    return pushInt(L, nameOk && services ? services->RemoveTexturePack(name, erase) : 0);
}

int addTexturePack(lua_State* L) {
    const char *name, *root;
    const bool nameOk = CheckedPath(L, 1, &name);
    const bool rootOk = OptPath(L, 2, "", &root);
    IResourceServices* services = GetResourceServices();
    return pushInt(L, nameOk && rootOk && services ? services->BuildTexturePack(name, root) : 0);
}

int addJson(lua_State* L) {
    const char* name;
    const bool nameOk = CheckedPath(L, 1, &name);
    IResourceServices* services = GetResourceServices();
    if (nameOk && services) services->AcquireJson(name);
    return 0;
}

int getSystemTime(lua_State* L) {
    timeval now{};
    gettimeofday(&now, nullptr);
    return pushDouble(L, double(now.tv_sec) + double(now.tv_usec) / 1000000.0);
}

// The converter that scripts hand to loadfile and load: the text itself.
int tosysstring(lua_State* L) {
    lua_settop(L, 1);
    return 1;
}

int async_getaddrinfo(lua_State* L) {
    size_t length = 0;
    const char* host = luaL_checklstring(L, 1, &length);
    std::vector<HostAddress> addresses;
    switch (HostLookup::Process().Poll(host, length, &addresses)) {
        case HostLookup::Answer::kPending:
            return pushString(L, "timeout");
        case HostLookup::Answer::kFailed:
            lua_pushnil(L);
            return 1;
        case HostLookup::Answer::kResolved:
            break;
    }
    lua_createtable(L, int(addresses.size()), 0);
    for (size_t i = 0; i < addresses.size(); ++i) {
        lua_createtable(L, 0, 2);
        lua_pushstring(L, addresses[i].family.c_str());
        lua_setfield(L, -2, "family");
        lua_pushstring(L, addresses[i].addr.c_str());
        lua_setfield(L, -2, "addr");
        lua_rawseti(L, -2, lua_Integer(i + 1));
    }
    return 1;
}

int addResourcePack(lua_State* L) {
    size_t length = 0;
    const char* path = getString(L, 1, &length);
    const int64_t offset = getInt64(L, 2);
    IContext* context = GetContext();
    if (!context) return 0;
    return pushBool(L, (!path || Usable(path, length)) && context->MountPackage(path, offset));
}

int setEffectVolume(lua_State* L) {
    if (IContext* context = GetContext()) context->SetEffectsVolume(getFloat(L, 1));
    return 0;
}

int setMusicVolume(lua_State* L) {
    if (IContext* context = GetContext()) context->SetMusicVolume(getFloat(L, 1));
    return 0;
}

int setAnimationInterval(lua_State* L) {
    if (IContext* context = GetContext()) context->SetFrameRate(getFloat(L, 1));
    return 0;
}

int setDefaultAlphaPixelFormat(lua_State* L) {
    luaL_checkstring(L, 1);
    return 0;
}

const luaL_Reg kSysFunctions[] = {
    {"getTemporaryPath", getTemporaryPath},
    {"getDocumentPath", getDocumentPath},
    {"getResourcePath", getResourcePath},
    {"getDeviceResolution", getDeviceResolution},
    {"setWindowTitle", setWindowTitle},
    {"setWindowSize", setWindowSize},
    {"getMonitorHz", getMonitorHz},
    {"getScreenSize", getScreenSize},
    {"getDeviceId", getDeviceId},
    {"getUserId", getUserId},
    {"getVersionName", getVersionName},
    {"getCurrentLanguage", getCurrentLanguage},
    {"getOS", getOS},
    {"stopMusic", stopMusic},
    {"playMusic", playMusic},
    {"getCanvasBound", getCanvasBound},
    {"getCanvasScale", getCanvasScale},
    {"getDeviceDPI", getDeviceDPI},
    {"enableAccelerator", enableAccelerator},
    {"addTextInput", addTextInput},
    {"getTextInputText", getTextInputText},
    {"setTextInputText", setTextInputText},
    {"removeTextInput", removeTextInput},
    {"reloadAll", reloadAll},
    {"reloadAllInTime", reloadAllInTime},
    {"invalidateAll", invalidateAll},
    {"invalidateTexturePack", invalidateTexturePack},
    {"addTexturePack", addTexturePack},
    {"addJson", addJson},
    {"getSystemTime", getSystemTime},
    {"tosysstring", tosysstring},
    {"async_getaddrinfo", async_getaddrinfo},
    {"addResourcePack", addResourcePack},
    {"setEffectVolume", setEffectVolume},
    {"setMusicVolume", setMusicVolume},
    {"setAnimationInterval", setAnimationInterval},
    {"setDefaultAlphaPixelFormat", setDefaultAlphaPixelFormat},
    {nullptr, nullptr},
};

}  // namespace

int luaopen_sys(lua_State* L) {
    luaL_checkversion(L);
    lua_createtable(L, 0, int(sizeof kSysFunctions / sizeof kSysFunctions[0] - 1));
    luaL_setfuncs(L, kSysFunctions, 0);
    return 1;
}

}  // namespace kelo
