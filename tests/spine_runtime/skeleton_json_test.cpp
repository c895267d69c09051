#include <gtest/gtest.h>

#include <set>

#include "modules/spine/skeleton_writer/skeleton_writer.h"
#include "tests/spine_runtime/runtime_hooks.h"

namespace {

using spine::writer::Fields;
using spine::writer::SkeletonWriter;
using V = std::vector<double>;
using S = std::vector<std::string>;

// One skeleton with every attachment kind and every timeline kind.
std::string EverythingSkeleton() {
    SkeletonWriter w;
    w.bone("root")
        .bone("arm", "root", {{"length", 10.0}, {"x", 5.0}, {"rotation", 90.0}, {"inherit", std::string("noScale")}})
        .bone("hand", "arm", {{"x", 10.0}})
        .bone("target", "root", {{"x", 20.0}, {"y", 5.0}})
        .bone("cape", "root", {{"skin", true}});
    w.slot("body", "root",
           {{"attachment", std::string("body")},
            {"color", std::string("ff000080")},
            {"dark", std::string("00ff00")},
            {"blend", std::string("additive")}})
        .slot("mesh", "arm", {{"attachment", std::string("mesh")}})
        .slot("clip", "root", {{"attachment", std::string("clip")}})
        .slot("point", "hand", {{"attachment", std::string("tip")}})
        .slot("box", "root", {{"attachment", std::string("box")}})
        .slot("path", "root", {{"attachment", std::string("path")}});
    w.ik("reach",
         {{"bones", S{"arm", "hand"}}, {"target", std::string("target")}, {"bendPositive", false}, {"mix", 0.5}});
    w.transform("follow", {{"bones", S{"hand"}},
                           {"target", std::string("target")},
                           {"rotation", 10.0},
                           {"mixRotate", 0.5},
                           {"mixX", 0.25}});
    w.attachment("default", "body", "body",
                 {{"x", 1.0},
                  {"y", 2.0},
                  {"width", 32.0},
                  {"height", 16.0},
                  {"rotation", 45.0},
                  {"color", std::string("ffffff80")}});
    w.attachment("default", "mesh", "mesh",
                 {{"type", std::string("mesh")},
                  {"uvs", V{0, 0, 1, 0, 1, 1, 0, 1}},
                  {"triangles", V{0, 1, 2, 2, 3, 0}},
                  {"vertices", V{0, 0, 10, 0, 10, 10, 0, 10}},
                  {"hull", 4.0}});
    w.attachment("default", "mesh", "weighted",
                 {{"type", std::string("mesh")},
                  {"path", std::string("mesh")},
                  {"uvs", V{0, 0, 1, 0, 1, 1}},
                  {"triangles", V{0, 1, 2}},
                  {"vertices", V{1, 0, 1, 2, 1, 2, 0, 3, 4, 0.5, 2, 5, 6, 0.5, 1, 2, 7, 8, 1}}});
    w.attachment("default", "mesh", "linked",
                 {{"type", std::string("linkedmesh")}, {"parent", std::string("mesh")}, {"path", std::string("body")}});
    w.attachment("default", "clip", "clip",
                 {{"type", std::string("clipping")},
                  {"end", std::string("point")},
                  {"vertexCount", 3.0},
                  {"vertices", V{0, 0, 10, 0, 0, 10}}});
    w.attachment("default", "point", "tip",
                 {{"type", std::string("point")}, {"x", 3.0}, {"y", 4.0}, {"rotation", 30.0}});
    w.attachment("default", "box", "box",
                 {{"type", std::string("boundingbox")}, {"vertexCount", 4.0}, {"vertices", V{0, 0, 1, 0, 1, 1, 0, 1}}});
    w.attachment("default", "path", "path",
                 {{"type", std::string("path")},
                  {"vertexCount", 6.0},
                  {"vertices", V{0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}},
                  {"lengths", V{10, 20}},
                  {"closed", true}});
    w.skinBones("extra", {"cape"});
    w.attachment("extra", "body", "body", {{"width", 8.0}, {"height", 8.0}});
    w.event("hit", {{"int", 3.0}, {"float", 1.5}, {"string", std::string("boom")}});
    const std::string a = "all";
    w.boneKey(a, "arm", "rotate", {{"value", 10.0}, {"curve", V{0.3, 10, 0.6, 20}}})
        .boneKey(a, "arm", "rotate", {{"time", 1.0}, {"value", 30.0}})
        .boneKey(a, "arm", "translate", {{"time", 0.5}, {"x", 1.0}, {"y", 2.0}});
    for (const char* t : {"translatex", "translatey", "scalex", "scaley", "shearx", "sheary"})
        w.boneKey(a, "arm", t, {{"value", 1.0}, {"curve", std::string("stepped")}});
    w.boneKey(a, "arm", "scale", {{"x", 2.0}}).boneKey(a, "arm", "shear", {{"y", 5.0}});
    w.boneKey(a, "arm", "inherit", {{"inherit", std::string("onlyTranslation")}});
    w.slotKey(a, "body", "attachment", {{"time", 0.25}, {"name", std::string("body")}})
        .slotKey(a, "body", "rgba", {{"color", std::string("ff0000ff")}})
        .slotKey(a, "body", "rgb", {{"color", std::string("00ff00")}})
        .slotKey(a, "body", "alpha", {{"value", 0.5}})
        .slotKey(a, "body", "rgba2", {{"light", std::string("ffffffff")}, {"dark", std::string("000000")}})
        .slotKey(a, "body", "rgb2", {{"light", std::string("ffffff")}, {"dark", std::string("ff0000")}});
    w.ikKey(a, "reach", {{"mix", 0.2}, {"bendPositive", true}});
    w.transformKey(a, "follow", {{"mixRotate", 0.1}});
    w.deformKey(a, "default", "mesh", "mesh", {{"offset", 2.0}, {"vertices", V{1, 1}}});
    w.drawOrderKey(a, 0.5, {{"body", 2}});
    w.eventKey(a, "hit", {{"time", 0.75}, {"string", std::string("bang")}});
    return w.text();
}

TEST(SpineSkeletonJson, ReadsEveryAttachmentKind) {
    kelo_test::TempDir dir;
    spine_test::Loaded l;
    spine_test::Load(l, dir, EverythingSkeleton(), spine_test::AtlasWith({"body", "mesh"}));
    ASSERT_NE(l.data, nullptr) << l.error;
    spSkeletonData* d = l.data;
    ASSERT_EQ(d->bonesCount, 5);
    EXPECT_STREQ(d->version, "4.2.00");
    EXPECT_EQ(d->bones[1]->parent, d->bones[0]);
    EXPECT_FLOAT_EQ(d->bones[1]->length, 10);
    EXPECT_EQ(d->bones[1]->inherit, SP_INHERIT_NOSCALE);
    EXPECT_TRUE(d->bones[4]->skinRequired);
    ASSERT_EQ(d->slotsCount, 6);
    spSlotData* body = d->slots[0];
    EXPECT_EQ(body->blendMode, SP_BLEND_MODE_ADDITIVE);
    EXPECT_NEAR(body->color.a, 128 / 255.f, 1e-6);
    ASSERT_NE(body->darkColor, nullptr);
    EXPECT_FLOAT_EQ(body->darkColor->g, 1);
    EXPECT_EQ(d->slots[1]->darkColor, nullptr);
    ASSERT_EQ(d->ikConstraintsCount, 1);
    EXPECT_EQ(d->ikConstraints[0]->bendDirection, -1);
    EXPECT_FLOAT_EQ(d->ikConstraints[0]->mix, 0.5f);
    ASSERT_EQ(d->transformConstraintsCount, 1);
    EXPECT_FLOAT_EQ(d->transformConstraints[0]->offsetRotation, 10);
    EXPECT_FLOAT_EQ(d->transformConstraints[0]->mixY, 0.25f);  // defaults to mixX
    ASSERT_EQ(d->skinsCount, 2);
    ASSERT_EQ(d->defaultSkin, d->skins[0]);
    EXPECT_EQ(d->skins[1]->bonesCount, 1);
    spSkin* skin = d->defaultSkin;

    auto* region = reinterpret_cast<spRegionAttachment*>(spSkin_getAttachment(skin, 0, "body"));
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->super.type, SP_ATTACHMENT_REGION);
    EXPECT_FLOAT_EQ(region->x, 1);
    EXPECT_FLOAT_EQ(region->rotation, 45);
    EXPECT_FLOAT_EQ(region->width, 32);
    EXPECT_NEAR(region->color.a, 128 / 255.f, 1e-6);
    EXPECT_EQ(region->rendererObject, spAtlas_findRegion(l.atlas, "body"));
    // The region spans u 0..1/8 and v 0..1/8 of the page; corners BL, TL, TR, BR.
    const float uvs[8] = {0, 0.125f, 0, 0, 0.125f, 0, 0.125f, 0.125f};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(region->uvs[i], uvs[i]) << i;

