// Reader of the skeleton JSON export format (4.x). Every index and count taken from the file is checked; a bad
// file is a load error with a text, never a crash.
#include "sp_skeleton_json.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "sp_internal.h"
#include "sp_json_nesting.h"

using namespace spine::rt;
using Value = rapidjson::Value;

namespace {

constexpr int kMaxMeshVertices = 65535;

struct LoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& text) { throw LoadError(text); }

float getFloat(const Value& o, const char* key, float def) {
    auto it = o.FindMember(key);
    return it != o.MemberEnd() && it->value.IsNumber() ? it->value.GetFloat() : def;
}
int getInt(const Value& o, const char* key, int def) {
    auto it = o.FindMember(key);
    if (it == o.MemberEnd() || !it->value.IsNumber()) return def;
    double d = it->value.GetDouble();
    if (!(d >= -2147483648.0 && d <= 2147483647.0)) fail(std::string("Value out of range: ") + key);
    return static_cast<int>(d);
}
bool getBool(const Value& o, const char* key, bool def) {
    auto it = o.FindMember(key);
    return it != o.MemberEnd() && it->value.IsBool() ? it->value.GetBool() : def;
}
const char* getString(const Value& o, const char* key, const char* def) {
    auto it = o.FindMember(key);
    return it != o.MemberEnd() && it->value.IsString() ? it->value.GetString() : def;
}
const Value* getArray(const Value& o, const char* key) {
    auto it = o.FindMember(key);
    if (it == o.MemberEnd() || it->value.IsNull()) return nullptr;
    if (!it->value.IsArray()) fail(std::string("Expected an array: ") + key);
    return &it->value;
}
const Value* getObject(const Value& o, const char* key) {
    auto it = o.FindMember(key);
    if (it == o.MemberEnd() || it->value.IsNull()) return nullptr;
    if (!it->value.IsObject()) fail(std::string("Expected an object: ") + key);
    return &it->value;
}
float number(const Value& v) {
    if (!v.IsNumber()) fail("Expected a number");
    return v.GetFloat();
}
// A whole number in [0, limit) read from the file, or -1.
int indexIn(const Value& v, int limit) {
    double d = number(v);
    if (!(d >= 0 && d < limit) || d != std::floor(d)) return -1;
    return static_cast<int>(d);
}
void requireObject(const Value& v, const char* what) {
    if (!v.IsObject()) fail(std::string("Expected an object: ") + what);
}

float hexByte(const char* s) {
    auto nib = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        fail("Invalid colour");
    };
    return (nib(s[0]) * 16 + nib(s[1])) / 255.f;
}
// "RRGGBBAA" (alpha optional).
spColor parseColor(const char* s, bool hasAlpha) {
    size_t n = std::strlen(s);
    if (n < 6 || (hasAlpha && n < 8)) fail(std::string("Invalid colour: ") + s);
    return {hexByte(s), hexByte(s + 2), hexByte(s + 4), hasAlpha ? hexByte(s + 6) : 1.f};
}
spColor getColor(const Value& o, const char* key, spColor def, bool hasAlpha = true) {
    const char* s = getString(o, key, nullptr);
    return s ? parseColor(s, hasAlpha) : def;
}

template <typename T>
T** toArray(const std::vector<T*>& v) {
    T** out = allocArray<T*>(v.size());
    for (size_t i = 0; i < v.size(); ++i) out[i] = v[i];
    return out;
}

// Owns everything made so far; hands it all to the skeleton data when the read succeeds.
struct Reader {
    spSkeletonJson* json;
    spSkeletonData* data;
    struct LinkedMesh {
        spMeshAttachment* mesh;
        std::string skin;
        int slotIndex;
        std::string parent;
        bool inheritTimelines;
        spSkin* owner;
        std::string key;  // the name the owner skin holds it under
        int state;        // 0 pending, 1 being linked, 2 linked
    };
    std::vector<LinkedMesh> linkedMeshes;
    std::vector<spAttachment*> unowned;  // made but not yet in a skin
    int sequenceIds = 0;

    int boneIndex(const char* name, const char* what) {
        spBoneData* b = spSkeletonData_findBone(data, name);
        if (!b) fail(std::string(what) + (name ? name : ""));
        return b->index;
    }
    int slotIndex(const char* name, const char* what) {
        spSlotData* s = spSkeletonData_findSlot(data, name);
        if (!s) fail(std::string(what) + (name ? name : ""));
        return s->index;
    }

    void readBones(const Value& root) {
        const Value* bones = getArray(root, "bones");
        if (!bones) return;
        std::vector<spBoneData*> list;
        data->bones = allocArray<spBoneData*>(bones->Size());
        for (const Value& b : bones->GetArray()) {
            requireObject(b, "bone");
            const char* name = getString(b, "name", nullptr);
            if (emptyName(name)) fail("Bone without a name");
            if (spSkeletonData_findBone(data, name)) fail(std::string("Duplicate bone: ") + name);
            spBoneData* parent = nullptr;
            if (const char* p = getString(b, "parent", nullptr)) {
                parent = spSkeletonData_findBone(data, p);
                if (!parent) fail(std::string("Parent bone not found: ") + p);
            }
            spBoneData* d = allocArray<spBoneData>(1);
            d->index = data->bonesCount;
            d->name = copyString(name);
            d->parent = parent;
            data->bones[data->bonesCount++] = d;
            d->length = getFloat(b, "length", 0) * json->scale;
            d->x = getFloat(b, "x", 0) * json->scale;
            d->y = getFloat(b, "y", 0) * json->scale;
            d->rotation = getFloat(b, "rotation", 0);
            d->scaleX = getFloat(b, "scaleX", 1);
            d->scaleY = getFloat(b, "scaleY", 1);
            d->shearX = getFloat(b, "shearX", 0);
            d->shearY = getFloat(b, "shearY", 0);
            d->inherit = parseInherit(getString(b, "inherit", getString(b, "transform", "normal")));
            d->skinRequired = getBool(b, "skin", false);
            d->color = getColor(b, "color", {0.61f, 0.61f, 0.61f, 1});
        }
    }

    static spInherit parseInherit(const char* s) {
        if (!std::strcmp(s, "normal")) return SP_INHERIT_NORMAL;
        if (!std::strcmp(s, "onlyTranslation")) return SP_INHERIT_ONLYTRANSLATION;
        if (!std::strcmp(s, "noRotationOrReflection")) return SP_INHERIT_NOROTATIONORREFLECTION;
        if (!std::strcmp(s, "noScale")) return SP_INHERIT_NOSCALE;
        if (!std::strcmp(s, "noScaleOrReflection")) return SP_INHERIT_NOSCALEORREFLECTION;
        fail(std::string("Unknown inherit mode: ") + s);
    }

    void readSlots(const Value& root) {
        const Value* slots = getArray(root, "slots");
        if (!slots) return;
        data->slots = allocArray<spSlotData*>(slots->Size());
        for (const Value& s : slots->GetArray()) {
            requireObject(s, "slot");
            const char* name = getString(s, "name", nullptr);
            if (emptyName(name)) fail("Slot without a name");
            if (spSkeletonData_findSlot(data, name)) fail(std::string("Duplicate slot: ") + name);
            const char* boneName = getString(s, "bone", nullptr);
            spBoneData* bone = spSkeletonData_findBone(data, boneName);
            if (!bone) fail(std::string("Slot bone not found: ") + (boneName ? boneName : ""));
            spSlotData* d = allocArray<spSlotData>(1);
            d->index = data->slotsCount;
            d->name = copyString(name);
            d->boneData = bone;
            data->slots[data->slotsCount++] = d;
            d->color = getColor(s, "color", {1, 1, 1, 1});
            if (const char* dark = getString(s, "dark", nullptr)) {
                d->darkColor = allocArray<spColor>(1);
                *d->darkColor = parseColor(dark, false);
            }
            d->attachmentName = copyString(getString(s, "attachment", nullptr));
            const char* blend = getString(s, "blend", "normal");
            d->blendMode = !std::strcmp(blend, "additive")   ? SP_BLEND_MODE_ADDITIVE
                           : !std::strcmp(blend, "multiply") ? SP_BLEND_MODE_MULTIPLY
                           : !std::strcmp(blend, "screen")   ? SP_BLEND_MODE_SCREEN
                                                             : SP_BLEND_MODE_NORMAL;
            d->visible = getBool(s, "visible", true);
        }
    }

