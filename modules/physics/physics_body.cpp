#include "modules/physics/physics_body.h"

#include "modules/physics/lua_object_release.h"
#include "modules/physics/physics_checks.h"
#include "modules/physics/physics_fixture.h"
#include "modules/physics/physics_world.h"
#include "lua/lua_ref.h"

#include <string>

namespace kelo::physics {

Body::Body(b2Body* body, World* world) : body_(body), world_(world) {
    body_->GetUserData().pointer = reinterpret_cast<uintptr_t>(this);
}

Body::~Body() {
    world_->forget(this);
    b2World* world = body_->GetWorld();
    while (b2Fixture* fixture = body_->GetFixtureList()) {
        Fixture* owner = FixtureOf(fixture);
        body_->DestroyFixture(fixture);
        delete owner;
    }
    while (b2JointEdge* edge = body_->GetJointList()) world_->destroyJointNow(edge->joint);
    body_->GetUserData().pointer = 0;
    world->DestroyBody(body_);
    body_ = nullptr;
    releaseLuaObject(world_->state(), world_, self_, this);
}

void Body::Hold() { world_->Hold(); }
void Body::Drop(lua_State* L) { world_->Drop(L); }

bool Body::IsAwake() const { return body_->GetType() == b2_staticBody ? staticAwake_ : body_->IsAwake(); }

void Body::SetAwake(bool flag) {
    staticAwake_ = flag;
    body_->SetAwake(flag);
}

Fixture* Body::CreateFixture(const FixtureSpec& spec) {
    if (world_->busy()) {
        Refuse("CreateFixture refused while the world steps or calls back");
        return nullptr;
    }
    if (spec.shape.type < 0 || !spec.shape.usable) {
        Refuse("CreateFixture refused: no shape, or a shape Box2D does not accept");
        return nullptr;
    }
    const b2FixtureDef& in = spec.def;
    if (!validNonNegative(in.density) || !validNonNegative(in.friction) || !finite(in.restitution)) {
        Refuse("CreateFixture refused: negative or non-finite density, friction or restitution");
        return nullptr;
    }
    ShapeBuilder builder;
    b2FixtureDef def = in;
    def.shape = builder.build(spec.shape);
    if (!def.shape) return nullptr;
    if (!validMassReset(body_, def.shape, def.density)) {
        Refuse("CreateFixture refused: the body's mass would not be finite (a shape or density too large)");
        return nullptr;
    }
    b2Fixture* fixture = body_->CreateFixture(&def);
    return fixture ? new Fixture(fixture, this) : nullptr;
}

void Body::SetTransform(const b2Vec2& position, float angle, const char* method) {
    if (world_->busy()) {
        Refuse((std::string(method) + " refused while the world steps or calls back").c_str());
        return;
    }
    if (!finite(position) || !finite(angle)) {
        Refuse((std::string(method) + " refused: non-finite position or angle").c_str());
        return;
    }
    body_->SetTransform(position, angle);
}

void Body::SetType(lua_State* L, int type) {
    if (world_->busy()) {
        Refuse("SetType refused while the world steps or calls back");
        return;
    }
    if (type < 0 || type > 2) {
        Refuse("SetType refused: type outside 0..2");
        return;
    }
    World* world = world_;
    // A change of type wakes the body.
    if (static_cast<int>(body_->GetType()) != type) staticAwake_ = true;
    world->enter(L);  // ends contacts, so EndContact may run Lua
    body_->SetType(static_cast<b2BodyType>(type));
    world->leave();
}

void Body::SetEnabled(lua_State* L, bool flag) {
    if (world_->busy()) {
        Refuse("SetActive refused while the world steps or calls back");
        return;
    }
    if (!flag && world_->gearsNeed(body_)) {
        Refuse("SetActive refused: a gear joint uses a joint of this body as its first body");
        return;
    }
    World* world = world_;
    world->enter(L);
    body_->SetEnabled(flag);
    world->leave();
}

void Body::SetMassData(const b2MassData& data) {
    if (world_->busy()) {
        Refuse("SetMassData refused while the world steps or calls back");
        return;
    }
    if (!validMassData(data, body_->IsFixedRotation())) {
        Refuse("SetMassData refused: non-finite values, or an inertia not above mass times the squared centre");
        return;
    }
    body_->SetMassData(&data);
}

int pushBody(lua_State* L, b2Body* body) {
    Body* owner = BodyOf(body);
    if (!owner) {
        lua_pushnil(L);
        return 1;
    }
    return pushObjectTable(L, *owner->world(), owner->self());
}

}  // namespace kelo::physics
