#pragma once
// Checks of every value Box2D 2.4.1 asserts on (its asserts are compiled in), made before Box2D sees the value, so a
// script can never abort the process.
#include <box2d/box2d.h>

namespace kelo::physics {

struct JointSpec;

inline bool finite(float v) { return b2IsValid(v); }
inline bool finite(const b2Vec2& v) { return v.IsValid(); }

// b2PolygonShape::Set accepts the points: 3..8 finite points whose welded convex hull has at least 3 vertices and
// an area Box2D's centroid computation accepts.
bool validPolygonPoints(const b2Vec2* points, int count);
// A finished polygon (from Set or SetAsBox) whose mass Box2D can compute: finite vertices, positive area.
bool validPolygonShape(const b2PolygonShape& polygon);
// b2ChainShape::CreateLoop (loop) or CreateChain accepts the points: enough finite points, neighbours (the closing
// pair of a loop too) farther apart than Box2D's linear slop.
bool validChainPoints(const b2Vec2* points, int count, bool loop);
// A circle: finite centre, finite radius >= 0.
bool validCircle(const b2Vec2& position, float radius);
// An edge: two finite vertices.
bool validEdge(const b2Vec2& v1, const b2Vec2& v2);

// The b2Body constructor's asserts (finite placement, damping >= 0), a body type of 0..2, and velocities and a
// gravity scale within kMaxMagnitude.
bool validBodyDef(const b2BodyDef& def, int type);
// b2Body::SetMassData of a body with the given fixed-rotation flag: finite values and, where Box2D uses the
// inertia, a positive inertia about the centre of mass.
bool validMassData(const b2MassData& data, bool fixedRotation);
// b2Body::ResetMassData of the body (with one more shape of the given density when `extra` is set) asserts on
// nothing: finite sums and, where the inertia is positive, a positive inertia about the centre of mass.
bool validMassReset(const b2Body* body, const b2Shape* extra = nullptr, float extraDensity = 0.0f);
// Largest magnitude of a gravity component, a gravity scale, a velocity and the velocity change of one force,
// torque or impulse. Beyond it a step's velocity can overflow to infinity, Box2D's speed clamp (infinity times 0)
// turns it into NaN, and the time-of-impact solver then loops or aborts on the NaN sweep.
constexpr float kMaxMagnitude = 1e9f;
inline bool bounded(float v) { return finite(v) && v <= kMaxMagnitude && v >= -kMaxMagnitude; }
inline bool bounded(const b2Vec2& v) { return bounded(v.x) && bounded(v.y); }
// The velocity changes (linear, angular) a force or impulse at the point would make on the body.
bool boundedPush(const b2Body* body, const b2Vec2& linear, float angular);

// Density, damping and the like: finite and not negative.
inline bool validNonNegative(float v) { return finite(v) && v >= 0.0f; }

// The numbers of a joint definition Box2D can take: all finite, a pulley ratio above Box2D's epsilon, prismatic
// limits in order, no negative maximum force or torque of mouse and friction joints. Null when they pass, else the
// reason.
const char* jointNumbersRefusal(JointSpec& spec);

}  // namespace kelo::physics
