#pragma once
// Everything a native function bound to Lua needs.
#include "script/lua/lua_args.h"
#include "script/lua/lua_call.h"
#include "script/lua/lua_object.h"
#include "script/lua/lua_push.h"
#include "script/lua/lua_ref.h"
