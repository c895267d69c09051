#include "modules/physics/physics_world.h"

#include <algorithm>
#include <string>

#include "modules/physics/contact_object.h"
#include "modules/physics/joint_definitions.h"
#include "modules/physics/joint_springs.h"
#include "modules/physics/lua_object_release.h"
#include "modules/physics/physics_body.h"
#include "modules/physics/physics_checks.h"
#include "modules/physics/physics_fixture.h"
#include "modules/physics/physics_joint.h"
#include "lua/lua_call.h"
#include "lua/script_log.h"
#include "engine/log_problem.h"

namespace kelo::physics {

namespace {

enum class Extra { None, Manifold, Impulse };

struct ContactCall {
    World* world;
    const LuaRef* self;
    const char* name;
    const char* setter;  // the method that set the name, for the note when the world's table has no such method
    b2Contact* contact;
    Extra kind;
    const void* extra;
    b2Contact** payload;
    int anchor;  // registry reference keeping the contact's userdata until it is invalidated
};

// Runs inside lua_pcall: every lookup, allocation and call that may raise happens here, never across Box2D's frames.
int contactCallBody(lua_State* L) {
    auto* call = static_cast<ContactCall*>(lua_touserdata(L, 1));
    pushObjectTable(L, *call->world, *call->self);
    if (!lua_istable(L, -1)) return 0;
    const int table = lua_gettop(L);
    if (lua_getfield(L, table, call->name) != LUA_TFUNCTION) {
        // A misspelt name would otherwise switch the reports off without a word.
        LogProblemOnce("physics: %s(\"%s\"): the world's table has no method of that name, so the call is not made",
                       call->setter, call->name);
        return 0;
    }
    lua_pushvalue(L, table);
    call->payload = pushContact(L, call->contact);
    // A callback that does not name its contact parameter drops it, and a collection may then free the userdata
    // before the caller invalidates it.
    lua_pushvalue(L, -1);
    call->anchor = luaL_ref(L, LUA_REGISTRYINDEX);
    int args = 2;
    if (call->kind == Extra::Manifold) {
        pushManifold(L, static_cast<const b2Manifold*>(call->extra));
        ++args;
    } else if (call->kind == Extra::Impulse) {
        pushContactImpulse(L, *static_cast<const b2ContactImpulse*>(call->extra));
        ++args;
    }
    lua_call(L, args, 1);
    return 0;
}

void callContact(lua_State* L, World* world, const LuaRef& self, const std::string& name, const char* setter,
                 b2Contact* contact, Extra kind, const void* extra) {
    if (name.empty() || !L || !self.ref) return;
    const int top = lua_gettop(L);
    ContactCall call{world, &self, name.c_str(), setter, contact, kind, extra, nullptr, LUA_NOREF};
    {
        LuaTraceback traceback(L);
        lua_pushcfunction(L, contactCallBody);
        lua_pushlightuserdata(L, &call);
        if (lua_pcall(L, 1, 0, traceback.index()) != LUA_OK) lua_pop(L, 1);
    }
    if (call.payload) invalidateContact(call.payload);
    luaL_unref(L, LUA_REGISTRYINDEX, call.anchor);
    lua_settop(L, top);
}

}  // namespace

void Refuse(const char* what) {
    std::string line = "physics: ";
    line += what;
    ScriptLog(line.c_str());
}

World::World() : world_(new b2World(b2Vec2(0.0f, 9.81f))) {
    world_->SetContinuousPhysics(true);
    world_->SetContactListener(this);
}

World::~World() {
    // No Lua runs from here on: no EndContact for the contacts the destruction ends.
    world_->SetContactListener(nullptr);
    pending_.clear();
    ++depth_;
    while (b2Joint* joint = world_->GetJointList()) destroyJointNow(joint);
    while (b2Body* body = world_->GetBodyList()) {
        if (Body* owner = BodyOf(body))
            delete owner;
        else
            world_->DestroyBody(body);
    }
    delete world_;
    world_ = nullptr;
    releaseLuaObject(state(), this, self_, this);
}

void World::BeginContact(b2Contact* contact) {
    WakeIfStatic(contact->GetFixtureA()->GetBody());
    WakeIfStatic(contact->GetFixtureB()->GetBody());
    enter(state());
    callContact(state(), this, self_, beginContactName, "SetBeginContactMessage", contact, Extra::None, nullptr);
    leave();
}

void World::EndContact(b2Contact* contact) {
    WakeIfStatic(contact->GetFixtureA()->GetBody());
    WakeIfStatic(contact->GetFixtureB()->GetBody());
    enter(state());
    callContact(state(), this, self_, endContactName, "SetEndContactMessage", contact, Extra::None, nullptr);
    leave();
}

void World::PreSolve(b2Contact* contact, const b2Manifold* oldManifold) {
    enter(state());
    callContact(state(), this, self_, preSolveName, "SetPreSolveMessage", contact, Extra::Manifold, oldManifold);
    leave();
}

void World::PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) {
    enter(state());
    callContact(state(), this, self_, postSolveName, "SetPostSolveMessage", contact, Extra::Impulse, impulse);
    leave();
}

