// The methods every joint class starts with.
#include "modules/physics/physics_body.h"
#include "modules/physics/physics_joint.h"
#include "modules/physics/physics_values.h"
#include "script/lua/lua_binding.h"

namespace kelo::physics {

namespace {

int GetType(lua_State* L, Joint& self) { return pushInt(L, self.kind()); }
int GetBodyA(lua_State* L, Joint& self) { return pushBody(L, self.joint()->GetBodyA()); }
int GetBodyB(lua_State* L, Joint& self) { return pushBody(L, self.joint()->GetBodyB()); }
int GetAnchorA(lua_State* L, Joint& self) { return pushVec2(L, self.joint()->GetAnchorA()); }
int GetAnchorB(lua_State* L, Joint& self) { return pushVec2(L, self.joint()->GetAnchorB()); }
int GetReactionForce(lua_State* L, Joint& self) { return pushVec2(L, self.joint()->GetReactionForce(getFloat(L, 2))); }
int GetReactionTorque(lua_State* L, Joint& self) {
    return pushFloat(L, self.joint()->GetReactionTorque(getFloat(L, 2)));
}
int IsActive(lua_State* L, Joint& self) { return pushBool(L, self.joint()->IsEnabled()); }

const luaL_Reg kCommonMethods[] = {
    {"GetType", HeldMethod<Joint, GetType>},
    {"GetBodyA", HeldMethod<Joint, GetBodyA>},
    {"GetBodyB", HeldMethod<Joint, GetBodyB>},
    {"GetAnchorA", HeldMethod<Joint, GetAnchorA>},
    {"GetAnchorB", HeldMethod<Joint, GetAnchorB>},
    {"GetReactionForce", HeldMethod<Joint, GetReactionForce>},
    {"GetReactionTorque", HeldMethod<Joint, GetReactionTorque>},
    {"IsActive", HeldMethod<Joint, IsActive>},
    {nullptr, nullptr},
};

}  // namespace

const luaL_Reg kJointAnchorMethods[] = {
    {"GetAnchorA", HeldMethod<Joint, GetAnchorA>},
    {"GetAnchorB", HeldMethod<Joint, GetAnchorB>},
    {"GetReactionForce", HeldMethod<Joint, GetReactionForce>},
    {"GetReactionTorque", HeldMethod<Joint, GetReactionTorque>},
    {nullptr, nullptr},
};

void Joint::GetMethods(MethodList& list) const { appendMethods(list, kCommonMethods); }

}  // namespace kelo::physics
