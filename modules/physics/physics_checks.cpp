/*
 * Checks numbers from scripts before Box2D sees them, by repeating the parts of Box2D's own work
 * whose asserts could fail and refusing where they would. Polygon points are welded and
 * gift-wrapped as b2PolygonShape::Set does, then the hull's fan area must clear a margin above
 * b2_epsilon. Mass data and mass resets are summed in Box2D's order, so the inertia moved to the
 * centre of mass has the sign Box2D would compute. Body definitions and pushes are held within
 * kMaxMagnitude, and a joint spec yields either null or a fixed refusal message.
 */
#include "modules/physics/physics_checks.h"

#include <initializer_list>

#include "modules/physics/joint_definitions.h"
#include "modules/physics/physics_joint.h"

namespace kelo::physics {

namespace {

// Box2D asserts area > b2_epsilon while computing a polygon's centroid and mass; a margin keeps rounding
// differences between its sums and ours on the refusing side.
constexpr float kMinPolygonArea = 4.0f * b2_epsilon;

// Area of a polygon summed as Box2D sums it: triangles fanned from the first vertex.
float fanArea(const b2Vec2* vs, int count) {
    float area = 0.0f;
    const b2Vec2 s = vs[0];
    for (int i = 0; i < count; ++i) {
        // p1 is the origin of the frame shifted to the first vertex, and each term is half the
        // cross product of two spokes, so a counter-clockwise polygon sums to a positive area.
        // Example: the unit square (0,0),(1,0),(1,1),(0,1) gives terms 0, 0.5, 0.5 and 0, so its
        // area is 1.
        b2Vec2 p1(0.0f, 0.0f);
        b2Vec2 p2 = vs[i] - s;
        // The last triangle closes back to vs[0], which sits at the shifted origin, so that
        // triangle adds nothing.
        b2Vec2 p3 = i + 1 < count ? vs[i + 1] - s : vs[0] - s;
        area += 0.5f * b2Cross(p2 - p1, p3 - p1);
    }
    return area;
}

}  // namespace

bool validPolygonPoints(const b2Vec2* points, int count) {
    // Counts outside 3..b2_maxPolygonVertices are refused before the fixed-size local arrays below
    // are filled.
    if (count < 3 || count > b2_maxPolygonVertices) return false;
    // Weld close points the way b2PolygonShape::Set does.
    b2Vec2 ps[b2_maxPolygonVertices];
    int n = 0;
    // This is a squared distance. A point closer than half the linear slop to a point already kept
    // is dropped, so the first point of a close pair is the one kept.
    const float weld = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
    for (int i = 0; i < count; ++i) {
        // A single non-finite point refuses the whole list.
        if (!finite(points[i])) return false;
        bool unique = true;
        for (int j = 0; j < n; ++j) {
            if (b2DistanceSquared(points[i], ps[j]) < weld) {
                unique = false;
                break;
            }
        }
        if (unique) ps[n++] = points[i];
    }
    // Fewer than three distinct points cannot enclose any area.
    if (n < 3) return false;
    // Gift wrapping as Box2D does it, from the rightmost (then lowest) point.
    int i0 = 0;
    float x0 = ps[0].x;
    for (int i = 1; i < n; ++i) {
        float x = ps[i].x;
        // Ties in x go to the smaller y, so the start point is a single, fixed point.
        if (x > x0 || (x == x0 && ps[i].y < ps[i0].y)) {
            i0 = i;
            x0 = x;
        }
    }
    int hull[b2_maxPolygonVertices];
    int m = 0;
    int ih = i0;
    for (;;) {
        if (m >= n) return false;  // a hull cannot have more vertices than points: rounding went astray
        hull[m] = ih;
        int ie = 0;
        // ie starts at 0. When it lands on the current hull point it moves on to the next index,
        // so a point is never compared with itself.
        for (int j = 1; j < n; ++j) {
            if (ie == ih) {
                ie = j;
                continue;
            }
            b2Vec2 r = ps[ie] - ps[hull[m]];
            b2Vec2 v = ps[j] - ps[hull[m]];
            float c = b2Cross(r, v);
            // A point to the right of the candidate edge (negative cross) takes the candidate's
            // place. Among collinear points the farther one wins, so points in the middle of a
            // straight side are left out of the hull.
            if (c < 0.0f) ie = j;
            if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
        }
        ++m;
        ih = ie;
        // The wrap ends once it comes back to the start point.
        if (ie == i0) break;
    }
    // A hull of fewer than three vertices means all the points lie on one line.
    if (m < 3) return false;
    b2Vec2 vs[b2_maxPolygonVertices];
    for (int i = 0; i < m; ++i) vs[i] = ps[hull[i]];
    // The area must clear the margin, not merely be positive.
    return fanArea(vs, m) > kMinPolygonArea;
}

bool validPolygonShape(const b2PolygonShape& polygon) {
    // Checks a polygon Box2D has already built: its stored count, every vertex and normal, its
    // centroid, and the fan area of its vertices against the same margin as raw points.
    if (polygon.m_count < 3 || polygon.m_count > b2_maxPolygonVertices) return false;
    for (int i = 0; i < polygon.m_count; ++i) {
        if (!finite(polygon.m_vertices[i]) || !finite(polygon.m_normals[i])) return false;
    }
    return finite(polygon.m_centroid) && fanArea(polygon.m_vertices, polygon.m_count) > kMinPolygonArea;
}

bool validChainPoints(const b2Vec2* points, int count, bool loop) {
    // A loop needs at least three points and an open chain at least two.
    if (count < (loop ? 3 : 2)) return false;
    const float slop = b2_linearSlop * b2_linearSlop;
    for (int i = 0; i < count; ++i) {
        if (!finite(points[i])) return false;
        // Written as a negated test, so a NaN distance refuses as well. Neighbours at or within
        // the linear slop are refused.
        if (i > 0 && !(b2DistanceSquared(points[i - 1], points[i]) > slop)) return false;
    }
    // The closing edge of a loop, and the straight-line ghost vertices of a chain, must be usable too.
    if (loop) return b2DistanceSquared(points[count - 1], points[0]) > slop;
    // An open chain's ghost vertices are its end points reflected through their neighbours, as
    // ShapeBuilder::build makes them. Finite but huge points can overflow there. Example: first
    // points (0,0),(1,0) give the ghost 2*(0,0)-(1,0) = (-1,0).
    return finite(2.0f * points[0] - points[1]) && finite(2.0f * points[count - 1] - points[count - 2]);
}

bool validCircle(const b2Vec2& position, float radius) { return finite(position) && validNonNegative(radius); }

bool validEdge(const b2Vec2& v1, const b2Vec2& v2) { return finite(v1) && finite(v2); }

bool validBodyDef(const b2BodyDef& def, int type) {
    // Types 0..2 cover Box2D's static, kinematic and dynamic bodies. Position and angle need only
    // be finite, while velocities and gravity scale must also be bounded.
    return type >= 0 && type <= 2 && finite(def.position) && finite(def.angle) && bounded(def.linearVelocity) &&
           bounded(def.angularVelocity) && validNonNegative(def.linearDamping) &&
           validNonNegative(def.angularDamping) && bounded(def.gravityScale);
}

bool boundedPush(const b2Body* body, const b2Vec2& linear, float angular) {
    const float mass = body->GetMass();
    // A zero mass gives an inverse mass of 0, so any finite linear push passes.
    const float invMass = mass > 0.0f ? 1.0f / mass : 0.0f;
    // Box2D turns with the inertia about the centre of mass.
    const b2Vec2 c = body->GetLocalCenter();
    // GetInertia reports the inertia about the body origin. Subtracting mass times the squared
    // distance of the centre moves it back to the centre of mass.
    const float inertia = body->GetInertia() - mass * b2Dot(c, c);
    const float invInertia = inertia > 0.0f ? 1.0f / inertia : 0.0f;
    // The values checked are velocity changes: the linear amount times the inverse mass, and the
    // angular amount times the inverse inertia.
    return bounded(b2Vec2(invMass * linear.x, invMass * linear.y)) && bounded(invInertia * angular);
}

bool validMassReset(const b2Body* body, const b2Shape* extra, float extraDensity) {
    // Summed in Box2D's order and precision, so rounding goes the same way.
    float mass = 0.0f, inertia = 0.0f;
    b2Vec2 center(0.0f, 0.0f);
    auto add = [&](const b2Shape* shape, float density) {
        // Zero-density shapes add no mass, no centre and no inertia, as in Box2D's reset.
        if (density == 0.0f) return;
        b2MassData data;
        shape->ComputeMass(&data, density);
        mass += data.mass;
        center += data.mass * data.center;
        inertia += data.I;
    };
    for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) add(f->GetShape(), f->GetDensity());
    // The extra shape is not attached to the body yet, so a fixture can be checked before Box2D is
    // asked to add it.
    if (extra) add(extra, extraDensity);
    // The centre is the mass-weighted mean of the shapes' centres. With no mass it stays at the
    // origin.
    if (mass > 0.0f) center *= 1.0f / mass;
    if (!finite(mass) || !finite(inertia) || !finite(center)) return false;
    // Only a positive summed inertia is moved to the centre and tested. Example: mass 2, centre
    // (1,0) and inertia 3 give 3 - 2*1 = 1, which passes; an inertia of 2 gives 0, which is
    // refused.
    if (inertia > 0.0f) {
        const float centred = inertia - mass * b2Dot(center, center);
        return centred > 0.0f && finite(centred);
    }
    return true;
}