    auto* mesh = reinterpret_cast<spMeshAttachment*>(spSkin_getAttachment(skin, 1, "mesh"));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->super.super.type, SP_ATTACHMENT_MESH);
    EXPECT_EQ(mesh->super.worldVerticesLength, 8);
    EXPECT_EQ(mesh->super.bones, nullptr);
    EXPECT_EQ(mesh->trianglesCount, 6);
    EXPECT_EQ(mesh->triangles[5], 0);
    EXPECT_EQ(mesh->hullLength, 8);
    // Region "mesh" is the second 32-pixel cell: u from 1/8 to 1/4.
    EXPECT_FLOAT_EQ(mesh->uvs[2], 0.25f);
    EXPECT_FLOAT_EQ(mesh->uvs[0], 0.125f);

    auto* weighted = reinterpret_cast<spMeshAttachment*>(spSkin_getAttachment(skin, 1, "weighted"));
    ASSERT_NE(weighted, nullptr);
    EXPECT_EQ(weighted->super.worldVerticesLength, 6);
    EXPECT_EQ(weighted->super.bonesCount, 7);  // 1 + 1, 2 + 2, 1 + 1
    EXPECT_EQ(weighted->super.verticesCount, 12);
    EXPECT_EQ(weighted->super.bones[4], 2);

    auto* linked = reinterpret_cast<spMeshAttachment*>(spSkin_getAttachment(skin, 1, "linked"));
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->super.super.type, SP_ATTACHMENT_MESH);
    EXPECT_EQ(linked->parentMesh, mesh);
    EXPECT_EQ(linked->super.timelineAttachment, &mesh->super);
    EXPECT_EQ(linked->trianglesCount, 6);
    EXPECT_EQ(linked->rendererObject, spAtlas_findRegion(l.atlas, "body"));
    EXPECT_FLOAT_EQ(linked->uvs[2], 0.125f);

    auto* clip = reinterpret_cast<spClippingAttachment*>(spSkin_getAttachment(skin, 2, "clip"));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->super.super.type, SP_ATTACHMENT_CLIPPING);
    EXPECT_EQ(clip->endSlot, d->slots[3]);
    EXPECT_EQ(clip->super.worldVerticesLength, 6);

    auto* point = reinterpret_cast<spPointAttachment*>(spSkin_getAttachment(skin, 3, "tip"));
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->super.type, SP_ATTACHMENT_POINT);
    EXPECT_FLOAT_EQ(point->y, 4);
    EXPECT_FLOAT_EQ(point->rotation, 30);

    auto* box = reinterpret_cast<spBoundingBoxAttachment*>(spSkin_getAttachment(skin, 4, "box"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->super.super.type, SP_ATTACHMENT_BOUNDING_BOX);
    EXPECT_EQ(box->super.worldVerticesLength, 8);

    auto* path = reinterpret_cast<spPathAttachment*>(spSkin_getAttachment(skin, 5, "path"));
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->super.super.type, SP_ATTACHMENT_PATH);
    EXPECT_TRUE(path->closed);
    EXPECT_EQ(path->lengthsLength, 2);
    EXPECT_FLOAT_EQ(path->lengths[1], 20);

    ASSERT_EQ(d->eventsCount, 1);
    EXPECT_EQ(d->events[0]->intValue, 3);
    EXPECT_STREQ(d->events[0]->stringValue, "boom");
}

