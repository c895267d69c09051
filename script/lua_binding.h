#pragma once
// Everything a native function bound to Lua needs.
#include "script/lua_args.h"
#include "script/lua_call.h"
#include "script/lua_object.h"
#include "script/lua_push.h"
#include "script/lua_ref.h"