bool validMassData(const b2MassData& data, bool fixedRotation) {
    if (!finite(data.mass) || !finite(data.center) || !finite(data.I)) return false;
    // Box2D uses the inertia only on a body that can rotate and only when it is positive.
    // Otherwise finite values are enough.
    if (data.I > 0.0f && !fixedRotation) {
        // b2Body::SetMassData replaces a mass <= 0 with 1 before it moves the inertia to the centre.
        float mass = data.mass > 0.0f ? data.mass : 1.0f;
        // Example: mass 0, centre (1,1) and I 3 use a mass of 1, giving 3 - 1*2 = 1, which passes.
        float centred = data.I - mass * b2Dot(data.center, data.center);
        return centred > 0.0f && finite(centred);
    }
    return true;
}

namespace {

// These overloads let one call check a braced list of scalars or of vectors. They stop at the
// first non-finite entry, and an empty list passes.
bool allFinite(std::initializer_list<float> values) {
    for (float v : values)
        if (!finite(v)) return false;
    return true;
}

bool allFinite(std::initializer_list<b2Vec2> values) {
    for (const b2Vec2& v : values)
        if (!finite(v)) return false;
    return true;
}

}  // namespace

// The script values length, frequency and damping ratio are checked for every kind before the
// kind's own definition. The first rule that fails decides the message.
const char* jointNumbersRefusal(JointSpec& spec) {
    const char* const nonFinite = "CreateJoint refused: a non-finite number";
    if (!allFinite({spec.length, spec.frequency, spec.dampingRatio})) return nonFinite;
    // Only the definition member that matches spec.type is read.
    switch (spec.type) {
        case kRevoluteJoint: {
            const b2RevoluteJointDef& d = spec.revolute;
            if (!allFinite({d.localAnchorA, d.localAnchorB}) ||
                !allFinite({d.referenceAngle, d.lowerAngle, d.upperAngle, d.maxMotorTorque, d.motorSpeed}))
                return nonFinite;
            break;
        }
        case kPrismaticJoint: {
            const b2PrismaticJointDef& d = spec.prismatic;
            if (!allFinite({d.localAnchorA, d.localAnchorB, d.localAxisA}) ||
                !allFinite({d.referenceAngle, d.lowerTranslation, d.upperTranslation, d.maxMotorForce, d.motorSpeed}))
                return nonFinite;
            // Equal limits pass; only a lower limit above the upper one is refused.
            if (d.lowerTranslation > d.upperTranslation)
                return "CreateJoint refused: lowerTranslation above upperTranslation";
            break;
        }
        case kDistanceJoint:
        // Both kinds read their anchors from spec.distance.
        case kRopeJoint:
            if (!allFinite({spec.distance.localAnchorA, spec.distance.localAnchorB})) return nonFinite;
            break;
        case kPulleyJoint: {
            const b2PulleyJointDef& d = spec.pulley;
            if (!allFinite({d.groundAnchorA, d.groundAnchorB, d.localAnchorA, d.localAnchorB}) ||
                !allFinite({d.lengthA, d.lengthB, d.ratio}))
                return nonFinite;
            // A spec marked not usable is refused here too, under the ratio message. The ratio
            // must exceed b2_epsilon, not merely zero.
            if (!spec.usable || !(d.ratio > b2_epsilon)) return "CreateJoint refused: pulley ratio not above 0";
            break;
        }
        case kMouseJoint: {
            const b2MouseJointDef& d = spec.mouse;
            if (!finite(d.target) || !finite(d.maxForce)) return nonFinite;
            // A zero maxForce passes; only a negative one is refused.
            if (d.maxForce < 0.0f) return "CreateJoint refused: negative maxForce";
            break;
        }
        case kGearJoint:
            // Of a gear joint's definition, only the ratio is checked here.
            if (!finite(spec.gear.ratio)) return nonFinite;
            break;
        case kWheelJoint: {
            const b2WheelJointDef& d = spec.wheel;
            if (!allFinite({d.localAnchorA, d.localAnchorB, d.localAxisA}) ||
                !allFinite({d.maxMotorTorque, d.motorSpeed}))
                return nonFinite;
            break;
        }
        case kWeldJoint:
            if (!allFinite({spec.weld.localAnchorA, spec.weld.localAnchorB}) || !finite(spec.weld.referenceAngle))
                return nonFinite;
            break;
        case kFrictionJoint: {
            const b2FrictionJointDef& d = spec.friction;
            if (!allFinite({d.localAnchorA, d.localAnchorB}) || !allFinite({d.maxForce, d.maxTorque})) return nonFinite;
            if (d.maxForce < 0.0f || d.maxTorque < 0.0f) return "CreateJoint refused: negative maxForce or maxTorque";
            break;
        }
        default:
            // A type outside the ten kinds gets its own message, not the non-finite one.
            return "CreateJoint refused: type outside 1..10";
    }
    // Null means every number passed.
    return nullptr;
}

}  // namespace kelo::physics
