#include "modules/physics/world_queries.h"

#include "modules/physics/physics_checks.h"
#include "modules/physics/physics_fixture.h"
#include "modules/physics/physics_joint.h"
#include "modules/physics/physics_values.h"
#include "modules/physics/physics_world.h"
#include "lua/lua_call.h"

namespace kelo::physics {

namespace {

// One call target[method](target, args...) made from inside a Box2D walk.
struct Report {
    int target;  // registry reference
    const char* method;
    int (*pushArgs)(lua_State* L, const void* args);
    const void* args;
    bool called = false;
};

int reportBody(lua_State* L) {
    auto* report = static_cast<Report*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    if (lua_rawgeti(L, LUA_REGISTRYINDEX, report->target) != LUA_TTABLE) return 0;
    if (lua_getfield(L, 1, report->method) != LUA_TFUNCTION) return 0;
    lua_pushvalue(L, 1);
    int n = report->pushArgs(L, report->args);
    report->called = true;
    lua_call(L, 1 + n, 1);
    return 1;
}

// Runs the report; leaves its one result (a failed call: the error value; no call: nothing) on the stack and
// returns whether the method was called.
bool runReport(lua_State* L, Report& report) {
    LuaTraceback traceback(L);
    lua_pushcfunction(L, reportBody);
    lua_pushlightuserdata(L, &report);
    lua_pcall(L, 1, 1, traceback.index());
    lua_rotate(L, -2, 1);  // the result below the handler, which the guard pops
    return report.called;
}

class QueryCallback : public b2QueryCallback {
public:
    QueryCallback(lua_State* L, int target) : L_(L), target_(target) {}
    bool ReportFixture(b2Fixture* fixture) override {
        Report report{target_, "ReportFixture",
                      [](lua_State* L, const void* f) {
                          return pushFixture(L, const_cast<b2Fixture*>(static_cast<const b2Fixture*>(f)));
                      },
                      fixture};
        const int top = lua_gettop(L_);
        bool more = false;
        if (runReport(L_, report)) more = lua_toboolean(L_, -1) != 0;
        lua_settop(L_, top);
        return more;
    }

private:
    lua_State* L_;
    int target_;
};

struct RayHit {
    b2Fixture* fixture;
    b2Vec2 point, normal;
    float fraction;
};

class RayCastCallback : public b2RayCastCallback {
public:
    RayCastCallback(lua_State* L, int target) : L_(L), target_(target) {}
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override {
        RayHit hit{fixture, point, normal, fraction};
        Report report{target_, "ReportFixture",
                      [](lua_State* L, const void* h) {
                          auto* hit = static_cast<const RayHit*>(h);
                          pushFixture(L, hit->fixture);
                          pushVec2(L, hit->point);
                          pushVec2(L, hit->normal);
                          lua_pushnumber(L, hit->fraction);
                          return 4;
                      },
                      &hit};
        const int top = lua_gettop(L_);
        float result = 0.0f;
        if (runReport(L_, report) && lua_type(L_, -1) == LUA_TNUMBER) result = static_cast<float>(lua_tonumber(L_, -1));
        lua_settop(L_, top);
        return result;
    }

private:
    lua_State* L_;
    int target_;
};

struct Lines {
    const b2Vec2* vertices;
    int count;
    b2Vec2 a, b;
    float radius;
    uint32_t color;
};

class DebugView : public b2Draw {
public:
    DebugView(lua_State* L, int target) : L_(L), target_(target) {}

    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& color) override {
        Lines lines{vertices, count, {}, {}, 0.0f, packColor(color)};
        call("DrawPolygon", &lines, [](lua_State* L, const void* p) {
            auto* l = static_cast<const Lines*>(p);
            pushVec2Array(L, l->vertices, l->count);
            lua_pushinteger(L, l->color);
            return 2;
        });
    }
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& color) override {
        DrawPolygon(vertices, count, color);
    }
    void DrawCircle(const b2Vec2& center, float radius, const b2Color& color) override {
        Lines lines{nullptr, 0, center, {}, radius, packColor(color)};
        call("DrawCircle", &lines, [](lua_State* L, const void* p) {
            auto* l = static_cast<const Lines*>(p);
            pushVec2(L, l->a);
            lua_pushnumber(L, l->radius);
            lua_pushinteger(L, l->color);
            return 3;
        });
    }
    void DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color) override {
        DrawCircle(center, radius, color);
        DrawSegment(center, center + radius * axis, color);
    }
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) override {
        Lines lines{nullptr, 0, p1, p2, 0.0f, packColor(color)};
        call("DrawLine", &lines, [](lua_State* L, const void* p) {
            auto* l = static_cast<const Lines*>(p);
            pushVec2(L, l->a);
            pushVec2(L, l->b);
            lua_pushinteger(L, l->color);
            return 3;
        });
    }
    void DrawTransform(const b2Transform& xf) override {
        const float k = 0.4f;
        const b2Vec2 p = xf.p;
        const float s = xf.q.s, c = xf.q.c;
        DrawSegment(p, b2Vec2(p.x + k * c, p.y - k * s), b2Color(1.0f, 0.0f, 0.0f));
        DrawSegment(p, b2Vec2(p.x + k * s, p.y + k * c), b2Color(0.0f, 1.0f, 0.0f));
    }
    // 2.4.1 draws points for edges and joints; the scripts' view has no point call.
    void DrawPoint(const b2Vec2&, float, const b2Color&) override {}

    // A joint as Box2D 2.3 drew it: lines between the bodies' origins and the anchors, one colour for all.
    void drawJoint(b2Joint* joint) {
        const b2Color color(0.5f, 0.8f, 0.8f);
        const b2Vec2 x1 = joint->GetBodyA()->GetTransform().p;
        const b2Vec2 x2 = joint->GetBodyB()->GetTransform().p;
        const b2Vec2 p1 = joint->GetAnchorA();
        const b2Vec2 p2 = joint->GetAnchorB();
        const Joint* owner = JointOf(joint);
        switch (owner ? owner->kind() : 0) {
            case kDistanceJoint:
                DrawSegment(p1, p2, color);
                break;
            case kPulleyJoint: {
                auto* pulley = static_cast<b2PulleyJoint*>(joint);
                const b2Vec2 s1 = pulley->GetGroundAnchorA();
                const b2Vec2 s2 = pulley->GetGroundAnchorB();
                DrawSegment(s1, p1, color);
                DrawSegment(s2, p2, color);
                DrawSegment(s1, s2, color);
                break;
            }
            case kMouseJoint:
                break;
            default:
                DrawSegment(x1, p1, color);
                DrawSegment(p1, p2, color);
                DrawSegment(x2, p2, color);
                break;
        }
    }

