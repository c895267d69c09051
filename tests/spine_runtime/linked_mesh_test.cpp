// Linked meshes whose parent lives in another skin: the geometry, weights and deform keys are the parent's, the
// region is the link's own, whichever single skin is set.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "modules/spine/skeleton_writer/rigs.h"
#include "modules/spine/skeleton_writer/skeleton_writer.h"
#include "tests/spine_runtime/runtime_hooks.h"

namespace {

using Text = std::string;
using V = std::vector<double>;

// Scans the catalogue from spine::writer::Rigs() for the rig named "linked" and returns a copy of
// it. When no rig matches, it returns a default Rig, which the test rejects by checking that its
// json is non-empty.
spine::writer::Rig LinkedRig() {
    for (auto& rig : spine::writer::Rigs())
        if (rig.name == "linked") return rig;
    return {};
}

// A skeleton of the rig wearing one skin, posed at `time` of "wave" (no animation when time < 0).
struct SkinPosed {
    // Owned by this object: it is created in the constructor and disposed in the destructor, so
    // pointers taken through Slot or Mesh must not outlive the SkinPosed.
    spSkeleton* sk;
    SkinPosed(spSkeletonData* data, const char* skin, float time) : sk(spSkeleton_create(data)) {
        // The skin is set before the slots go to the setup pose, so each slot takes its setup
        // attachment from this one skin alone.
        spSkeleton_setSkinByName(sk, skin);
        spSkeleton_setSlotsToSetupPose(sk);
        // A negative time keeps the setup pose. Otherwise the keys are applied outright: last time
        // -1, no loop, no events, alpha 1 and setup blend.
        if (time >= 0)
            spAnimation_apply(spSkeletonData_findAnimation(data, "wave"), sk, -1, time, 0, nullptr, nullptr, 1,
                              SP_MIX_BLEND_SETUP, SP_MIX_DIRECTION_IN);
        // This runs last so that World() reads bone transforms reflecting both the setup pose and
        // any applied keys.
        spSkeleton_updateWorldTransform(sk, SP_PHYSICS_UPDATE);
    }
    ~SkinPosed() { spSkeleton_dispose(sk); }
    // The slot data's index is the slot's position in sk->slots, which is how the name lookup
    // becomes a live slot.
    spSlot* Slot(const char* name) const { return sk->slots[spSkeletonData_findSlot(sk->data, name)->index]; }
    spMeshAttachment* Mesh(const char* slot) const {
        spAttachment* a = Slot(slot)->attachment;
        // Returns null for an empty slot or for any attachment that is not a mesh. Links load as
        // SP_ATTACHMENT_MESH, as the last test asserts.
        return a && a->type == SP_ATTACHMENT_MESH ? reinterpret_cast<spMeshAttachment*>(a) : nullptr;
    }
    std::vector<float> World(const char* slot) const {
        spMeshAttachment* m = Mesh(slot);
        // Two floats per vertex. When there is no mesh the vector is empty, which MaxDistance
        // reports as INFINITY.
        std::vector<float> out(m ? m->super.worldVerticesLength : 0);
        // Computes every world vertex from the start, writing at offset 0 with stride 2.
        if (m) spVertexAttachment_computeWorldVertices(&m->super, Slot(slot), 0, int(out.size()), out.data(), 0, 2);
        return out;
    }
};

// Returns the largest per-coordinate absolute difference, not a Euclidean distance: {0, 0} against
// {3, 4} gives 4. Vectors of different sizes, or empty ones, give INFINITY.
float MaxDistance(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size() || a.empty()) return INFINITY;
    float worst = 0;
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

// For each case, one skeleton wears only the link's skin and another only the owner's skin, both
// posed at the same time. The link must be a separate attachment whose parentMesh is the owner's
// mesh, with the same triangles and world vertices, and uvs from its own region.
TEST(SpineLinkedMesh, ALinkAcrossSkinsDrawsItsParentsGeometryWithEachSkinAlone) {
    const auto rig = LinkedRig();
    ASSERT_FALSE(rig.json.empty());
    kelo_test::TempDir dir;
    spine_test::Loaded l;
    spine_test::Load(l, dir, rig.json, rig.atlas);
    ASSERT_NE(l.data, nullptr) << l.error;
    struct Case {
        const char* slot;
        const char* linkSkin;   // wears the linked mesh
        const char* ownerSkin;  // wears its parent
    };
    // green's arm is weighted to a bone that only green requires; red's body has deform keys green's link inherits.
    const Case cases[] = {{"arm", "red", "green"}, {"body", "green", "red"}};
    for (const Case& c : cases) {
        // -1 is the setup pose without animation; the other values sample "wave" at its start,
        // middle-ish and end.
        for (float t : {-1.f, 0.f, 0.4f, 1.f}) {
            SkinPosed link(l.data, c.linkSkin, t), owner(l.data, c.ownerSkin, t);
            spMeshAttachment* mesh = link.Mesh(c.slot);
            spMeshAttachment* parent = owner.Mesh(c.slot);
            ASSERT_NE(mesh, nullptr) << c.slot;
            ASSERT_NE(parent, nullptr) << c.slot;
            // Two separate attachments rule out the link's skin simply returning the parent
            // itself.
            ASSERT_NE(mesh, parent);
            EXPECT_EQ(mesh->parentMesh, parent) << c.slot;
            ASSERT_EQ(mesh->trianglesCount, parent->trianglesCount);
            EXPECT_LE(MaxDistance(link.World(c.slot), owner.World(c.slot)), 1e-3f)
                << c.slot << " worn by " << c.linkSkin << " at " << t;
            // Its own region: the same corners of another 32 x 32 cell of the page.
            const int n = mesh->super.worldVerticesLength;
            ASSERT_EQ(n, parent->super.worldVerticesLength);
            // Even indices are u and odd indices are v. Every u must differ while every v matches,
            // i.e. the link's cell sits beside the parent's on the same row.
            for (int i = 0; i < n; i += 2) {
                EXPECT_NE(mesh->uvs[i], parent->uvs[i]) << c.slot << " uv " << i;
                EXPECT_FLOAT_EQ(mesh->uvs[i + 1], parent->uvs[i + 1]) << c.slot << " uv " << i;
            }
        }
    }
    // Both skins' links follow the keys: the arm turns and the inherited deform moves green's body.
    SkinPosed start(l.data, "green", 0), end(l.data, "green", 1);
    // A change of more than one world unit in some coordinate between time 0 and time 1 shows that
    // green's body link picks up the deform keys held by red's parent mesh.
    EXPECT_GT(MaxDistance(start.World("body"), end.World("body")), 1);
    SkinPosed redStart(l.data, "red", 0), redEnd(l.data, "red", 1);
    EXPECT_GT(MaxDistance(redStart.World("arm"), redEnd.World("arm")), 1);
}

// Skin "a" holds the mesh, skin "b" a link with timelines turned off, and skin "c" a link with
// timelines left at the default. Only the parent in "a" is keyed.
TEST(SpineLinkedMesh, ALinkThatDoesNotInheritTimelinesIgnoresItsParentsDeformKeys) {
    spine::writer::SkeletonWriter w;
    w.bone("root");
    w.slot("s", "root", {{"attachment", Text("m")}});
    w.attachment("a", "s", "m",
                 {{"type", Text("mesh")},
                  {"path", Text("a")},
                  {"uvs", V{0, 1, 1, 1, 1, 0}},
                  {"triangles", V{0, 1, 2}},
                  {"vertices", V{0, 0, 10, 0, 10, 10}}});
    w.attachment("b", "s", "m",
                 {{"type", Text("linkedmesh")},
                  {"skin", Text("a")},
                  {"parent", Text("m")},
                  {"path", Text("b")},
                  {"timelines", false}});
    w.attachment("c", "s", "m",
                 {{"type", Text("linkedmesh")}, {"skin", Text("a")}, {"parent", Text("m")}, {"path", Text("b")}});
    // The key is set on the parent's skin and moves the first vertex's x from 0 to 5, as the
    // expectations below read.
    w.deformKey("bend", "a", "s", "m", {{"time", 0.0}, {"vertices", V{5, 5}}});
    kelo_test::TempDir dir;
    spine_test::Loaded l;
    spine_test::Load(l, dir, w.text(), spine_test::AtlasWith({"a", "b"}));
    ASSERT_NE(l.data, nullptr) << l.error;
    // Builds a fresh skeleton wearing only `skin`, applies "bend" at time 0, and returns the world
    // x of the first vertex of the only slot. The skeleton is disposed before returning.
    auto firstX = [&](const char* skin) {
        spSkeleton* sk = spSkeleton_create(l.data);
        spSkeleton_setSkinByName(sk, skin);
        spSkeleton_setSlotsToSetupPose(sk);
        spAnimation_apply(spSkeletonData_findAnimation(l.data, "bend"), sk, -1, 0, 0, nullptr, nullptr, 1,
                          SP_MIX_BLEND_SETUP, SP_MIX_DIRECTION_IN);
        spSkeleton_updateWorldTransform(sk, SP_PHYSICS_UPDATE);
        float v[6] = {};
        spSlot* slot = sk->slots[0];
        if (slot->attachment)
            spVertexAttachment_computeWorldVertices(reinterpret_cast<spVertexAttachment*>(slot->attachment), slot, 0, 6,
                                                    v, 0, 2);
        spSkeleton_dispose(sk);
        return v[0];
    };
    // "a" follows its own key (5). "b" ignores the parent's key and stays at setup (0). "c"
    // inherits the key through its link (5).
    EXPECT_FLOAT_EQ(firstX("a"), 5);
    EXPECT_FLOAT_EQ(firstX("b"), 0);
    EXPECT_FLOAT_EQ(firstX("c"), 5);
}

// The skins are written in the order c, b, a, so each link names a parent that has not been read
// yet. The chain c to b to a must still resolve to a's mesh, and "b" must be found under its key
// "sleeve" although it is named "other".
TEST(SpineLinkedMesh, LinksToLinksAndLinksNamedApartFromTheirKeyResolve) {
    // "c" links to "b"'s link (which links to "a"'s mesh) in a skin read before both; "b" keeps its link under its
    // key "sleeve" although its name is "other".
    spine::writer::SkeletonWriter w;
    w.bone("root");
    w.slot("s", "root", {{"attachment", Text("sleeve")}});
    w.attachment("c", "s", "sleeve",
                 {{"type", Text("linkedmesh")}, {"skin", Text("b")}, {"parent", Text("sleeve")}, {"path", Text("a")}});
    w.attachment("b", "s", "sleeve",
                 {{"type", Text("linkedmesh")},
                  {"name", Text("other")},
                  {"skin", Text("a")},
                  {"parent", Text("sleeve")},
                  {"path", Text("b")}});
    w.attachment("a", "s", "sleeve",
                 {{"type", Text("mesh")},
                  {"path", Text("a")},
                  {"uvs", V{0, 1, 1, 1, 1, 0}},
                  {"triangles", V{0, 1, 2}},
                  {"vertices", V{0, 0, 10, 0, 10, 10}}});
    w.deformKey("bend", "b", "s", "sleeve", {{"time", 0.0}, {"vertices", V{5, 5}}});
    kelo_test::TempDir dir;
    spine_test::Loaded l;
    spine_test::Load(l, dir, w.text(), spine_test::AtlasWith({"a", "b"}));
    ASSERT_NE(l.data, nullptr) << l.error;
    spMeshAttachment* owner = nullptr;
    // Skin "a" comes first, so the owner is the real mesh with a null parentMesh. Both "b" and "c"
    // must point straight at it, meaning the link to a link resolves to the root mesh rather than
    // to b's attachment.
    for (const char* skin : {"a", "b", "c"}) {
        spAttachment* a = spSkin_getAttachment(spSkeletonData_findSkin(l.data, skin), 0, "sleeve");
        ASSERT_NE(a, nullptr) << skin;
        ASSERT_EQ(a->type, SP_ATTACHMENT_MESH) << skin;
        auto* m = reinterpret_cast<spMeshAttachment*>(a);
        if (!owner) owner = m;
        EXPECT_EQ(m->parentMesh, m == owner ? nullptr : owner) << skin;
        EXPECT_EQ(m->trianglesCount, 3) << skin;
        // At -1 nothing is applied, so b's deform key plays no part here.
        SkinPosed posed(l.data, skin, -1);
        // The root sits unrotated at the origin, so the world vertices equal the parent's local
        // vertices for every skin.
        EXPECT_LE(MaxDistance(posed.World("s"), {0, 0, 10, 0, 10, 10}), 1e-4f) << skin;
    }
}

}  // namespace
