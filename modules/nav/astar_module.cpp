// The Lua module `astar`: clearance worlds for units of several sizes.
#include "modules/nav/astar_world.h"
#include "modules/nav/astar_unit_methods.h"
#include "script/lua/lua_binding.h"
#include "lua/lua_held_method.h"
#include "script/lua/script_modules.h"

namespace kelo {

// The native object behind one world table; a method holds it while it runs.
struct AstarObject : Held<AstarObject> {
    AstarWorld world;
};

namespace {

constexpr const char* kAstarClassName = "astar";

int Init(lua_State* L, AstarObject& o) {
    o.world.Init(getInt64(L, 2), getInt64(L, 3), getInt64(L, 4), getDouble(L, 5), getInt(L, 6));
    return 0;
}

int SetWalkability(lua_State* L, AstarObject& o) {
    o.world.SetWalkability(getDouble(L, 2), getDouble(L, 3), getDouble(L, 4), getDouble(L, 5), getInt(L, 6),
                           getInt(L, 7));
    return 0;
}

int CalcWalkability(lua_State* L, AstarObject& o) {
    o.world.CalcWalkability(getInt(L, 2), getBool(L, 3) != 0);
    return 0;
}

int GetWalkability(lua_State* L, AstarObject& o) {
    return pushBool(
        L, o.world.GetWalkability(getDouble(L, 2), getDouble(L, 3), getDouble(L, 4), getDouble(L, 5), getInt(L, 6)));
}

int SetWalkabilityPoint(lua_State* L, AstarObject& o) {
    o.world.SetWalkabilityPoint(getDouble(L, 2), getDouble(L, 3), getInt(L, 4), getInt(L, 5));
    return 0;
}

int GetWalkabilityPoint(lua_State* L, AstarObject& o) {
    return pushBool(L, o.world.GetWalkabilityPoint(getDouble(L, 2), getDouble(L, 3), getInt(L, 4)));
}

int Goto(lua_State* L, AstarObject& o) {
    return pushBool(L, o.world.Goto(getInt(L, 2), navlua::PointArg(L, 3), navlua::PointArg(L, 4), getInt(L, 5)));
}

int CanGoto(lua_State* L, AstarObject& o) {
    return pushBool(L, o.world.CanGoto(navlua::PointArg(L, 2), navlua::PointArg(L, 3), getInt(L, 4)));
}

int GotoCircleArea(lua_State* L, AstarObject& o) {
    return pushBool(L,
                    o.world.GotoCircleArea(getInt(L, 2), navlua::PointArg(L, 3), navlua::PointArg(L, 4), getInt(L, 5)));
}

// Without a point left the unit stays where it is: the current point comes back.
int GetNextPos(lua_State* L, AstarObject& o) {
    const NavPoint current = navlua::PointArg(L, 3);
    NavPoint next;
    if (!o.world.GetNextPos(getInt(L, 2), current, getInt(L, 4), next)) next = current;
    return pushDouble2(L, next.x, next.y);
}

const luaL_Reg kAstarMethods[] = {
    {"Init", HeldMethod<AstarObject, Init>},
    {"SetWalkability", HeldMethod<AstarObject, SetWalkability>},
    {"CalcWalkability", HeldMethod<AstarObject, CalcWalkability>},
    {"GetWalkability", HeldMethod<AstarObject, GetWalkability>},
    {"SetWalkabilityPoint", HeldMethod<AstarObject, SetWalkabilityPoint>},
    {"GetWalkabilityPoint", HeldMethod<AstarObject, GetWalkabilityPoint>},
    {"DiffTile", HeldMethod<AstarObject, navlua::DiffTile<AstarObject>>},
    {"Goto", HeldMethod<AstarObject, Goto>},
    {"CanGoto", HeldMethod<AstarObject, CanGoto>},
    {"GotoCircleArea", HeldMethod<AstarObject, GotoCircleArea>},
    {"Reset", HeldMethod<AstarObject, navlua::Reset<AstarObject>>},
    {"HasNextPos", HeldMethod<AstarObject, navlua::HasNextPos<AstarObject>>},
    {"GetNextPos", HeldMethod<AstarObject, GetNextPos>},
    {"ResetNextPos", HeldMethod<AstarObject, navlua::ResetNextPos<AstarObject>>},
    {"HasPathPos", HeldMethod<AstarObject, navlua::HasPathPos<AstarObject>>},
    {"GetPathPos", HeldMethod<AstarObject, navlua::GetPathPos<AstarObject>>},
    {"HasTargetPos", HeldMethod<AstarObject, navlua::HasTargetPos<AstarObject>>},
    {"GetTargetPos", HeldMethod<AstarObject, navlua::GetTargetPos<AstarObject>>},
    {"Release", navlua::Release<AstarObject>},
    {nullptr, nullptr},
};

int CreateAstarWorld(lua_State* L) {
    return navlua::CreateWorld<AstarObject>(L, kAstarClassName, kAstarMethods, "astar world");
}

}  // namespace

int luaopen_astar(lua_State* L) { return navlua::OpenModule(L, CreateAstarWorld, kAstarClassName, kAstarMethods); }

}  // namespace kelo
