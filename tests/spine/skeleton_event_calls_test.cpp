// A skeleton's event method as the engine calls it on its own: looked up and called under a protected call, so a
// class table that raises for a method not yet defined is reported like an error of the method (setAnimation does
// not raise, the skeleton stays usable and release frees it); and bounded, so an event method that sets an
// animation on START (which queues another START in the same call) cannot keep one call going for ever.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <ostream>
#include <string>
#include <vector>

#include "lua/lua_state.h"
#include "lua/script_log.h"
#include "modules/spine/skeleton.h"
#include "modules/spine/skeleton_registry.h"
#include "platform/media/json_manager.h"
#include "platform/render/texture_manager.h"
#include "script/lua/script_state.h"
#include "tests/spine/spine_test_data.h"
#include "tests/support/lua_arguments_text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_context.h"

namespace {

std::vector<std::string> g_eventNotes;
std::vector<std::string> g_eventLog;

// note(...): the arguments as text, one line a call.
int NoteEvent(lua_State* L) {
    g_eventNotes.push_back(kelo_test::ArgumentsText(L));
    return 0;
}

void KeepEventLog(const char* text) { g_eventLog.emplace_back(text ? text : ""); }

// Before each case: spine, the hero files J and A, and a `traceback` message handler that notes every error the
// engine reports (the process-wide handler stops logging after a few).
const char kPrelude[] = R"(
spine = package.preload.spine()
J, A = "spine/hero.json", "spine/hero.atlas"
function traceback(message) note("reported", (tostring(message):match("[^:]*$"):gsub("^ ", ""))) return message end
)";

struct EventCase {
    const char* name;
    const char* script;
    std::vector<std::string> notes;
    size_t loopReports;  // lines of the engine's log that report a track starting animations without end
};

void PrintTo(const EventCase& c, std::ostream* out) { *out << c.name; }

class SkeletonEventCalls : public ::testing::TestWithParam<EventCase> {
protected:
    void SetUp() override {
        platform_.resourceDir = dir_.path();
        for (const auto& [path, contents] : spine_test::HeroFiles("spine/")) dir_.Write(path, contents);
        g_eventNotes.clear();
        g_eventLog.clear();
        kelo::SetScriptLogSink(KeepEventLog);
        L_ = kelo::CreateScriptState();
        ASSERT_NE(L_, nullptr);
        lua_register(L_, "note", NoteEvent);
    }
    void TearDown() override {
        kelo::CloseLuaState(L_);
        kelo::SetScriptLogSink(nullptr);
    }

    kelo_test::TempDir dir_;
    kelo::TestContext platform_;
    kelo::ScopedContext scope_{&platform_};
    TextureMgr textures_;
    JsonMgr json_;
    lua_State* L_ = nullptr;
};

TEST_P(SkeletonEventCalls, ReportedAndBoundedWhileTheSkeletonGoesOn) {
    const EventCase& c = GetParam();
    const std::string code = std::string(kPrelude) + c.script;
    ASSERT_EQ(luaL_dostring(L_, code.c_str()), LUA_OK) << lua_tostring(L_, -1);
    lua_settop(L_, 0);
    EXPECT_EQ(g_eventNotes, c.notes);
    size_t reports = 0;
    for (const std::string& line : g_eventLog)
        reports += line.find("started more than 64 animations") != std::string::npos;
    EXPECT_EQ(reports, c.loopReports);
    EXPECT_TRUE(spine::SkeletonRegistry().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SkeletonEventCalls,
    ::testing::Values(
        // The class table raises for anything it lacks; the method is defined only after the first start and an update.
        EventCase{"MethodOfAStrictClassNotYetDefined",
                  R"(
local s = spine.buildSkeleton(J, A)
setmetatable(getmetatable(s), {__index = function(t, k) error("undefined method " .. k, 2) end})
s:enableEvent("onAnimation")
note("set", pcall(s.setAnimation, s, 0, "walk", true))
s:update(0.25)
note("time", s:getAnimationTime(0))
function s:onAnimation(track, animation, kind) note("event", animation, kind) end
s:update(0.5)
s:release()
note("released", rawget(s, "this"))
)",
                  {"reported undefined method onAnimation", "set true true", "time 0.25 1.0", "event walk EVENT",
                   "released nil"},
                  0},
        // Every START sets another animation: one track starts 64 in the call, reported once, and the walk the last
        // delivered START set stays current; the calls after it deliver again, and a second loop is bounded the same
        // way without a second report.
        EventCase{"StartThatSetsAnAnimation",
                  R"(
local s = spine.buildSkeleton(J, A)
local starts = 0
function s:onEvent(track, animation, kind)
  if kind ~= "START" then return note(kind, animation) end
  starts = starts + 1
  if starts < 1000 then self:setAnimation(0, starts % 2 == 0 and "walk" or "jump", false) end
end
s:enableEvent("onEvent")
note("set", s:setAnimation(0, "walk", true), starts)
s:update(0.6)
note("time", s:getAnimationTime(0))
starts = 0
s:setAnimation(0, "wave", false)
note("again", starts)
s:release()
)",
                  {"set true 64", "EVENT walk", "time 0.60000002384186 1.0", "again 64"},
                  1},
        // Two tracks that start each other: each is bounded on its own.
        EventCase{"TracksThatStartEachOther",
                  R"(
local s = spine.buildSkeleton(J, A)
local starts = {[0] = 0, [1] = 0}
function s:onEvent(track, animation, kind)
  if kind ~= "START" then return end
  starts[track] = starts[track] + 1
  if starts[track] < 1000 then self:setAnimation(1 - track, "jump", false) end
end
s:enableEvent("onEvent")
s:setAnimation(0, "walk", true)
note("starts", starts[0], starts[1])
s:release()
)",
                  {"starts 64 64"},
                  1},
        // A chain of starts that ends by itself keeps the order of its events, within one call and the next.
        EventCase{"ChainOfStartsWithinTheBound",
                  R"(
local s = spine.buildSkeleton(J, A)
local next = {walk = "jump", jump = "wave"}
function s:onEvent(track, animation, kind, name)
  note(kind, animation, name)
  if kind == "START" and next[animation] then self:setAnimation(0, next[animation], false) end
end
s:enableEvent("onEvent")
s:setAnimation(0, "walk", true)
s:update(1.1)
s:release()
)",
                  {"START walk nil", "START jump nil", "START wave nil", "COMPLETE wave nil"},
                  0}));

}  // namespace