Body* World::CreateBody(const BodySpec& spec) {
    if (busy()) {
        Refuse("CreateBody refused while the world steps or calls back");
        return nullptr;
    }
    if (!validBodyDef(spec.def, spec.type)) {
        Refuse(
            "CreateBody refused: type outside 0..2, a non-finite value, a velocity or gravity scale beyond 1e9 or a "
            "negative damping");
        return nullptr;
    }
    b2BodyDef def = spec.def;
    def.type = static_cast<b2BodyType>(spec.type);
    b2Body* body = world_->CreateBody(&def);
    if (!body) return nullptr;
    auto* made = new Body(body, this);
    if (def.awake) made->WakeIfStatic();
    return made;
}

void World::DestroyBody(lua_State* L, Body* body) {
    if (!body || body->world() != this) {
        Refuse("DestroyBody refused: not a body of this world");
        return;
    }
    if (body->dying) return;
    body->dying = true;
    if (busy() || held_ > 0) {
        pending_.push_back(Pending{body, nullptr, nullptr});
        return;
    }
    enter(L);
    destroyBodyNow(body);
    leave();
}

void World::DestroyFixture(lua_State* L, Body* body, Fixture* fixture) {
    if (!body || !fixture || body->world() != this || fixture->fixture()->GetBody() != body->body()) {
        Refuse("DestroyFixture refused: not a fixture of this body");
        return;
    }
    if (fixture->dying || body->dying) return;
    fixture->dying = true;
    if (busy() || held_ > 0) {
        pending_.push_back(Pending{body, fixture, nullptr});
        return;
    }
    enter(L);
    destroyFixtureNow(body, fixture);
    leave();
}

Joint* World::CreateJoint(JointSpec& spec) {
    if (busy()) {
        Refuse("CreateJoint refused while the world steps or calls back");
        return nullptr;
    }
    b2JointDef* def = spec.def();
    if (!def) {
        Refuse("CreateJoint refused: type outside 1..10");
        return nullptr;
    }
    if (!spec.bodyA || !spec.bodyB || spec.bodyA == spec.bodyB || spec.bodyA->world() != this ||
        spec.bodyB->world() != this) {
        Refuse("CreateJoint refused: bodyA and bodyB must be two live bodies of this world");
        return nullptr;
    }
    if (spec.type == kGearJoint) {
        for (Joint* used : {spec.joint1, spec.joint2}) {
            if (!used || used->world() != this || used->dying ||
                (used->kind() != kRevoluteJoint && used->kind() != kPrismaticJoint)) {
                Refuse(
                    "CreateJoint refused: joint1 and joint2 must be live revolute or prismatic joints of this world");
                return nullptr;
            }
        }
        // Box2D asserts that the second body of each is dynamic.
        if (spec.joint1->joint()->GetBodyB()->GetType() != b2_dynamicBody ||
            spec.joint2->joint()->GetBodyB()->GetType() != b2_dynamicBody) {
            Refuse("CreateJoint refused: the second body of joint1 and of joint2 must be dynamic");
            return nullptr;
        }
        // Box2D's solver reads the first bodies of both joints by their island slots, which a disabled body does
        // not have.
        if (!spec.joint1->joint()->GetBodyA()->IsEnabled() || !spec.joint2->joint()->GetBodyA()->IsEnabled()) {
            Refuse("CreateJoint refused: the first body of joint1 or of joint2 is inactive");
            return nullptr;
        }
        spec.gear.joint1 = spec.joint1->joint();
        spec.gear.joint2 = spec.joint2->joint();
    }
    if (const char* refusal = jointNumbersRefusal(spec)) {
        Refuse(refusal);
        return nullptr;
    }
    def->bodyA = spec.bodyA->body();
    def->bodyB = spec.bodyB->body();
    def->collideConnected = spec.collideConnected;
    switch (spec.type) {
        case kDistanceJoint:
            setDistanceDef(spec.distance, spec.length, spec.frequency, spec.dampingRatio);
            break;
        case kRopeJoint:
            setRopeDef(spec.distance, spec.length);
            break;
        case kMouseJoint:
            mouseSpringOf(spec.frequency, spec.dampingRatio, def->bodyB, spec.mouse.stiffness, spec.mouse.damping);
            break;
        case kWheelJoint:
            springOf(spec.frequency, spec.dampingRatio, def->bodyA, def->bodyB, spec.wheel.stiffness,
                     spec.wheel.damping);
            break;
        default:
            break;
    }
    Joint* joint = NewJoint(spec.type);
    b2Joint* made = world_->CreateJoint(def);
    if (!made) {
        delete joint;
        return nullptr;
    }
    joint->bind(made, this);
    joint->length = spec.length;
    joint->frequency = spec.frequency;
    joint->dampingRatio = spec.dampingRatio;
    return joint;
}