private:
    void call(const char* method, const Lines* lines, int (*pushArgs)(lua_State*, const void*)) {
        Report report{target_, method, pushArgs, lines};
        const int top = lua_gettop(L_);
        runReport(L_, report);
        lua_settop(L_, top);
    }

    lua_State* L_;
    int target_;
};

// A registry reference to the target for the length of one world call.
struct TargetRef {
    TargetRef(lua_State* L, int index) : L(L) {
        lua_pushvalue(L, index);
        ref = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    ~TargetRef() { luaL_unref(L, LUA_REGISTRYINDEX, ref); }
    lua_State* L;
    int ref;
};

}  // namespace

uint32_t packColor(const b2Color& color) {
    auto channel = [](float v) { return static_cast<uint32_t>(static_cast<int32_t>(v * 255.0f)) & 0xFFu; };
    return 0xFF000000u | channel(color.r) << 16 | channel(color.g) << 8 | channel(color.b);
}

void QueryAABB(lua_State* L, World& world, int target, const b2AABB& box) {
    if (!finite(box.lowerBound) || !finite(box.upperBound)) {
        Refuse("QueryAABB refused: non-finite bounds");
        return;
    }
    TargetRef ref(L, target);
    QueryCallback callback(L, ref.ref);
    world.enter(L);
    world.world()->QueryAABB(&callback, box);
    world.leave();
}

void RayCast(lua_State* L, World& world, int target, const b2Vec2& p1, const b2Vec2& p2) {
    // Box2D's tree asserts on a ray of zero length.
    if (!finite(p1) || !finite(p2) || !((p2 - p1).LengthSquared() > 0.0f)) {
        Refuse("RayCast refused: non-finite points, or both points the same");
        return;
    }
    TargetRef ref(L, target);
    RayCastCallback callback(L, ref.ref);
    world.enter(L);
    world.world()->RayCast(&callback, p1, p2);
    world.leave();
}

void DrawDebugData(lua_State* L, World& world, int target, uint32_t flags) {
    if (world.drawing) {
        Refuse("DrawDebugData refused while the world draws");
        return;
    }
    TargetRef ref(L, target);
    DebugView view(L, ref.ref);
    // Box2D 2.4.1 draws joints its own new way, so the view draws them as 2.3 did, in 2.3's order: shapes, joints,
    // then pairs, AABBs and centres of mass. Box2D keeps no pointer to the view once it returns.
    b2World* box2d = world.world();
    world.drawing = true;
    world.enter(L);
    box2d->SetDebugDraw(&view);
    view.SetFlags(flags & b2Draw::e_shapeBit);
    box2d->DebugDraw();
    if (flags & b2Draw::e_jointBit) {
        // Destroys asked for by the drawing wait for the end of the call, so the list holds still.
        for (b2Joint* joint = box2d->GetJointList(); joint; joint = joint->GetNext()) view.drawJoint(joint);
    }
    view.SetFlags(flags & (b2Draw::e_pairBit | b2Draw::e_aabbBit | b2Draw::e_centerOfMassBit));
    box2d->DebugDraw();
    box2d->SetDebugDraw(nullptr);
    world.drawing = false;
    world.leave();
}

}  // namespace kelo::physics
