// Slot children as their skeleton makes them: the description's keys on the child nodes, the emitter pre-advance
// in steps of 1/60 s, and children going with their skeleton.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <string>

#include "modules/spine/particle/emitter.h"
#include "modules/spine/skeleton.h"
#include "modules/spine/skeleton_emitter.h"
#include "platform/media/json_manager.h"
#include "platform/render/texture_manager.h"
#include "tests/spine/spine_test_data.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_context.h"

namespace {

// 100 particles living 2 s: 50 a second; endless.
const char kConfig[] =
    R"({"maxParticles": 100, "particleLifespan": 2, "duration": -1, "startParticleSize": 8, "finishParticleSize": 8,
        "startColorAlpha": 1, "finishColorAlpha": 1, "textureFileName": ""})";

class SlotChildTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform_.resourceDir = dir_.path();
        for (const auto& [path, contents] : spine_test::HeroFiles("spine/")) dir_.Write(path, contents);
        dir_.Write("fx/p.json", kConfig);
        L_ = luaL_newstate();
        ASSERT_TRUE(skeleton_.Load("spine/hero.json", "spine/hero.atlas", error_, sizeof error_)) << error_;
        skeleton_.Update(0);
    }
    void TearDown() override { lua_close(L_); }

    // setChild with the description given as a Lua table constructor.
    int32_t SetChild(const char* slot, const std::string& description) {
        EXPECT_EQ(luaL_dostring(L_, ("return " + description).c_str()), LUA_OK);
        const int32_t result = skeleton_.SetChild(slot, kelo::getStackRef(L_, -1));
        lua_settop(L_, 0);
        return result;
    }
    spine::BaseEmitter* Child(int slot, size_t i) { return skeleton_.Children()->List(slot)[i].node; }

    kelo_test::TempDir dir_;
    kelo::TestContext platform_;
    kelo::ScopedContext scope_{&platform_};
    TextureMgr textures_;
    JsonMgr json_;
    lua_State* L_ = nullptr;
    char error_[1024] = "";
    spine::Skeleton skeleton_;  // last: its children go before the managers
};

TEST_F(SlotChildTest, EmitterChildTakesTheDescriptionAndIsPreAdvancedInSixtiethsOfASecond) {
    ASSERT_EQ(SetChild("arm",
                       "{particle = 'fx/p.json', dt = 0.5, scale = 2, rotation = 0.25, x = 3, y = 4, "
                       "positionType = 2, zOrder = 7}"),
              2);
    auto* e = dynamic_cast<spine::Emitter*>(Child(1, 0));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->scaleX, 2.0f);
    EXPECT_EQ(e->scaleY, -2.0f);
    EXPECT_EQ(e->rotationX, 0.25f);
    EXPECT_EQ(e->x, 3.0f);
    EXPECT_EQ(e->y, 4.0f);
    EXPECT_EQ(e->getPositionType(), 2);
    EXPECT_EQ(e->getZOrder(), 7);
    EXPECT_EQ(e->autoRemove, 1);
    // The same as 30 updates of 1/60 s.
    std::unique_ptr<spine::Emitter> twin(spine::Emitter::Create("fx/p.json", false));
    for (int i = 0; i < 30; ++i) twin->update(0.016666668f);
    EXPECT_EQ(e->getParticleCount(), twin->getParticleCount());
    EXPECT_NEAR(e->Elapsed(), 0.5f, 1e-4f);
}

TEST_F(SlotChildTest, SkeletonChildIsScaledWithoutTheFlipAndPosed) {
    ASSERT_EQ(SetChild("body",
                       "{skeleton = 'spine/hero.json', atlas = 'spine/hero.atlas', scale = 2, "
                       "ani = 'walk', loop = true, key = 'k'}"),
              1);
    auto* child = dynamic_cast<spine::SkeletonEmitter*>(Child(0, 0));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->scaleX, 2.0f);
    EXPECT_EQ(child->scaleY, 2.0f);
    EXPECT_EQ(child->autoRemove, 0);
    ASSERT_NE(child->skeleton->CurrentEntry(0), nullptr);
    EXPECT_EQ(skeleton_.FindChild("body", "k"), 1);
}

TEST_F(SlotChildTest, HugePreAdvanceStopsAtTenMinutes) {
    ASSERT_EQ(SetChild("arm", "{particle = 'fx/p.json', dt = 1e30, loop = true}"), 2);
    auto* e = dynamic_cast<spine::Emitter*>(Child(1, 0));
    ASSERT_NE(e, nullptr);
    EXPECT_NEAR(e->Elapsed(), 600.0f, 1.0f);
}

TEST_F(SlotChildTest, ChildrenAndTheirSubEmittersGoWithTheSkeleton) {
    dir_.Write("fx/outer.json", std::string(kConfig).replace(std::string(kConfig).find("\"\""), 2, "\"p.json\""));
    ASSERT_EQ(SetChild("arm", "{particle = 'fx/outer.json', dt = 0.2, loop = true}"), 2);
    EXPECT_GT(spine::Emitter::LiveCount(), 1u);
    skeleton_.DelChild(nullptr, nullptr);
    EXPECT_EQ(spine::Emitter::LiveCount(), 0u);
}

// A description whose read raises half-way (its keys are read with ordinary reads): setChild raises that error,
// adds no child, and keeps nothing of the values it had read (the sanitizer build reports a leak otherwise).
TEST_F(SlotChildTest, DescriptionWhoseReadRaisesAddsNothingAndKeepsNothing) {
    luaL_openlibs(L_);
    ASSERT_EQ(luaL_dostring(L_,
                            "return setmetatable({key = string.rep('k', 100), skeleton = string.rep('s', 100)}, "
                            "{__index = function(t, k) if k == 'ani' then error('no ani here', 0) end end})"),
              LUA_OK);
    lua_pushlightuserdata(L_, &skeleton_);
    lua_pushcclosure(
        L_,
        [](lua_State* L) -> int {
            auto* skeleton = static_cast<spine::Skeleton*>(lua_touserdata(L, lua_upvalueindex(1)));
            lua_pushinteger(L, skeleton->SetChild("arm", kelo::getStackRef(L, 1)));
            return 1;
        },
        1);
    lua_insert(L_, -2);
    ASSERT_NE(lua_pcall(L_, 1, 1, 0), LUA_OK);
    EXPECT_STREQ(lua_tostring(L_, -1), "no ani here");
    lua_settop(L_, 0);
    EXPECT_EQ(skeleton_.FindChild("arm", std::string(100, 'k').c_str()), 0);
}

}  // namespace