TEST(SpineSkeletonJson, ReadsEveryTimelineKind) {
    kelo_test::TempDir dir;
    spine_test::Loaded l;
    spine_test::Load(l, dir, EverythingSkeleton(), spine_test::AtlasWith({"body", "mesh"}));
    ASSERT_NE(l.data, nullptr) << l.error;
    spAnimation* anim = spSkeletonData_findAnimation(l.data, "all");
    ASSERT_NE(anim, nullptr);
    EXPECT_FLOAT_EQ(anim->duration, 1);
    std::multiset<int> types;
    for (int i = 0; i < anim->timelinesCount; ++i) types.insert(anim->timelines[i]->type);
    for (int t = SP_TIMELINE_ROTATE; t <= SP_TIMELINE_DRAWORDER; ++t)
        if (t != SP_TIMELINE_SEQUENCE) {
            EXPECT_EQ(types.count(t), 1u) << "timeline type " << t;
        }
    EXPECT_EQ(types.count(SP_TIMELINE_EVENT), 1u);
    EXPECT_EQ(anim->timelinesCount, 22);
    for (int i = 0; i < anim->timelinesCount; ++i) {
        spTimeline* t = anim->timelines[i];
        if (t->type == SP_TIMELINE_ROTATE) {
            EXPECT_EQ(t->frameCount, 2);
            EXPECT_FLOAT_EQ(t->curves[0], 2);  // bezier
        } else if (t->type == SP_TIMELINE_EVENT) {
            ASSERT_EQ(t->frameCount, 1);
            EXPECT_EQ(t->events[0]->data, l.data->events[0]);
            EXPECT_STREQ(t->events[0]->stringValue, "bang");
            EXPECT_EQ(t->events[0]->intValue, 3);  // from the event's setup values
            EXPECT_FLOAT_EQ(t->frames[0], 0.75f);
        } else if (t->type == SP_TIMELINE_DRAWORDER) {
            const int order[6] = {1, 2, 0, 3, 4, 5};
            for (int k = 0; k < 6; ++k) EXPECT_EQ(t->drawOrders[0][k], order[k]);
        } else if (t->type == SP_TIMELINE_DEFORM) {
            EXPECT_EQ(t->attachment, spSkin_getAttachment(l.data->defaultSkin, 1, "mesh"));
            const float v[8] = {0, 0, 1, 1, 0, 0, 0, 0};
            for (int k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(t->deformVertices[0][k], v[k]);
        } else if (t->type == SP_TIMELINE_ATTACHMENT) {
            EXPECT_STREQ(t->attachmentNames[0], "body");
        }
    }
}

// A loader like the engine's: forwards to an inner atlas loader and never copies its error.
struct OuterLoader {
    spAttachmentLoader super;
    spAttachmentLoader* inner;
    int configured = 0;
    int disposed = 0;
};

spAttachment* OuterCreate(spAttachmentLoader* self, spSkin* skin, spAttachmentType type, const char* name,
                          const char* path, spSequence* sequence) {
    auto* outer = reinterpret_cast<OuterLoader*>(self);
    return spAttachmentLoader_createAttachment(outer->inner, skin, type, name, path, sequence);
}
void OuterConfigure(spAttachmentLoader* self, spAttachment*) { ++reinterpret_cast<OuterLoader*>(self)->configured; }
void OuterDisposeAttachment(spAttachmentLoader* self, spAttachment*) {
    ++reinterpret_cast<OuterLoader*>(self)->disposed;
}
void OuterDispose(spAttachmentLoader* self) {
    spAttachmentLoader_dispose(reinterpret_cast<OuterLoader*>(self)->inner);
    _spAttachmentLoader_deinit(self);
}

TEST(SpineSkeletonJson, InnerLoaderErrorSkipsTheAttachmentAndEveryAttachmentIsConfiguredAndDisposed) {
    SkeletonWriter w;
    w.bone("root").slot("a", "root", {{"attachment", std::string("have")}}).slot("b", "root");
    w.attachment("default", "a", "have", {{"width", 4.0}});
    w.attachment("default", "b", "missing", {{"width", 4.0}});
    w.attachment("default", "b", "spot", {{"type", std::string("point")}});
    kelo_test::TempDir dir;
    const std::string atlasText = spine_test::AtlasWith({"have"});
    spAtlas* atlas = spAtlas_create(atlasText.c_str(), static_cast<int>(atlasText.size()), "", nullptr);
    OuterLoader outer;
    _spAttachmentLoader_init(&outer.super, OuterDispose, OuterCreate, OuterConfigure, OuterDisposeAttachment);
    outer.inner = &spAtlasAttachmentLoader_create(atlas)->super;
    spSkeletonJson* json = spSkeletonJson_createWithLoader(&outer.super);
    spSkeletonData* data = spSkeletonJson_readSkeletonData(json, w.text().c_str());
    ASSERT_NE(data, nullptr) << json->error;
    EXPECT_STREQ(outer.inner->error1, "Region not found: ");
    EXPECT_STREQ(outer.inner->error2, "missing");
    EXPECT_NE(spSkin_getAttachment(data->defaultSkin, 0, "have"), nullptr);
    EXPECT_EQ(spSkin_getAttachment(data->defaultSkin, 1, "missing"), nullptr);
    EXPECT_EQ(outer.configured, 2);
    spSkeletonData_dispose(data);
    EXPECT_EQ(outer.disposed, 2);
    spSkeletonJson_dispose(json);
    spAttachmentLoader_dispose(&outer.super);
    spAtlas_dispose(atlas);
}

TEST(SpineSkeletonJson, SequencesTakeTheirSetupFrameRegion) {
    SkeletonWriter w;
    w.bone("root").slot("a", "root", {{"attachment", std::string("flame")}});
    w.attachment("default", "a", "flame", {{"sequence", std::string("")}, {"width", 4.0}});
    std::string text = w.text();
    // The writer has no nested objects for fields: splice the sequence in.
    const std::string marker = R"("sequence":"")";
    text.replace(text.find(marker), marker.size(), R"("sequence":{"count":3,"start":1,"digits":2,"setup":1})");
    kelo_test::TempDir dir;
    spine_test::Loaded l;
    spine_test::Load(l, dir, text, spine_test::AtlasWith({"flame01", "flame02", "flame03"}));
    ASSERT_NE(l.data, nullptr) << l.error;
    auto* r = reinterpret_cast<spRegionAttachment*>(spSkin_getAttachment(l.data->defaultSkin, 0, "flame"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->rendererObject, spAtlas_findRegion(l.atlas, "flame02"));
    ASSERT_NE(r->sequence, nullptr);
    EXPECT_EQ(r->sequence->digits, 2);
}

TEST(SpineSkeletonJson, LoaderErrorOnTheReadersLoaderFailsTheLoad) {
    SkeletonWriter w;
    w.bone("root").slot("a", "root");
    w.attachment("default", "a", "nope", {});
    kelo_test::TempDir dir;
    spine_test::Loaded l;
    spine_test::Load(l, dir, w.text(), spine_test::AtlasWith({"have"}));
    EXPECT_EQ(l.data, nullptr);
    EXPECT_EQ(l.error, "Region not found: nope");
}

struct BadFile {
    const char* json;
    const char* error;
};

const char* const kBase =
    R"("bones":[{"name":"root"},{"name":"b","parent":"root"}],"slots":[{"name":"s","bone":"root"}])";

std::string WithBase(const std::string& rest) {
    return "{" + std::string(kBase) + (rest.empty() ? "" : ",") + rest + "}";
}

TEST(SpineSkeletonJson, BadFilesAreRefusedWithTheirText) {
    const std::string mesh = R"("skins":[{"name":"default","attachments":{"s":{"m":{"type":"mesh",)";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"skeleton":{"spine":"3.8.99"},"bones":[{"name":"root"}]})",
         "Unsupported skeleton version: 3.8.99 (4.x is needed)"},
        {"[]", "Invalid skeleton JSON: not an object"},
        {R"({"bones":[]})", "Skeleton without bones"},
        {R"({"bones":[{"name":"root"},{"name":"a","parent":"nope"}]})", "Parent bone not found: nope"},
        {R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"nope"}]})", "Slot bone not found: nope"},
        {WithBase(R"("skins":[{"name":"default","attachments":{"nope":{}}}])"), "Skin slot not found: nope"},
        {WithBase(R"("ik":[{"name":"k","bones":["nope"],"target":"root"}])"), "IK bone not found: nope"},
        {WithBase(R"("ik":[{"name":"k","bones":["b"],"target":"nope"}])"), "IK target bone not found: nope"},
        {WithBase(R"("transform":[{"name":"t","bones":["nope"],"target":"root"}])"),
         "Transform constraint bone not found: nope"},
        {WithBase(R"("skins":[{"name":"x","bones":["nope"]}])"), "Skin bone not found: nope"},
        {WithBase(mesh + R"("uvs":[0,0,1,0,1],"triangles":[],"vertices":[]}}}}])"), "Odd number of uvs in mesh: m"},
        {WithBase(mesh + R"("uvs":[0,0,1,0,1,1],"triangles":[0,1,3],"vertices":[0,0,1,0,1,1]}}}}])"),
         "Triangle index out of range in mesh: m"},
        {WithBase(mesh + R"("uvs":[0,0,1,0,1,1],"triangles":[0,1],"vertices":[0,0,1,0,1,1]}}}}])"),
         "Triangle list not a multiple of 3 in mesh: m"},
        {WithBase(mesh + R"("uvs":[0,0,1,0,1,1],"triangles":[0,1,2],"vertices":[1,2,0,0,1,1,0,0,0,1,1,0,0,0,1]}}}}])"),
         "Vertex bone index out of range in attachment: m"},
        {WithBase(mesh + R"("uvs":[0,0,1,0,1,1],"triangles":[0,1,2],"vertices":[1,0,0,0,1,1,0,0,0,1]}}}}])"),
         "Too few vertices in attachment: m"},
        {WithBase(mesh + R"("uvs":[0,0,1,0,1,1],"triangles":[0,1,2],"vertices":[1e30,0,0,0,1,1,0,0,0,1]}}}}])"),
         "Bad weighted vertex in attachment: m"},
        {WithBase(mesh + R"("uvs":[0,0,1,0,1,1],"triangles":[0,1.5,2],"vertices":[0,0,1,0,1,1]}}}}])"),
         "Triangle index out of range in mesh: m"},
        {WithBase(mesh + R"("uvs":[0,0,1,0,1,1],"triangles":[0,1,2],"vertices":[0,0,1,0,1,1],"hull":2000000000}}}}])"),
         "Hull length out of range in mesh: m"},
        {WithBase(R"("skins":[{"name":"default","attachments":{"s":{"r":{"sequence":{"count":1,"digits":900000000}}}}}])"),
         "Bad sequence digit count in attachment: r"},
        {WithBase(R"("skins":[{"name":"default","attachments":{"s":{"r":{"sequence":{"count":0}}}}}])"),
         "Bad sequence frame count in attachment: r"},
        {WithBase(R"("skins":[{"name":"default","attachments":{"s":{"r":{"sequence":{"count":10001}}}}}])"),
         "Bad sequence frame count in attachment: r"},
        {WithBase(R"("skins":[{"name":"default","attachments":{"s":{"r":{"sequence":{"count":2,"setup":2}}}}}])"),
         "Sequence setup index out of range in attachment: r"},
        {WithBase(R"("skins":[{"name":"default","attachments":{"s":{"r":{"sequence":{"count":2,"start":-1}}}}}])"),
         "Bad sequence start in attachment: r"},
        {WithBase(R"("skins":[{"name":"default","attachments":{"s":{"r":{"path":"m","sequence":{"count":4}}}}}])"),
         "Sequence has more frames than the atlas has regions: r"},
        {WithBase(R"("skins":[{"name":"default","attachments":{"s":{"r":{"path":"x","sequence":{"count":2}}}}}])"),
         "Region not found: x1"},
        {WithBase(R"("skins":[{"name":"default","attachments":{"s":{"l":{}}}}],)"
                  R"("animations":{"a":{"attachments":{"default":{"s":{"l":{"sequence":[{"mode":"loop"}]}}}}}})"),
         "Sequence keys on an attachment without a sequence: l"},
        {WithBase(R"("skins":[{"name":"default","attachments":{"s":{"r":{"path":"m","sequence":{"count":1}}}}}],)"
                  R"("animations":{"a":{"attachments":{"default":{"s":{"r":{"sequence":[{"mode":"spin"}]}}}}}})"),
         "Unknown sequence mode: spin"},
        {WithBase(R"("skins":[{"name":"default","attachments":{"s":{"r":{"path":"m","sequence":{"count":1}}}}}],)"
                  R"("animations":{"a":{"attachments":{"default":{"s":{"r":{"sequence":[{"index":1}]}}}}}})"),
         "Sequence index out of range in attachment: r"},
        {WithBase(R"("skins":[{"name":"default","attachments":{"s":{"r":{"path":"m","sequence":{"count":1}}}}}],)"
                  R"("animations":{"a":{"attachments":{"default":{"s":{"r":{"sequence":[{"delay":-1}]}}}}}})"),
         "Bad sequence delay in attachment: r"},
        {WithBase(
             R"("skins":[{"name":"default","attachments":{"s":{"b":{"type":"boundingbox","vertexCount":70000}}}}])"),
         "Too many vertices in attachment: b"},
        {WithBase(
             R"("skins":[{"name":"default","attachments":{"s":{"c":{"type":"clipping","end":"nope","vertexCount":0}}}}])"),
         "Clipping end slot not found: nope"},
        {WithBase(R"("skins":[{"name":"default","attachments":{"s":{"l":{"type":"linkedmesh","parent":"nope"}}}}])"),
         "Parent mesh not found: nope"},
        {WithBase(R"("skins":[{"name":"default","attachments":{"s":{"l":{"type":"linkedmesh","parent":"k","path":"l"},)"
                  R"("k":{"type":"linkedmesh","parent":"l","path":"l"}}}}])"),
         "Linked meshes link to each other: l"},
        {WithBase(R"("skins":[{"name":"default","attachments":{"s":{"p":{"type":"sprite"}}}}])"),
         "Unknown attachment type: sprite"},
        {WithBase(R"("animations":{"a":{"bones":{"nope":{"rotate":[{"value":1}]}}}})"), "Bone not found: nope"},
        {WithBase(R"("animations":{"a":{"bones":{"b":{"wobble":[{"value":1}]}}}})"), "Unknown bone timeline: wobble"},
        {WithBase(R"("animations":{"a":{"slots":{"nope":{"alpha":[{"value":1}]}}}})"), "Slot not found: nope"},
        {WithBase(R"("animations":{"a":{"events":[{"name":"nope"}]}})"), "Event not found: nope"},
        {WithBase(R"("animations":{"a":{"ik":{"nope":[{}]}}})"), "IK constraint not found: nope"},
        {WithBase(R"("animations":{"a":{"attachments":{"nope":{}}}})"), "Skin not found: nope"},
        {WithBase(R"("animations":{"a":{"bones":{"b":{"rotate":[{"time":1},{"time":0.5}]}}}})"),
         "Keys out of time order"},
        {WithBase(R"("animations":{"a":{"drawOrder":[{"offsets":[{"slot":"s","offset":1}]}]}})"),
         "Draw order offset out of range"},
        {WithBase(R"("skins":[{"name":"default","attachments":{"s":{"m":{"type":"boundingbox","vertexCount":2,)"
                  R"("vertices":[0,0,1,1]}}}}],"animations":{"a":{"attachments":{"default":{"s":{"m":{"deform":[)"
                  R"({"offset":3,"vertices":[1,1]}]}}}}}})"),
         "Deform vertices out of range for attachment: m"},
    };
    for (const auto& [json, error] : cases) {
        const std::string atlasText = spine_test::AtlasWith({"m", "l", "m1"});
        spAtlas* atlas = spAtlas_create(atlasText.c_str(), static_cast<int>(atlasText.size()), "", nullptr);
        spSkeletonJson* reader = spSkeletonJson_create(atlas);
        spSkeletonData* data = spSkeletonJson_readSkeletonData(reader, json.c_str());
        EXPECT_EQ(data, nullptr) << json;
        EXPECT_STREQ(reader->error, error.c_str()) << json;
        spSkeletonData_dispose(data);
        spSkeletonJson_dispose(reader);
        spAtlas_dispose(atlas);
    }
}