    std::vector<spBoneData*> constraintBones(const Value& c, const char* what) {
        std::vector<spBoneData*> out;
        if (const Value* bones = getArray(c, "bones")) {
            for (const Value& b : bones->GetArray()) {
                if (!b.IsString()) fail(std::string(what) + "?");
                out.push_back(data->bones[boneIndex(b.GetString(), what)]);
            }
        }
        if (out.empty()) fail(std::string("Constraint without bones: ") + getString(c, "name", ""));
        return out;
    }

    void readIk(const Value& root) {
        const Value* list = getArray(root, "ik");
        if (!list) return;
        data->ikConstraints = allocArray<spIkConstraintData*>(list->Size());
        for (const Value& c : list->GetArray()) {
            requireObject(c, "ik");
            const char* name = getString(c, "name", nullptr);
            if (emptyName(name)) fail("IK constraint without a name");
            auto bones = constraintBones(c, "IK bone not found: ");
            if (bones.size() > 2) fail(std::string("IK constraint with more than two bones: ") + name);
            if (bones.size() == 2 && bones[1]->parent != bones[0])
                fail(std::string("IK child bone is not a child of its parent: ") + name);
            const char* target = getString(c, "target", nullptr);
            spIkConstraintData* d = allocArray<spIkConstraintData>(1);
            data->ikConstraints[data->ikConstraintsCount++] = d;
            d->name = copyString(name);
            d->bonesCount = static_cast<int>(bones.size());
            d->bones = toArray(bones);
            d->target = data->bones[boneIndex(target, "IK target bone not found: ")];
            d->order = getInt(c, "order", 0);
            d->skinRequired = getBool(c, "skin", false);
            d->mix = getFloat(c, "mix", 1);
            d->softness = getFloat(c, "softness", 0) * json->scale;
            d->bendDirection = getBool(c, "bendPositive", true) ? 1 : -1;
            d->compress = getBool(c, "compress", false);
            d->stretch = getBool(c, "stretch", false);
            d->uniform = getBool(c, "uniform", false);
        }
    }

    void readTransform(const Value& root) {
        const Value* list = getArray(root, "transform");
        if (!list) return;
        data->transformConstraints = allocArray<spTransformConstraintData*>(list->Size());
        for (const Value& c : list->GetArray()) {
            requireObject(c, "transform");
            const char* name = getString(c, "name", nullptr);
            if (emptyName(name)) fail("Transform constraint without a name");
            auto bones = constraintBones(c, "Transform constraint bone not found: ");
            const char* target = getString(c, "target", nullptr);
            spTransformConstraintData* d = allocArray<spTransformConstraintData>(1);
            data->transformConstraints[data->transformConstraintsCount++] = d;
            d->name = copyString(name);
            d->bonesCount = static_cast<int>(bones.size());
            d->bones = toArray(bones);
            d->target = data->bones[boneIndex(target, "Transform constraint target bone not found: ")];
            d->order = getInt(c, "order", 0);
            d->skinRequired = getBool(c, "skin", false);
            d->local = getBool(c, "local", false);
            d->relative = getBool(c, "relative", false);
            d->offsetRotation = getFloat(c, "rotation", 0);
            d->offsetX = getFloat(c, "x", 0) * json->scale;
            d->offsetY = getFloat(c, "y", 0) * json->scale;
            d->offsetScaleX = getFloat(c, "scaleX", 0);
            d->offsetScaleY = getFloat(c, "scaleY", 0);
            d->offsetShearY = getFloat(c, "shearY", 0);
            d->mixRotate = getFloat(c, "mixRotate", 1);
            d->mixX = getFloat(c, "mixX", 1);
            d->mixY = getFloat(c, "mixY", d->mixX);
            d->mixScaleX = getFloat(c, "mixScaleX", 1);
            d->mixScaleY = getFloat(c, "mixScaleY", d->mixScaleX);
            d->mixShearY = getFloat(c, "mixShearY", 1);
        }
    }

    // A number from a constraint or key that must be finite (a huge one overflows to infinity as a float).
    static float finite(const Value& o, const char* key, float def, const char* owner) {
        float v = getFloat(o, key, def);
        if (!std::isfinite(v)) fail(std::string("Value out of range: ") + key + " in " + owner);
        return v;
    }

    void readPath(const Value& root) {
        const Value* list = getArray(root, "path");
        if (!list) return;
        data->pathConstraints = allocArray<spPathConstraintData*>(list->Size());
        for (const Value& c : list->GetArray()) {
            requireObject(c, "path");
            const char* name = getString(c, "name", nullptr);
            if (emptyName(name)) fail("Path constraint without a name");
            if (spSkeletonData_findPathConstraint(data, name)) fail(std::string("Duplicate path constraint: ") + name);
            auto bones = constraintBones(c, "Path constraint bone not found: ");
            spPathConstraintData* d = allocArray<spPathConstraintData>(1);
            data->pathConstraints[data->pathConstraintsCount++] = d;
            d->name = copyString(name);
            d->bonesCount = static_cast<int>(bones.size());
            d->bones = toArray(bones);
            d->target = data->slots[slotIndex(getString(c, "target", nullptr), "Path constraint target slot not found: ")];
            d->order = getInt(c, "order", 0);
            d->skinRequired = getBool(c, "skin", false);
            const char* position = getString(c, "positionMode", "percent");
            if (!std::strcmp(position, "fixed"))
                d->positionMode = SP_POSITION_MODE_FIXED;
            else if (!std::strcmp(position, "percent"))
                d->positionMode = SP_POSITION_MODE_PERCENT;
            else
                fail(std::string("Unknown path position mode: ") + position);
            const char* spacing = getString(c, "spacingMode", "length");
            if (!std::strcmp(spacing, "length"))
                d->spacingMode = SP_SPACING_MODE_LENGTH;
            else if (!std::strcmp(spacing, "fixed"))
                d->spacingMode = SP_SPACING_MODE_FIXED;
            else if (!std::strcmp(spacing, "percent"))
                d->spacingMode = SP_SPACING_MODE_PERCENT;
            else if (!std::strcmp(spacing, "proportional"))
                d->spacingMode = SP_SPACING_MODE_PROPORTIONAL;
            else
                fail(std::string("Unknown path spacing mode: ") + spacing);
            const char* rotate = getString(c, "rotateMode", "tangent");
            if (!std::strcmp(rotate, "tangent"))
                d->rotateMode = SP_ROTATE_MODE_TANGENT;
            else if (!std::strcmp(rotate, "chain"))
                d->rotateMode = SP_ROTATE_MODE_CHAIN;
            else if (!std::strcmp(rotate, "chainScale"))
                d->rotateMode = SP_ROTATE_MODE_CHAIN_SCALE;
            else
                fail(std::string("Unknown path rotate mode: ") + rotate);
            d->offsetRotation = finite(c, "rotation", 0, name);
            d->position = finite(c, "position", 0, name) * positionScale(d);
            d->spacing = finite(c, "spacing", 0, name) * spacingScale(d);
            d->mixRotate = finite(c, "mixRotate", 1, name);
            d->mixX = finite(c, "mixX", 1, name);
            d->mixY = finite(c, "mixY", d->mixX, name);
        }
    }

    // Fixed positions and length or fixed spacings are distances, scaled with the skeleton; percents are not.
    float positionScale(const spPathConstraintData* d) const {
        return d->positionMode == SP_POSITION_MODE_FIXED ? json->scale : 1;
    }
    float spacingScale(const spPathConstraintData* d) const {
        return d->spacingMode == SP_SPACING_MODE_LENGTH || d->spacingMode == SP_SPACING_MODE_FIXED ? json->scale : 1;
    }