void World::DestroyJoint(Joint* joint) {
    if (!joint || joint->world() != this) {
        Refuse("DestroyJoint refused: not a joint of this world");
        return;
    }
    if (joint->dying) return;
    joint->dying = true;
    if (busy() || held_ > 0) {
        pending_.push_back(Pending{nullptr, nullptr, joint});
        return;
    }
    destroyJointNow(joint->joint());
}

bool World::gearsNeed(const b2Body* body) const {
    for (b2Joint* joint = world_->GetJointList(); joint; joint = joint->GetNext()) {
        if (joint->GetType() != e_gearJoint) continue;
        auto* gear = static_cast<b2GearJoint*>(joint);
        if (gear->GetJoint1()->GetBodyA() == body || gear->GetJoint2()->GetBodyA() == body) return true;
    }
    return false;
}

void World::destroyJointNow(b2Joint* joint) {
    const b2JointType type = joint->GetType();
    if (type == e_revoluteJoint || type == e_prismaticJoint) {
        for (b2Joint* other = world_->GetJointList(); other;) {
            const bool usesIt =
                other->GetType() == e_gearJoint && (static_cast<b2GearJoint*>(other)->GetJoint1() == joint ||
                                                    static_cast<b2GearJoint*>(other)->GetJoint2() == joint);
            if (usesIt) {
                destroyJointNow(other);
                other = world_->GetJointList();  // the list changed
            } else {
                other = other->GetNext();
            }
        }
    }
    Joint* owner = JointOf(joint);
    WakeIfStatic(joint->GetBodyA());
    WakeIfStatic(joint->GetBodyB());
    world_->DestroyJoint(joint);
    delete owner;
}

bool World::Step(lua_State* L, float dt, int velocityIterations, int positionIterations) {
    if (busy()) {
        Refuse("Step refused while the world steps or calls back");
        return false;
    }
    if (!bounded(dt)) {
        Refuse("Step refused: non-finite time step or one beyond 1e9");
        return false;
    }
    enter(L);
    world_->Step(dt, velocityIterations, positionIterations);
    leave();
    return true;
}

World::Released World::Release(lua_State* L, World* world) {
    if (world->busy()) {
        Refuse("Release refused while the world steps or calls back");
        return Released::Refused;
    }
    if (world->held_ > 0) {
        world->released_ = true;
        return Released::Deferred;
    }
    world->state_ = L;
    delete world;
    return Released::Now;
}

void World::Drop(lua_State* L) {
    if (--held_ > 0 || depth_ > 0) return;  // the outermost scope ends it
    enter(L);
    leave();
}

void World::destroyBodyNow(Body* body) { delete body; }

void World::destroyFixtureNow(Body* body, Fixture* fixture) {
    body->body()->DestroyFixture(fixture->fixture());
    delete fixture;
}

void World::leave() {
    if (--depth_ > 0 || flushing_ || held_ > 0) return;
    flush();
    if (orphaned_ || released_) {
        // Collected while busy: the anchor table went with the box, so no object's table is left to clear; the
        // boxes are zeroed through their records.
        delete this;
    }
}

void World::flush() {
    flushing_ = true;
    while (!pending_.empty()) {
        Pending next = pending_.front();
        pending_.erase(pending_.begin());
        ++depth_;
        if (next.joint)
            destroyJointNow(next.joint->joint());
        else if (next.fixture)
            destroyFixtureNow(next.body, next.fixture);
        else
            destroyBodyNow(next.body);
        --depth_;
    }
    flushing_ = false;
    state_ = nullptr;
}

void World::forget(const void* object) {
    pending_.erase(
        std::remove_if(pending_.begin(), pending_.end(),
                       [object](const Pending& p) {
                           return p.joint ? p.joint == object : p.fixture ? p.fixture == object : p.body == object;
                       }),
        pending_.end());
}

}  // namespace kelo::physics
