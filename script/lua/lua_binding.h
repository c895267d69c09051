#pragma once
// Everything a native function bound to Lua needs.
#include "lua/lua_args.h"
#include "lua/lua_call.h"
#include "lua/lua_held_method.h"
#include "lua/lua_object.h"
#include "lua/lua_push.h"
#include "lua/lua_ref.h"
#include "script/lua/lua_geometry_args.h"