    void readPhysics(const Value& root) {
        const Value* list = getArray(root, "physics");
        if (!list) return;
        data->physicsConstraints = allocArray<spPhysicsConstraintData*>(list->Size());
        for (const Value& c : list->GetArray()) {
            requireObject(c, "physics");
            const char* name = getString(c, "name", nullptr);
            if (emptyName(name)) fail("Physics constraint without a name");
            if (spSkeletonData_findPhysicsConstraint(data, name))
                fail(std::string("Duplicate physics constraint: ") + name);
            int bone = boneIndex(getString(c, "bone", nullptr), "Physics constraint bone not found: ");
            spPhysicsConstraintData* d = allocArray<spPhysicsConstraintData>(1);
            data->physicsConstraints[data->physicsConstraintsCount++] = d;
            d->name = copyString(name);
            d->bone = data->bones[bone];
            d->order = getInt(c, "order", 0);
            d->skinRequired = getBool(c, "skin", false);
            // Everything but wind and gravity is a size or a share: never below 0. Nothing is huge.
            auto value = [&](const char* key, float def, bool signedValue) {
                float v = finite(c, key, def, name);
                if (!signedValue && v < 0) fail(std::string("Physics value is negative: ") + key + " in " + name);
                if (std::fabs(v) > 1e6f) fail(std::string("Physics value out of range: ") + key + " in " + name);
                return v;
            };
            d->x = value("x", 0, false);
            d->y = value("y", 0, false);
            d->rotate = value("rotate", 0, false);
            d->scaleX = value("scaleX", 0, false);
            d->shearX = value("shearX", 0, false);
            d->limit = value("limit", 5000, false) * json->scale;
            float fps = value("fps", 60, false);
            if (!(fps >= 1)) fail(std::string("Physics step rate must be at least 1 per second: ") + name);
            d->step = 1 / fps;
            d->inertia = value("inertia", 1, false);
            d->strength = value("strength", 100, false);
            d->damping = value("damping", 1, false);
            float mass = value("mass", 1, false);
            if (!(mass >= 1e-6f)) fail(std::string("Physics mass must be above 0: ") + name);
            d->massInverse = 1 / mass;
            d->wind = value("wind", 0, true);
            d->gravity = value("gravity", 0, true);
            d->mix = value("mix", 1, false);
            d->inertiaGlobal = getBool(c, "inertiaGlobal", false);
            d->strengthGlobal = getBool(c, "strengthGlobal", false);
            d->dampingGlobal = getBool(c, "dampingGlobal", false);
            d->massGlobal = getBool(c, "massGlobal", false);
            d->windGlobal = getBool(c, "windGlobal", false);
            d->gravityGlobal = getBool(c, "gravityGlobal", false);
            d->mixGlobal = getBool(c, "mixGlobal", false);
        }
    }

    // Reads "vertices" for vertexCount vertices: plain x, y pairs when the array has exactly 2 * vertexCount
    // numbers, otherwise weighted entries (bone count, then bone index, x, y, weight per bone).
    void readVertices(const Value& map, spVertexAttachment* att, int vertexCount) {
        if (vertexCount < 0 || vertexCount > kMaxMeshVertices)
            fail(std::string("Too many vertices in attachment: ") + att->super.name);
        att->worldVerticesLength = vertexCount * 2;
        const Value* verts = getArray(map, "vertices");
        int n = verts ? static_cast<int>(verts->Size()) : 0;
        if (n == vertexCount * 2) {
            att->verticesCount = n;
            att->vertices = allocArray<float>(n);
            for (int i = 0; i < n; ++i) att->vertices[i] = number((*verts)[i]) * json->scale;
            return;
        }
        std::vector<int> bones;
        std::vector<float> weights;
        int i = 0;
        for (int v = 0; v < vertexCount; ++v) {
            if (i >= n) fail(std::string("Too few vertices in attachment: ") + att->super.name);
            int count = indexIn((*verts)[i++], n);
            if (count < 0 || count > (n - i) / 4)
                fail(std::string("Bad weighted vertex in attachment: ") + att->super.name);
            bones.push_back(count);
            for (int k = 0; k < count; ++k) {
                int bone = indexIn((*verts)[i], data->bonesCount);
                if (bone < 0) fail(std::string("Vertex bone index out of range in attachment: ") + att->super.name);
                bones.push_back(bone);
                weights.push_back(number((*verts)[i + 1]) * json->scale);
                weights.push_back(number((*verts)[i + 2]) * json->scale);
                weights.push_back(number((*verts)[i + 3]));
                i += 4;
            }
        }
        if (i != n) fail(std::string("Vertex data does not match the vertex count in attachment: ") + att->super.name);
        att->bonesCount = static_cast<int>(bones.size());
        att->bones = allocArray<int>(bones.size());
        std::memcpy(att->bones, bones.data(), sizeof(int) * bones.size());
        att->verticesCount = static_cast<int>(weights.size());
        att->vertices = allocArray<float>(weights.size());
        std::memcpy(att->vertices, weights.data(), sizeof(float) * weights.size());
    }

    spSequence* readSequence(const Value& map, const char* name) {
        const Value* s = getObject(map, "sequence");
        if (!s) return nullptr;
        const std::string where = std::string(" in attachment: ") + name;
        const int count = getInt(*s, "count", 0);
        if (count < 1 || count > SP_SEQUENCE_MAX_FRAMES) fail("Bad sequence frame count" + where);
        const int digits = getInt(*s, "digits", 0);
        if (digits < 0 || digits > 16) fail("Bad sequence digit count" + where);
        const int start = getInt(*s, "start", 1);
        if (start < 0 || start > 1000000000) fail("Bad sequence start" + where);
        const int setup = getInt(*s, "setup", 0);
        if (setup < 0 || setup >= count) fail("Sequence setup index out of range" + where);
        spSequence* seq = spSequence_create(count);
        seq->id = ++sequenceIds;
        seq->start = start;
        seq->digits = digits;
        seq->setupIndex = setup;
        return seq;
    }

    void readAttachment(spSkin* skin, int slot, const char* key, const Value& map) {
        requireObject(map, key);
        const char* name = getString(map, "name", key);
        const char* path = getString(map, "path", name);
        const char* typeName = getString(map, "type", "region");
        spAttachmentType type;
        if (!std::strcmp(typeName, "region"))
            type = SP_ATTACHMENT_REGION;
        else if (!std::strcmp(typeName, "mesh"))
            type = SP_ATTACHMENT_MESH;
        else if (!std::strcmp(typeName, "linkedmesh"))
            type = SP_ATTACHMENT_LINKED_MESH;
        else if (!std::strcmp(typeName, "boundingbox"))
            type = SP_ATTACHMENT_BOUNDING_BOX;
        else if (!std::strcmp(typeName, "path"))
            type = SP_ATTACHMENT_PATH;
        else if (!std::strcmp(typeName, "point"))
            type = SP_ATTACHMENT_POINT;
        else if (!std::strcmp(typeName, "clipping"))
            type = SP_ATTACHMENT_CLIPPING;
        else
            fail(std::string("Unknown attachment type: ") + typeName);
        spSequence* sequence =
            (type == SP_ATTACHMENT_REGION || type == SP_ATTACHMENT_MESH || type == SP_ATTACHMENT_LINKED_MESH)
                ? readSequence(map, name)
                : nullptr;
        spAttachmentLoader* loader = json->attachmentLoader;
        spAttachment* att = spAttachmentLoader_createAttachment(loader, skin, type, name, path, sequence);
        if (!att) {
            spSequence_dispose(sequence);
            if (loader->error1) fail(std::string(loader->error1) + (loader->error2 ? loader->error2 : ""));
            return;  // the loader chose to skip it
        }
        unowned.push_back(att);
        const float scale = json->scale;
        switch (type) {
            case SP_ATTACHMENT_REGION: {
                auto* r = reinterpret_cast<spRegionAttachment*>(att);
                r->path = copyString(path);
                r->sequence = sequence;
                r->x = getFloat(map, "x", 0) * scale;
                r->y = getFloat(map, "y", 0) * scale;
                r->scaleX = getFloat(map, "scaleX", 1);
                r->scaleY = getFloat(map, "scaleY", 1);
                r->rotation = getFloat(map, "rotation", 0);
                r->width = getFloat(map, "width", 32) * scale;
                r->height = getFloat(map, "height", 32) * scale;
                r->color = getColor(map, "color", {1, 1, 1, 1});
                spRegionAttachment_updateRegion(r);
                break;
            }
            case SP_ATTACHMENT_MESH:
            case SP_ATTACHMENT_LINKED_MESH: {
                auto* m = reinterpret_cast<spMeshAttachment*>(att);
                m->path = copyString(path);
                m->sequence = sequence;
                m->color = getColor(map, "color", {1, 1, 1, 1});
                m->width = getFloat(map, "width", 32) * scale;
                m->height = getFloat(map, "height", 32) * scale;
                if (type == SP_ATTACHMENT_LINKED_MESH) {
                    const char* parent = getString(map, "parent", nullptr);
                    if (emptyName(parent)) fail(std::string("Linked mesh without a parent: ") + name);
                    linkedMeshes.push_back({m, getString(map, "skin", ""), slot, parent,
                                            getBool(map, "timelines", getBool(map, "deform", true)), skin, key, 0});
                    return;  // completed, configured and stored once every skin is read
                }
                readMesh(map, m);
                break;
            }
            case SP_ATTACHMENT_BOUNDING_BOX: {
                auto* b = reinterpret_cast<spBoundingBoxAttachment*>(att);
                readVertices(map, &b->super, getInt(map, "vertexCount", 0));
                b->color = getColor(map, "color", {0, 0, 0, 0});
                break;
            }
            case SP_ATTACHMENT_PATH: {
                auto* p = reinterpret_cast<spPathAttachment*>(att);
                int vertexCount = getInt(map, "vertexCount", 0);
                p->closed = getBool(map, "closed", false);
                p->constantSpeed = getBool(map, "constantSpeed", true);
                // Every point of a path has two handles; an open path needs two points for one curve.
                if (vertexCount % 3 || vertexCount < (p->closed ? 3 : 6))
                    fail(std::string("Path needs whole curves (3 vertices per point, 2 points when open): ") + name);
                readVertices(map, &p->super, vertexCount);
                const int curves = p->closed ? vertexCount / 3 : vertexCount / 3 - 1;
                const Value* lengths = getArray(map, "lengths");
                int n = lengths ? static_cast<int>(lengths->Size()) : 0;
                if (n && (n < curves || n > vertexCount / 3))
                    fail(std::string("Path lengths do not match its curves in attachment: ") + name);
                p->lengthsLength = n;
                p->lengths = allocArray<float>(n);
                for (int i = 0; i < n; ++i) {
                    p->lengths[i] = number((*lengths)[i]) * scale;
                    if (!std::isfinite(p->lengths[i]) || p->lengths[i] < 0)
                        fail(std::string("Bad path length in attachment: ") + name);
                }
                p->color = getColor(map, "color", {0, 0, 0, 0});
                break;
            }
            case SP_ATTACHMENT_POINT: {
                auto* p = reinterpret_cast<spPointAttachment*>(att);
                p->x = getFloat(map, "x", 0) * scale;
                p->y = getFloat(map, "y", 0) * scale;
                p->rotation = getFloat(map, "rotation", 0);
                p->color = getColor(map, "color", {0, 0, 0, 0});
                break;
            }
            case SP_ATTACHMENT_CLIPPING: {
                auto* c = reinterpret_cast<spClippingAttachment*>(att);
                if (const char* end = getString(map, "end", nullptr)) {
                    c->endSlot = spSkeletonData_findSlot(data, end);
                    if (!c->endSlot) fail(std::string("Clipping end slot not found: ") + end);
                }
                readVertices(map, &c->super, getInt(map, "vertexCount", 0));
                c->color = getColor(map, "color", {0, 0, 0, 0});
                break;
            }
            default:
                break;
        }
        store(skin, slot, key, att);
    }

