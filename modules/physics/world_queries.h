#pragma once
// World calls that report to a Lua table while Box2D walks its tree or lists: AABB queries, ray casts and debug
// drawing. Each runs inside the world's callback scope, and every report runs protected, so nothing a report does
// (an error, a destroy, a create) can unwind or change what Box2D is walking.
#include <box2d/box2d.h>
#include <lua.hpp>

namespace kelo::physics {

class World;

void QueryAABB(lua_State* L, World& world, int target, const b2AABB& box);
void RayCast(lua_State* L, World& world, int target, const b2Vec2& p1, const b2Vec2& p2);
void DrawDebugData(lua_State* L, World& world, int target, uint32_t flags);

// Packs a Box2D colour as 0xAARRGGBB with alpha 0xFF, each channel truncated, not clamped.
uint32_t packColor(const b2Color& color);

}  // namespace kelo::physics