TEST(SpineSkeletonJson, UnreadableAndMalformedFilesNameTheirProblem) {
    kelo_test::TempDir dir;
    spAtlas* atlas = spAtlas_create("", 0, "", nullptr);
    spSkeletonJson* reader = spSkeletonJson_create(atlas);
    const std::string missing = dir.Join("missing.json");
    EXPECT_EQ(spSkeletonJson_readSkeletonDataFile(reader, missing.c_str()), nullptr);
    EXPECT_EQ(std::string(reader->error), "Unable to read skeleton file: " + missing);
    const std::string broken = dir.Write("broken.json", "{\"bones\": [");
    EXPECT_EQ(spSkeletonJson_readSkeletonDataFile(reader, broken.c_str()), nullptr);
    EXPECT_EQ(std::string(reader->error).rfind("Invalid skeleton JSON: ", 0), 0u) << reader->error;
    spSkeletonJson_dispose(reader);
    spAtlas_dispose(atlas);
}

TEST(SpineSkeletonJson, LookupsByNullOrEmptyNameFindNothingAndDisposeAcceptsNull) {
    kelo_test::TempDir dir;
    spine_test::Loaded l;
    spine_test::Load(l, dir, EverythingSkeleton(), spine_test::AtlasWith({"body", "mesh"}));
    ASSERT_NE(l.data, nullptr) << l.error;
    for (const char* name : {static_cast<const char*>(nullptr), ""}) {
        EXPECT_EQ(spSkeletonData_findBone(l.data, name), nullptr);
        EXPECT_EQ(spSkeletonData_findSlot(l.data, name), nullptr);
        EXPECT_EQ(spSkeletonData_findSkin(l.data, name), nullptr);
        EXPECT_EQ(spSkeletonData_findEvent(l.data, name), nullptr);
        EXPECT_EQ(spSkeletonData_findAnimation(l.data, name), nullptr);
        EXPECT_EQ(spSkeletonData_findIkConstraint(l.data, name), nullptr);
        EXPECT_EQ(spSkin_getAttachment(l.data->defaultSkin, 0, name), nullptr);
    }
    spSkeleton* sk = spSkeleton_create(l.data);
    EXPECT_EQ(spSkeleton_findBone(sk, nullptr), nullptr);
    EXPECT_EQ(spSkeleton_findSlot(sk, ""), nullptr);
    EXPECT_EQ(spSkeleton_getAttachmentForSlotName(sk, nullptr, "body"), nullptr);
    EXPECT_EQ(spSkeleton_getAttachmentForSlotIndex(sk, 0, nullptr), nullptr);
    EXPECT_EQ(spSkeleton_getAttachmentForSlotIndex(sk, 99, "body"), nullptr);
    spSkeleton_dispose(sk);
    spSkeleton_dispose(nullptr);
    spSkeletonData_dispose(nullptr);
    spSkeletonJson_dispose(nullptr);
    spAttachmentLoader_dispose(nullptr);
    spAnimationState_dispose(nullptr);
    spAnimationStateData_dispose(nullptr);
    spSkeletonClipping_dispose(nullptr);
    spSkin_dispose(nullptr);
    spAttachment_dispose(nullptr);
}

}  // namespace