    void store(spSkin* skin, int slot, const char* key, spAttachment* att) {
        spAttachmentLoader_configureAttachment(json->attachmentLoader, att);
        for (auto it = unowned.begin(); it != unowned.end(); ++it)
            if (*it == att) {
                unowned.erase(it);
                break;
            }
        spSkin_setAttachment(skin, slot, key, att);
    }

    void readMesh(const Value& map, spMeshAttachment* m) {
        const char* name = m->super.super.name;
        const Value* uvs = getArray(map, "uvs");
        int n = uvs ? static_cast<int>(uvs->Size()) : 0;
        if (n % 2) fail(std::string("Odd number of uvs in mesh: ") + name);
        readVertices(map, &m->super, n / 2);
        m->regionUVs = allocArray<float>(n);
        for (int i = 0; i < n; ++i) m->regionUVs[i] = number((*uvs)[i]);
        const Value* tris = getArray(map, "triangles");
        int t = tris ? static_cast<int>(tris->Size()) : 0;
        if (t % 3) fail(std::string("Triangle list not a multiple of 3 in mesh: ") + name);
        m->trianglesCount = t;
        m->triangles = allocArray<unsigned short>(t);
        for (int i = 0; i < t; ++i) {
            int index = indexIn((*tris)[i], n / 2);
            if (index < 0) fail(std::string("Triangle index out of range in mesh: ") + name);
            m->triangles[i] = static_cast<unsigned short>(index);
        }
        int hull = getInt(map, "hull", 0);
        if (hull < 0 || hull > n / 2) fail(std::string("Hull length out of range in mesh: ") + name);
        m->hullLength = hull * 2;
        if (const Value* edges = getArray(map, "edges")) {
            m->edgesCount = static_cast<int>(edges->Size());
            m->edges = allocArray<int>(m->edgesCount);
            for (int i = 0; i < m->edgesCount; ++i) {
                m->edges[i] = indexIn((*edges)[i], n);
                if (m->edges[i] < 0) fail(std::string("Edge index out of range in mesh: ") + name);
            }
        }
        spMeshAttachment_updateRegion(m);
    }

    void readSkins(const Value& root) {
        const Value* skins = getArray(root, "skins");
        if (!skins) return;
        data->skins = allocArray<spSkin*>(skins->Size());
        for (const Value& s : skins->GetArray()) {
            requireObject(s, "skin");
            const char* name = getString(s, "name", nullptr);
            if (emptyName(name)) fail("Skin without a name");
            if (spSkeletonData_findSkin(data, name)) fail(std::string("Duplicate skin: ") + name);
            spSkin* skin = spSkin_create(name);
            data->skins[data->skinsCount++] = skin;
            if (!std::strcmp(name, "default")) data->defaultSkin = skin;
            if (const Value* bones = getArray(s, "bones")) {
                skin->bones = allocArray<spBoneData*>(bones->Size());
                for (const Value& b : bones->GetArray())
                    skin->bones[skin->bonesCount++] =
                        data->bones[boneIndex(b.IsString() ? b.GetString() : nullptr, "Skin bone not found: ")];
            }
            if (const Value* ik = getArray(s, "ik")) {
                skin->ikConstraints = allocArray<spIkConstraintData*>(ik->Size());
                for (const Value& c : ik->GetArray()) {
                    spIkConstraintData* d =
                        spSkeletonData_findIkConstraint(data, c.IsString() ? c.GetString() : nullptr);
                    if (!d) fail(std::string("Skin IK constraint not found: ") + (c.IsString() ? c.GetString() : ""));
                    skin->ikConstraints[skin->ikConstraintsCount++] = d;
                }
            }
            if (const Value* tc = getArray(s, "transform")) {
                skin->transformConstraints = allocArray<spTransformConstraintData*>(tc->Size());
                for (const Value& c : tc->GetArray()) {
                    spTransformConstraintData* d =
                        spSkeletonData_findTransformConstraint(data, c.IsString() ? c.GetString() : nullptr);
                    if (!d)
                        fail(std::string("Skin transform constraint not found: ") +
                             (c.IsString() ? c.GetString() : ""));
                    skin->transformConstraints[skin->transformConstraintsCount++] = d;
                }
            }
            if (const Value* pc = getArray(s, "path")) {
                skin->pathConstraints = allocArray<spPathConstraintData*>(pc->Size());
                for (const Value& c : pc->GetArray()) {
                    spPathConstraintData* d =
                        spSkeletonData_findPathConstraint(data, c.IsString() ? c.GetString() : nullptr);
                    if (!d) fail(std::string("Skin path constraint not found: ") + (c.IsString() ? c.GetString() : ""));
                    skin->pathConstraints[skin->pathConstraintsCount++] = d;
                }
            }
            if (const Value* pc = getArray(s, "physics")) {
                skin->physicsConstraints = allocArray<spPhysicsConstraintData*>(pc->Size());
                for (const Value& c : pc->GetArray()) {
                    spPhysicsConstraintData* d =
                        spSkeletonData_findPhysicsConstraint(data, c.IsString() ? c.GetString() : nullptr);
                    if (!d)
                        fail(std::string("Skin physics constraint not found: ") + (c.IsString() ? c.GetString() : ""));
                    skin->physicsConstraints[skin->physicsConstraintsCount++] = d;
                }
            }
            const Value* attachments = getObject(s, "attachments");
            if (!attachments) continue;
            for (auto& slotEntry : attachments->GetObject()) {
                int slot = slotIndex(slotEntry.name.GetString(), "Skin slot not found: ");
                requireObject(slotEntry.value, slotEntry.name.GetString());
                for (auto& e : slotEntry.value.GetObject()) readAttachment(skin, slot, e.name.GetString(), e.value);
            }
        }
    }

