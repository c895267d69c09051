// The script-visible `player` object and the lookup of the native player of a Lua state.
#include <cmath>
#include <cstdint>

#include "engine/context.h"
#include "engine/movie_data.h"
#include "engine/player.h"
#include "engine/tree_root.h"
#include "script/api/engine_classes.h"
#include "script/lua/lua_binding.h"
#include "script/api/player_binding.h"

namespace kelo {

CKeloPlayer* getPlayer(lua_State* L) {
    lua_getglobal(L, "player");
    CKeloPlayer* player = nullptr;
    if (lua_istable(L, -1)) player = Self<CKeloPlayer>(L, -1);
    lua_pop(L, 1);
    return player;
}

namespace {

// getPlayer for the host's callback, which no protected call encloses (the host ends editing on its own): the
// global `player` and its `this` are read raw, so a strict globals table or a script's metamethods on a
// replaced `player` cannot raise into the host.
CKeloPlayer* rawPlayerOf(lua_State* L) {
    if (!lua_checkstack(L, 4)) return nullptr;
    lua_pushglobaltable(L);
    lua_pushliteral(L, "player");
    CKeloPlayer* player = nullptr;
    if (lua_rawget(L, -2) == LUA_TTABLE) {
        pushThisName(L);
        lua_rawget(L, -2);
        player = static_cast<CKeloPlayer*>(toThisBox(L, -1, ScriptTag<CKeloPlayer>()));
        lua_pop(L, 1);
    }
    lua_pop(L, 2);
    return player;
}

}  // namespace

void onTextInputDone(void* user_data, int32_t id) {
    auto* L = static_cast<lua_State*>(user_data);
    IContext* context = GetContext();
    if (!L || !context) return;
    if (CKeloPlayer* player = rawPlayerOf(L)) player->AddTextInputResult(id, context->GetInputText(id).c_str());
}

namespace {

MovieHeader* header(CKeloPlayer& player) {
    MovieData* data = player.GetMovieData();
    return data ? &data->header : nullptr;
}

int SetNextDeltaTimeZero(lua_State*, CKeloPlayer& player) {
    player.accumulator = 0.0;
    if (IContext* context = GetContext()) context->SetFrameRate(-1.0f);
    return 0;
}

int GetDeltaTime(lua_State* L, CKeloPlayer& player) {
    return pushDouble(L, player.GetRoot() ? player.GetRoot()->deltaTime : 0.0);
}

int SetPlaySpeed(lua_State* L, CKeloPlayer& player) {
    player.playSpeed = getDouble(L, 2);
    return 0;
}

int SetBackColor(lua_State* L, CKeloPlayer& player) {
    if (MovieHeader* h = header(player)) h->background = static_cast<uint32_t>(getInt(L, 2));
    return 0;
}

int GetBackColor(lua_State* L, CKeloPlayer& player) {
    MovieHeader* h = header(player);
    return pushUInt(L, h ? h->background : 0u);
}

int SetBackSize(lua_State* L, CKeloPlayer& player) {
    player.SetBackSize(getFloat(L, 2), getFloat(L, 3));
    return 0;
}

int SetUIScale(lua_State* L, CKeloPlayer& player) {
    const LuaSizeF size = getSizeF(L, 2);
    player.SetUIScale(Point{size.cx, size.cy});
    return 0;
}

int SetFps(lua_State* L, CKeloPlayer& player) {
    // 0 is stored as given: the clock holds the movie still at a frame rate of 0.
    if (MovieHeader* h = header(player)) h->frameRate = static_cast<float>(static_cast<uint32_t>(getInt(L, 2)));
    return 0;
}

int GetFps(lua_State* L, CKeloPlayer& player) {
    MovieHeader* h = header(player);
    const float fps = h ? h->frameRate : 0.0f;
    // Truncation of values outside uint32 (negative, NaN, beyond 2^32) is undefined; they read as 0 or the top.
    uint32_t value = 0;
    if (fps >= 4294967296.0f) {
        value = UINT32_MAX;
    } else if (fps >= 1.0f) {
        value = static_cast<uint32_t>(fps);
    }
    return pushUInt(L, value);
}

int SetFrameRate(lua_State* L, CKeloPlayer& player) {
    const float value = getFloat(L, 2);
    // The clips divide by it: a time scale that is not a positive finite number is refused.
    if (!(value > 0.0f) || !std::isfinite(value)) return 0;
    if (MovieHeader* h = header(player)) h->timeScale = value;
    return 0;
}

int GetFrameRate(lua_State* L, CKeloPlayer& player) {
    MovieHeader* h = header(player);
    return pushFloat(L, h ? h->timeScale : 0.0f);
}

int ResetMouseState(lua_State*, CKeloPlayer& player) {
    player.ResetMouseState();
    return 0;
}

}  // namespace

const luaL_Reg kPlayerMethods[] = {
    {"SetNextDeltaTimeZero", Method<CKeloPlayer, SetNextDeltaTimeZero>},
    {"GetDeltaTime", Method<CKeloPlayer, GetDeltaTime>},
    {"SetPlaySpeed", Method<CKeloPlayer, SetPlaySpeed>},
    {"SetBackColor", Method<CKeloPlayer, SetBackColor>},
    {"GetBackColor", Method<CKeloPlayer, GetBackColor>},
    {"SetBackSize", Method<CKeloPlayer, SetBackSize>},
    {"SetUIScale", Method<CKeloPlayer, SetUIScale>},
    {"SetFps", Method<CKeloPlayer, SetFps>},
    {"GetFps", Method<CKeloPlayer, GetFps>},
    {"SetFrameRate", Method<CKeloPlayer, SetFrameRate>},
    {"GetFrameRate", Method<CKeloPlayer, GetFrameRate>},
    {"ResetMouseState", Method<CKeloPlayer, ResetMouseState>},
    {nullptr, nullptr},
};

}  // namespace kelo