    // Links are resolved after every skin is read, as a parent may live in a later skin or be a link itself.
    void linkMeshes() {
        std::map<std::tuple<const spSkin*, int, std::string>, size_t> pending;
        for (size_t i = 0; i < linkedMeshes.size(); ++i) {
            const LinkedMesh& link = linkedMeshes[i];
            pending[{link.owner, link.slotIndex, link.key}] = i;
        }
        // A chain of links is followed up to the first one already linked or to a mesh, then linked back down.
        std::vector<size_t> chain;
        for (size_t i = 0; i < linkedMeshes.size(); ++i) {
            chain.clear();
            spMeshAttachment* parent = nullptr;
            for (size_t at = i;;) {
                LinkedMesh& link = linkedMeshes[at];
                if (link.state == 2) {
                    parent = link.mesh;
                    break;
                }
                if (link.state == 1) fail("Linked meshes link to each other: " + link.key);
                link.state = 1;
                chain.push_back(at);
                spSkin* skin = link.skin.empty() ? data->defaultSkin : spSkeletonData_findSkin(data, link.skin.c_str());
                if (!skin) fail("Skin not found: " + link.skin);
                auto via = pending.find({skin, link.slotIndex, link.parent});
                if (via != pending.end()) {
                    at = via->second;
                    continue;
                }
                spAttachment* a = spSkin_getAttachment(skin, link.slotIndex, link.parent.c_str());
                if (!a || a->type != SP_ATTACHMENT_MESH) fail("Parent mesh not found: " + link.parent);
                parent = reinterpret_cast<spMeshAttachment*>(a);
                break;
            }
            for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                linkMesh(linkedMeshes[*it], parent);
                parent = linkedMeshes[*it].mesh;
            }
        }
        // Stored only now, so a linked mesh never names one that is not complete.
        for (auto& link : linkedMeshes) store(link.owner, link.slotIndex, link.key.c_str(), &link.mesh->super.super);
        linkedMeshes.clear();
    }

    void linkMesh(LinkedMesh& link, spMeshAttachment* p) {
        if (p->parentMesh) p = p->parentMesh;  // link to the mesh that owns the geometry
        spMeshAttachment_setParentMesh(link.mesh, p);
        link.mesh->super.timelineAttachment = link.inheritTimelines ? &p->super : &link.mesh->super;
        spMeshAttachment_updateRegion(link.mesh);
        requireWeightBones(link.owner, &link.mesh->super);
        link.state = 2;
    }

    // A skin that wears a mesh weighted to bones only another skin requires must make those bones active too, or
    // the mesh would be posed by bones that are never updated.
    void requireWeightBones(spSkin* skin, const spVertexAttachment* mesh) {
        if (!mesh->bones || skin == data->defaultSkin) return;
        std::vector<spBoneData*> add;
        auto has = [&](const spBoneData* b) {
            for (int i = 0; i < skin->bonesCount; ++i)
                if (skin->bones[i] == b) return true;
            for (const spBoneData* a : add)
                if (a == b) return true;
            return false;
        };
        for (int i = 0; i < mesh->bonesCount;) {
            const int n = mesh->bones[i++];
            for (int k = 0; k < n; ++k, ++i)
                for (spBoneData* b = data->bones[mesh->bones[i]]; b && b->skinRequired && !has(b); b = b->parent)
                    add.push_back(b);
        }
        if (add.empty()) return;
        spBoneData** bones = allocArray<spBoneData*>(skin->bonesCount + add.size());
        if (skin->bonesCount) std::memcpy(bones, skin->bones, sizeof(spBoneData*) * skin->bonesCount);
        for (spBoneData* b : add) bones[skin->bonesCount++] = b;
        std::free(skin->bones);
        skin->bones = bones;
    }

    void readEvents(const Value& root) {
        const Value* events = getObject(root, "events");
        if (!events) return;
        data->events = allocArray<spEventData*>(events->MemberCount());
        for (auto& e : events->GetObject()) {
            requireObject(e.value, e.name.GetString());
            spEventData* d = allocArray<spEventData>(1);
            data->events[data->eventsCount++] = d;
            d->name = copyString(e.name.GetString());
            d->intValue = getInt(e.value, "int", 0);
            d->floatValue = getFloat(e.value, "float", 0);
            d->stringValue = copyString(getString(e.value, "string", ""));
            d->audioPath = copyString(getString(e.value, "audio", nullptr));
            d->volume = getFloat(e.value, "volume", 1);
            d->balance = getFloat(e.value, "balance", 0);
        }
    }

    // ---- animations

    struct TimelineOwner {
        spTimeline* t = nullptr;
        ~TimelineOwner() { spTimeline_dispose(t); }
        spTimeline* release() {
            spTimeline* out = t;
            t = nullptr;
            return out;
        }
    };

    static spTimeline* newTimeline(spTimelineType type, int frameCount, int index) {
        spTimeline* t = allocArray<spTimeline>(1);
        t->type = type;
        t->frameCount = frameCount;
        t->frameEntries = frameEntryCount(type);
        t->frames = allocArray<float>(static_cast<size_t>(frameCount) * t->frameEntries);
        int values = curveValueCount(type);
        if (values) t->curves = allocArray<float>(static_cast<size_t>(frameCount) * (1 + 4 * values));
        t->index = index;
        return t;
    }

    // Curve of key i (easing toward key i + 1): "stepped", or 4 numbers (cx1, cy1, cx2, cy2) per value.
    static void readCurve(spTimeline* t, int i, const Value& key) {
        auto it = key.FindMember("curve");
        if (it == key.MemberEnd()) return;
        int values = curveValueCount(t->type);
        float* c = t->curves + i * (1 + 4 * values);
        if (it->value.IsString()) {
            if (!std::strcmp(it->value.GetString(), "stepped")) c[0] = 1;
            return;
        }
        if (!it->value.IsArray()) return;
        const Value& a = it->value;
        if (static_cast<int>(a.Size()) < 4 * values) fail("Too few curve control points");
        c[0] = 2;
        for (int k = 0; k < 4 * values; ++k) c[1 + k] = number(a[k]);
    }

    // Times must be in order and not negative.
    static float keyTime(const Value& key, float previous) {
        requireObject(key, "key");
        float time = getFloat(key, "time", 0);
        if (!(time >= previous) || !(time >= 0)) fail("Keys out of time order");
        return time;
    }

    static float lastTime(const spTimeline* t) { return t->frames[(t->frameCount - 1) * t->frameEntries]; }

    // Bone and constraint values: names are the keys' fields, defaults as given.
    spTimeline* readValues(const Value& keys, spTimelineType type, int index, std::initializer_list<const char*> names,
                           std::initializer_list<float> defaults, float scale) {
        TimelineOwner owner;
        owner.t = newTimeline(type, static_cast<int>(keys.Size()), index);
        spTimeline* t = owner.t;
        float previous = 0;
        for (int i = 0; i < t->frameCount; ++i) {
            const Value& key = keys[i];
            float* f = t->frames + i * t->frameEntries;
            f[0] = previous = keyTime(key, previous);
            int j = 1;
            auto d = defaults.begin();
            for (const char* name : names) {
                f[j] = getFloat(key, name, *d) * scale;
                if (!std::isfinite(f[j])) fail(std::string("Key value out of range: ") + name);
                ++j;
                ++d;
            }
            readCurve(t, i, key);
        }
        return owner.release();
    }

    void readColorKeys(spTimeline* t, const Value& keys) {
        float previous = 0;
        for (int i = 0; i < t->frameCount; ++i) {
            const Value& key = keys[i];
            float* f = t->frames + i * t->frameEntries;
            f[0] = previous = keyTime(key, previous);
            switch (t->type) {
                case SP_TIMELINE_RGBA: {
                    spColor c = parseColor(getString(key, "color", "ffffffff"), true);
                    f[1] = c.r;
                    f[2] = c.g;
                    f[3] = c.b;
                    f[4] = c.a;
                    break;
                }
                case SP_TIMELINE_RGB: {
                    spColor c = parseColor(getString(key, "color", "ffffff"), false);
                    f[1] = c.r;
                    f[2] = c.g;
                    f[3] = c.b;
                    break;
                }
                case SP_TIMELINE_ALPHA:
                    f[1] = getFloat(key, "value", 1);
                    break;
                case SP_TIMELINE_RGBA2: {
                    spColor l = parseColor(getString(key, "light", "ffffffff"), true);
                    spColor d = parseColor(getString(key, "dark", "000000"), false);
                    f[1] = l.r;
                    f[2] = l.g;
                    f[3] = l.b;
                    f[4] = l.a;
                    f[5] = d.r;
                    f[6] = d.g;
                    f[7] = d.b;
                    break;
                }
                case SP_TIMELINE_RGB2: {
                    spColor l = parseColor(getString(key, "light", "ffffff"), false);
                    spColor d = parseColor(getString(key, "dark", "000000"), false);
                    f[1] = l.r;
                    f[2] = l.g;
                    f[3] = l.b;
                    f[4] = d.r;
                    f[5] = d.g;
                    f[6] = d.b;
                    break;
                }
                default:
                    break;
            }
            readCurve(t, i, key);
        }
    }

    static bool nonEmptyArray(const Value& v, const char* what) {
        if (!v.IsArray()) fail(std::string("Expected an array of keys: ") + what);
        return v.Size() > 0;
    }

    void readAnimation(const char* name, const Value& map, std::vector<spTimeline*>& out) {
        const float scale = json->scale;
        if (const Value* bones = getObject(map, "bones")) {
            for (auto& b : bones->GetObject()) {
                int index = boneIndex(b.name.GetString(), "Bone not found: ");
                requireObject(b.value, b.name.GetString());
                for (auto& tl : b.value.GetObject()) {
                    const char* kind = tl.name.GetString();
                    const Value& keys = tl.value;
                    if (!nonEmptyArray(keys, kind)) continue;
                    spTimeline* t = nullptr;
                    if (!std::strcmp(kind, "rotate"))
                        t = readValues(keys, SP_TIMELINE_ROTATE, index, {"value"}, {0}, 1);
                    else if (!std::strcmp(kind, "translate"))
                        t = readValues(keys, SP_TIMELINE_TRANSLATE, index, {"x", "y"}, {0, 0}, scale);
                    else if (!std::strcmp(kind, "translatex"))
                        t = readValues(keys, SP_TIMELINE_TRANSLATEX, index, {"value"}, {0}, scale);
                    else if (!std::strcmp(kind, "translatey"))
                        t = readValues(keys, SP_TIMELINE_TRANSLATEY, index, {"value"}, {0}, scale);
                    else if (!std::strcmp(kind, "scale"))
                        t = readValues(keys, SP_TIMELINE_SCALE, index, {"x", "y"}, {1, 1}, 1);
                    else if (!std::strcmp(kind, "scalex"))
                        t = readValues(keys, SP_TIMELINE_SCALEX, index, {"value"}, {1}, 1);
                    else if (!std::strcmp(kind, "scaley"))
                        t = readValues(keys, SP_TIMELINE_SCALEY, index, {"value"}, {1}, 1);
                    else if (!std::strcmp(kind, "shear"))
                        t = readValues(keys, SP_TIMELINE_SHEAR, index, {"x", "y"}, {0, 0}, 1);
                    else if (!std::strcmp(kind, "shearx"))
                        t = readValues(keys, SP_TIMELINE_SHEARX, index, {"value"}, {0}, 1);
                    else if (!std::strcmp(kind, "sheary"))
                        t = readValues(keys, SP_TIMELINE_SHEARY, index, {"value"}, {0}, 1);
                    else if (!std::strcmp(kind, "inherit")) {
                        t = newTimeline(SP_TIMELINE_INHERIT, static_cast<int>(keys.Size()), index);
                        out.push_back(t);
                        float previous = 0;
                        for (int i = 0; i < t->frameCount; ++i) {
                            t->frames[i * 2] = previous = keyTime(keys[i], previous);
                            t->frames[i * 2 + 1] =
                                static_cast<float>(parseInherit(getString(keys[i], "inherit", "normal")));
                        }
                        continue;
                    } else
                        fail(std::string("Unknown bone timeline: ") + kind);
                    out.push_back(t);
                }
            }
        }
        if (const Value* slots = getObject(map, "slots")) {
            for (auto& s : slots->GetObject()) {
                int index = slotIndex(s.name.GetString(), "Slot not found: ");
                requireObject(s.value, s.name.GetString());
                for (auto& tl : s.value.GetObject()) {
                    const char* kind = tl.name.GetString();
                    const Value& keys = tl.value;
                    if (!nonEmptyArray(keys, kind)) continue;
                    int n = static_cast<int>(keys.Size());
                    if (!std::strcmp(kind, "attachment")) {
                        spTimeline* t = newTimeline(SP_TIMELINE_ATTACHMENT, n, index);
                        out.push_back(t);
                        t->attachmentNames = allocArray<char*>(n);
                        float previous = 0;
                        for (int i = 0; i < n; ++i) {
                            t->frames[i] = previous = keyTime(keys[i], previous);
                            t->attachmentNames[i] = copyString(getString(keys[i], "name", nullptr));
                        }
                        continue;
                    }
                    spTimelineType type;
                    if (!std::strcmp(kind, "rgba"))
                        type = SP_TIMELINE_RGBA;
                    else if (!std::strcmp(kind, "rgb"))
                        type = SP_TIMELINE_RGB;
                    else if (!std::strcmp(kind, "alpha"))
                        type = SP_TIMELINE_ALPHA;
                    else if (!std::strcmp(kind, "rgba2"))
                        type = SP_TIMELINE_RGBA2;
                    else if (!std::strcmp(kind, "rgb2"))
                        type = SP_TIMELINE_RGB2;
                    else if (!std::strcmp(kind, "sequence"))
                        continue;  // sequence keys belong to an attachment: read under "attachments"
                    else
                        fail(std::string("Unknown slot timeline: ") + kind);
                    spTimeline* t = newTimeline(type, n, index);
                    out.push_back(t);
                    readColorKeys(t, keys);
                }
            }
        }
        if (const Value* ik = getObject(map, "ik")) {
            for (auto& c : ik->GetObject()) {
                spIkConstraintData* d = spSkeletonData_findIkConstraint(data, c.name.GetString());
                if (!d) fail(std::string("IK constraint not found: ") + c.name.GetString());
                if (!nonEmptyArray(c.value, c.name.GetString())) continue;
                int index = 0;
                while (data->ikConstraints[index] != d) ++index;
                const Value& keys = c.value;
                spTimeline* t = newTimeline(SP_TIMELINE_IKCONSTRAINT, static_cast<int>(keys.Size()), index);
                out.push_back(t);
                float previous = 0;
                for (int i = 0; i < t->frameCount; ++i) {
                    const Value& key = keys[i];
                    float* f = t->frames + i * 6;
                    f[0] = previous = keyTime(key, previous);
                    f[1] = getFloat(key, "mix", 1);
                    f[2] = getFloat(key, "softness", 0) * scale;
                    f[3] = getBool(key, "bendPositive", true) ? 1.f : -1.f;
                    f[4] = getBool(key, "compress", false);
                    f[5] = getBool(key, "stretch", false);
                    readCurve(t, i, key);
                }
            }
        }
        if (const Value* tc = getObject(map, "transform")) {
            for (auto& c : tc->GetObject()) {
                spTransformConstraintData* d = spSkeletonData_findTransformConstraint(data, c.name.GetString());
                if (!d) fail(std::string("Transform constraint not found: ") + c.name.GetString());
                if (!nonEmptyArray(c.value, c.name.GetString())) continue;
                int index = 0;
                while (data->transformConstraints[index] != d) ++index;
                const Value& keys = c.value;
                spTimeline* t = newTimeline(SP_TIMELINE_TRANSFORMCONSTRAINT, static_cast<int>(keys.Size()), index);
                out.push_back(t);
                float previous = 0;
                for (int i = 0; i < t->frameCount; ++i) {
                    const Value& key = keys[i];
                    float* f = t->frames + i * 7;
                    f[0] = previous = keyTime(key, previous);
                    f[1] = getFloat(key, "mixRotate", 1);
                    f[2] = getFloat(key, "mixX", 1);
                    f[3] = getFloat(key, "mixY", f[2]);
                    f[4] = getFloat(key, "mixScaleX", 1);
                    f[5] = getFloat(key, "mixScaleY", f[4]);
                    f[6] = getFloat(key, "mixShearY", 1);
                    readCurve(t, i, key);
                }
            }
        }
        if (const Value* pc = getObject(map, "path")) {
            for (auto& c : pc->GetObject()) {
                spPathConstraintData* d = spSkeletonData_findPathConstraint(data, c.name.GetString());
                if (!d) fail(std::string("Path constraint not found: ") + c.name.GetString());
                requireObject(c.value, c.name.GetString());
                int index = 0;
                while (data->pathConstraints[index] != d) ++index;
                for (auto& tl : c.value.GetObject()) {
                    const char* kind = tl.name.GetString();
                    if (!nonEmptyArray(tl.value, kind)) continue;
                    spTimeline* t;
                    if (!std::strcmp(kind, "position"))
                        t = readValues(tl.value, SP_TIMELINE_PATHCONSTRAINTPOSITION, index, {"value"}, {d->position},
                                       positionScale(d));
                    else if (!std::strcmp(kind, "spacing"))
                        t = readValues(tl.value, SP_TIMELINE_PATHCONSTRAINTSPACING, index, {"value"}, {d->spacing},
                                       spacingScale(d));
                    else if (!std::strcmp(kind, "mix")) {
                        t = readValues(tl.value, SP_TIMELINE_PATHCONSTRAINTMIX, index, {"mixRotate", "mixX", "mixY"},
                                       {1, 1, 1}, 1);
                        for (int i = 0; i < t->frameCount; ++i)  // mixY follows mixX unless keyed
                            if (!tl.value[i].HasMember("mixY")) t->frames[i * 4 + 3] = t->frames[i * 4 + 2];
                    } else
                        fail(std::string("Unknown path constraint timeline: ") + kind);
                    out.push_back(t);
                }
            }
        }
        if (const Value* pc = getObject(map, "physics")) {
            for (auto& c : pc->GetObject()) {
                int index = -1;  // "": every constraint marked global for the value keyed
                if (c.name.GetStringLength()) {
                    spPhysicsConstraintData* d = spSkeletonData_findPhysicsConstraint(data, c.name.GetString());
                    if (!d) fail(std::string("Physics constraint not found: ") + c.name.GetString());
                    index = 0;
                    while (data->physicsConstraints[index] != d) ++index;
                }
                requireObject(c.value, c.name.GetString());
                for (auto& tl : c.value.GetObject()) {
                    const char* kind = tl.name.GetString();
                    if (!nonEmptyArray(tl.value, kind)) continue;
                    if (!std::strcmp(kind, "reset")) {
                        spTimeline* t = newTimeline(SP_TIMELINE_PHYSICSCONSTRAINT_RESET, static_cast<int>(tl.value.Size()), index);
                        out.push_back(t);
                        float previous = 0;
                        for (int i = 0; i < t->frameCount; ++i) t->frames[i] = previous = keyTime(tl.value[i], previous);
                        continue;
                    }
                    static const struct {
                        const char* name;
                        spTimelineType type;
                        float def;
                    } kinds[] = {{"inertia", SP_TIMELINE_PHYSICSCONSTRAINT_INERTIA, 0},
                                 {"strength", SP_TIMELINE_PHYSICSCONSTRAINT_STRENGTH, 0},
                                 {"damping", SP_TIMELINE_PHYSICSCONSTRAINT_DAMPING, 0},
                                 {"mass", SP_TIMELINE_PHYSICSCONSTRAINT_MASS, 1},
                                 {"wind", SP_TIMELINE_PHYSICSCONSTRAINT_WIND, 0},
                                 {"gravity", SP_TIMELINE_PHYSICSCONSTRAINT_GRAVITY, 0},
                                 {"mix", SP_TIMELINE_PHYSICSCONSTRAINT_MIX, 1}};
                    const auto* k = std::find_if(std::begin(kinds), std::end(kinds),
                                                 [&](const auto& e) { return !std::strcmp(e.name, kind); });
                    if (k == std::end(kinds)) fail(std::string("Unknown physics constraint timeline: ") + kind);
                    out.push_back(readValues(tl.value, k->type, index, {"value"}, {k->def}, 1));
                }
            }
        }
        // Deform keys: "attachments" {skin: {slot: {attachment: {deform: [...]}}}}, or the older "deform" form.
        auto readDeforms = [&](const Value& skins, bool nested) {
            for (auto& s : skins.GetObject()) {
                spSkin* skin = spSkeletonData_findSkin(data, s.name.GetString());
                if (!skin) fail(std::string("Skin not found: ") + s.name.GetString());
                requireObject(s.value, s.name.GetString());
                for (auto& sl : s.value.GetObject()) {
                    int slot = slotIndex(sl.name.GetString(), "Slot not found: ");
                    requireObject(sl.value, sl.name.GetString());
                    for (auto& a : sl.value.GetObject()) {
                        const Value* keys = &a.value;
                        if (nested) {
                            requireObject(a.value, a.name.GetString());
                            if (const Value* seq = getArray(a.value, "sequence"))
                                if (nonEmptyArray(*seq, a.name.GetString()))
                                    readSequenceKeys(skin, slot, a.name.GetString(), *seq, out);
                            keys = getArray(a.value, "deform");
                            if (!keys) continue;
                        }
                        if (!nonEmptyArray(*keys, a.name.GetString())) continue;
                        readDeform(skin, slot, a.name.GetString(), *keys, out);
                    }
                }
            }
        };
        if (const Value* atts = getObject(map, "attachments")) readDeforms(*atts, true);
        if (const Value* deform = getObject(map, "deform")) readDeforms(*deform, false);
        if (const Value* order = getArray(map, "drawOrder")) {
            if (order->Size() > 0) readDrawOrder(*order, out);
        }
        if (const Value* events = getArray(map, "events")) {
            if (events->Size() > 0) {
                int n = static_cast<int>(events->Size());
                spTimeline* t = newTimeline(SP_TIMELINE_EVENT, n, 0);
                out.push_back(t);
                t->events = allocArray<spEvent*>(n);
                float previous = 0;
                for (int i = 0; i < n; ++i) {
                    const Value& key = (*events)[i];
                    t->frames[i] = previous = keyTime(key, previous);
                    const char* eventName = getString(key, "name", nullptr);
                    spEventData* d = spSkeletonData_findEvent(data, eventName);
                    if (!d) fail(std::string("Event not found: ") + (eventName ? eventName : ""));
                    spEvent* e = allocArray<spEvent>(1);
                    t->events[i] = e;
                    e->data = d;
                    e->time = t->frames[i];
                    e->intValue = getInt(key, "int", d->intValue);
                    e->floatValue = getFloat(key, "float", d->floatValue);
                    e->stringValue = copyString(getString(key, "string", d->stringValue));
                    e->volume = getFloat(key, "volume", d->volume);
                    e->balance = getFloat(key, "balance", d->balance);
                }
            }
        }
        (void)name;
    }

    // Sequence keys: per key a mode, the frame index it starts from and the seconds each frame shows.
    void readSequenceKeys(spSkin* skin, int slot, const char* attachmentName, const Value& keys,
                          std::vector<spTimeline*>& out) {
        spAttachment* att = spSkin_getAttachment(skin, slot, attachmentName);
        if (!att) fail(std::string("Sequence attachment not found: ") + attachmentName);
        const spSequence* seq = att->type == SP_ATTACHMENT_REGION ? reinterpret_cast<spRegionAttachment*>(att)->sequence
                                : att->type == SP_ATTACHMENT_MESH || att->type == SP_ATTACHMENT_LINKED_MESH
                                    ? reinterpret_cast<spMeshAttachment*>(att)->sequence
                                    : nullptr;
        if (!seq) fail(std::string("Sequence keys on an attachment without a sequence: ") + attachmentName);
        static const char* const kModes[] = {"hold",        "once",        "loop",           "pingpong",
                                             "onceReverse", "loopReverse", "pingpongReverse"};
        const int n = static_cast<int>(keys.Size());
        spTimeline* t = newTimeline(SP_TIMELINE_SEQUENCE, n, slot);
        out.push_back(t);
        t->attachment = att;
        float previous = 0;
        for (int i = 0; i < n; ++i) {
            const Value& key = keys[i];
            float* f = t->frames + i * 4;
            f[0] = previous = keyTime(key, previous);
            const char* mode = getString(key, "mode", "hold");
            int m = 0;
            while (m < 7 && std::strcmp(mode, kModes[m]) != 0) ++m;
            if (m == 7) fail(std::string("Unknown sequence mode: ") + mode);
            const int index = getInt(key, "index", 0);
            if (index < 0 || index >= seq->regionsCount)
                fail(std::string("Sequence index out of range in attachment: ") + attachmentName);
            const float delay = getFloat(key, "delay", 0);
            if (!(delay >= 0) || !std::isfinite(delay))
                fail(std::string("Bad sequence delay in attachment: ") + attachmentName);
            f[1] = static_cast<float>(m);
            f[2] = static_cast<float>(index);
            f[3] = delay;
        }
    }

    void readDeform(spSkin* skin, int slot, const char* attachmentName, const Value& keys,
                    std::vector<spTimeline*>& out) {
        spAttachment* att = spSkin_getAttachment(skin, slot, attachmentName);
        if (!att) fail(std::string("Deform attachment not found: ") + attachmentName);
        if (att->type != SP_ATTACHMENT_MESH && att->type != SP_ATTACHMENT_BOUNDING_BOX &&
            att->type != SP_ATTACHMENT_PATH && att->type != SP_ATTACHMENT_CLIPPING)
            fail(std::string("Deform keys on an attachment without vertices: ") + attachmentName);
        auto* va = reinterpret_cast<spVertexAttachment*>(att);
        const bool weighted = va->bones != nullptr;
        const int length = weighted ? va->verticesCount / 3 * 2 : va->verticesCount;
        int n = static_cast<int>(keys.Size());
        spTimeline* t = newTimeline(SP_TIMELINE_DEFORM, n, slot);
        out.push_back(t);
        t->attachment = att;
        t->deformVertices = allocArray<float*>(n);
        float previous = 0;
        for (int i = 0; i < n; ++i) {
            const Value& key = keys[i];
            t->frames[i] = previous = keyTime(key, previous);
            float* v = allocArray<float>(length);
            t->deformVertices[i] = v;
            if (const Value* verts = getArray(key, "vertices")) {
                int offset = getInt(key, "offset", 0);
                int count = static_cast<int>(verts->Size());
                if (offset < 0 || count > length || offset > length - count)
                    fail(std::string("Deform vertices out of range for attachment: ") + attachmentName);
                for (int k = 0; k < count; ++k) v[offset + k] = number((*verts)[k]) * json->scale;
            }
            readCurve(t, i, key);
        }
    }

    void readDrawOrder(const Value& keys, std::vector<spTimeline*>& out) {
        int n = static_cast<int>(keys.Size());
        spTimeline* t = newTimeline(SP_TIMELINE_DRAWORDER, n, 0);
        out.push_back(t);
        t->drawOrders = allocArray<int*>(n);
        const int slots = data->slotsCount;
        float previous = 0;
        for (int i = 0; i < n; ++i) {
            const Value& key = keys[i];
            t->frames[i] = previous = keyTime(key, previous);
            const Value* offsets = getArray(key, "offsets");
            if (!offsets) continue;  // null: setup order
            std::vector<int> order(slots, -1), unchanged;
            int original = 0;
            for (const Value& o : offsets->GetArray()) {
                requireObject(o, "offset");
                int slot = slotIndex(getString(o, "slot", nullptr), "Draw order slot not found: ");
                if (slot < original) fail("Draw order offsets out of slot order");
                while (original != slot) unchanged.push_back(original++);
                int to = original + getInt(o, "offset", 0);
                if (to < 0 || to >= slots || order[to] != -1) fail("Draw order offset out of range");
                order[to] = original++;
            }
            while (original < slots) unchanged.push_back(original++);
            for (int k = slots - 1; k >= 0; --k)
                if (order[k] == -1) {
                    order[k] = unchanged.back();
                    unchanged.pop_back();
                }
            t->drawOrders[i] = allocArray<int>(slots);
            std::memcpy(t->drawOrders[i], order.data(), sizeof(int) * slots);
        }
    }

    void readAnimations(const Value& root) {
        const Value* anims = getObject(root, "animations");
        if (!anims) return;
        data->animations = allocArray<spAnimation*>(anims->MemberCount());
        for (auto& a : anims->GetObject()) {
            requireObject(a.value, a.name.GetString());
            std::vector<spTimeline*> timelines;
            try {
                readAnimation(a.name.GetString(), a.value, timelines);
            } catch (...) {
                for (spTimeline* t : timelines) spTimeline_dispose(t);
                throw;
            }
            spAnimation* anim = allocArray<spAnimation>(1);
            anim->name = copyString(a.name.GetString());
            anim->timelinesCount = static_cast<int>(timelines.size());
            anim->timelines = toArray(timelines);
            for (spTimeline* t : timelines)
                if (t->frameCount > 0) anim->duration = std::max(anim->duration, lastTime(t));
            data->animations[data->animationsCount++] = anim;
        }
    }

    void read(const char* text) {
        rapidjson::Document doc;
        std::string why;
        if (!parseJsonBounded(doc, text, &why)) fail("Invalid skeleton JSON: " + why);
        if (!doc.IsObject()) fail("Invalid skeleton JSON: not an object");
        if (const Value* skeleton = getObject(doc, "skeleton")) {
            const char* version = getString(*skeleton, "spine", nullptr);
            if (version && version[0] != '4')
                fail(std::string("Unsupported skeleton version: ") + version + " (4.x is needed)");
            data->version = copyString(version);
            data->hash = copyString(getString(*skeleton, "hash", nullptr));
            data->x = getFloat(*skeleton, "x", 0);
            data->y = getFloat(*skeleton, "y", 0);
            data->width = getFloat(*skeleton, "width", 0);
            data->height = getFloat(*skeleton, "height", 0);
            data->fps = getFloat(*skeleton, "fps", 30);
            data->imagesPath = copyString(getString(*skeleton, "images", nullptr));
            data->audioPath = copyString(getString(*skeleton, "audio", nullptr));
            data->referenceScale = getFloat(*skeleton, "referenceScale", 100) * json->scale;
            if (!(data->referenceScale > 0 && data->referenceScale < 1e6f)) fail("Reference scale out of range");
        }
        if (!data->referenceScale) data->referenceScale = 100 * json->scale;
        readBones(doc);
        if (data->bonesCount == 0) fail("Skeleton without bones");
        if (data->bones[0]->parent) fail("The first bone must be the root");
        readSlots(doc);
        readIk(doc);
        readTransform(doc);
        readPath(doc);
        readPhysics(doc);
        readSkins(doc);
        linkMeshes();
        readEvents(doc);
        readAnimations(doc);
    }
};

void setError(spSkeletonJson* self, const std::string& text) {
    std::free(self->error);
    self->error = copyString(text.c_str());
}

}  // namespace

extern "C" {

spSkeletonJson* spSkeletonJson_createWithLoader(spAttachmentLoader* attachmentLoader) {
    if (!attachmentLoader) return nullptr;
    spSkeletonJson* json = allocArray<spSkeletonJson>(1);
    json->scale = 1;
    json->attachmentLoader = attachmentLoader;
    return json;
}

spSkeletonJson* spSkeletonJson_create(spAtlas* atlas) {
    spSkeletonJson* json = spSkeletonJson_createWithLoader(&spAtlasAttachmentLoader_create(atlas)->super);
    json->ownsLoader = 1;
    return json;
}

void spSkeletonJson_dispose(spSkeletonJson* self) {
    if (!self) return;
    if (self->ownsLoader) spAttachmentLoader_dispose(self->attachmentLoader);
    std::free(self->error);
    std::free(self);
}

spSkeletonData* spSkeletonJson_readSkeletonData(spSkeletonJson* self, const char* json) {
    if (!self) return nullptr;
    std::free(self->error);
    self->error = nullptr;
    if (!json) {
        setError(self, "Invalid skeleton JSON: no text");
        return nullptr;
    }
    // A loader error left from an earlier read must not fail this one.
    std::free(self->attachmentLoader->error1);
    std::free(self->attachmentLoader->error2);
    self->attachmentLoader->error1 = self->attachmentLoader->error2 = nullptr;
    Reader reader{self, allocArray<spSkeletonData>(1), {}, {}, 0};
    try {
        reader.read(json);
    } catch (const std::exception& e) {
        setError(self, e.what());
        for (auto& link : reader.linkedMeshes) spAttachment_dispose(&link.mesh->super.super);
        for (spAttachment* a : reader.unowned) {
            bool linked = false;
            for (auto& link : reader.linkedMeshes) linked = linked || &link.mesh->super.super == a;
            if (!linked) spAttachment_dispose(a);
        }
        spSkeletonData_dispose(reader.data);
        return nullptr;
    }
    return reader.data;
}

spSkeletonData* spSkeletonJson_readSkeletonDataFile(spSkeletonJson* self, const char* path) {
    if (!self) return nullptr;
    int length = 0;
    char* text = emptyName(path) ? nullptr : _spUtil_readFile(path, &length);
    if (!text || length < 0) {
        std::free(text);
        setError(self, std::string("Unable to read skeleton file: ") + (path ? path : ""));
        return nullptr;
    }
    std::string copy(text, static_cast<size_t>(length));  // the buffer need not end with a zero
    std::free(text);
    return spSkeletonJson_readSkeletonData(self, copy.c_str());
}

}  // extern "C"
