// End-to-end pointer, wheel and key dispatch through gamehost over a small tree of clips:
//
//   game (root, 320 x 240 canvas)
//   +- side   Box at (150, 20), 100 x 100, upper layer
//   +- outer  Outer at (20, 20), 200 x 200, lower layer
//      +- inner  Box at (50, 50) in outer, 100 x 100 (canvas 70..170)
//
// The rectangles that give the clips their size are hidden: they still size their clips, and the runs stay free
// of drawing (the software GL driver leaks a little on its first shape draw, which sanitizer runs would report).
//
// Every handler traces "> NAME HANDLER PHASE ..." and returns answer["NAME HANDLER PHASE"] (a function there is
// called and its result returned).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/game_bundle.h"

namespace {

std::string ConformancePointerMovie(const std::string& innerExtra, const std::string& sideExtra) {
    return R"({
 "header": {"frame_rate": 30, "background": "0x000000", "fit_mode": 1, "canvas": [0, 0, 320, 240]},
 "symbols": [
  {"type": "movieclip", "name": "Box", "timeline": {"layers": [{"name": "l", "keyframes": [{"duration": 1,
    "elements": [{"type": "rectangle", "width": 100, "height": 100, "display": 1}]}]}]}},
  {"type": "movieclip", "name": "Outer", "timeline": {"layers": [
    {"name": "top", "keyframes": [{"duration": 1, "elements": [
      {"type": "symbol", "name": "inner", "symbol": "Box", "x": 50, "y": 50)" +
           innerExtra + R"(}]}]},
    {"name": "bg", "keyframes": [{"duration": 1, "elements": [{"type": "rectangle", "width": 200, "height": 200, "display": 1}]}]}
  ]}}
 ],
 "scenes": [{"layers": [
  {"name": "script", "keyframes": [{"duration": 1, "script":
    "if not loaded then loaded = true local f = loadfile('media/script/main.lua', tostring) if type(f) == 'function' then f() else trace('no main') end end"}]},
  {"name": "top", "keyframes": [{"duration": 1, "elements": [
    {"type": "symbol", "name": "side", "symbol": "Box", "x": 150, "y": 20)" +
           sideExtra + R"(}]}]},
  {"name": "bottom", "keyframes": [{"duration": 1, "elements": [
    {"type": "symbol", "name": "outer", "symbol": "Outer", "x": 20, "y": 20}]}]}
 ]}]
})";
}

const char* kConformancePointerPrelude = R"(
answer = {}
local function num(v) return string.format("%g", v) end
local function reply(key, self)
  local a = answer[key]
  if type(a) == "function" then return a(self) end
  return a
end
local function install(name, obj)
  if not obj then trace("missing " .. name) return end
  for _, h in ipairs({"onMouseMove", "onMouseDown", "onMouseUp"}) do
    obj[h] = function(self, x, y, n, phase)
      local key = name .. " " .. h .. " " .. tostring(phase)
      trace("> " .. key .. " " .. num(x) .. "," .. num(y) .. " " .. math.type(n) .. " " .. n)
      return reply(key, self)
    end
  end
  obj.onWheel = function(self, x, y, n, phase, d)
    local key = name .. " onWheel " .. tostring(phase)
    trace("> " .. key .. " " .. num(x) .. "," .. num(y) .. " " .. n .. " " .. num(d))
    return reply(key, self)
  end
  for _, h in ipairs({"onKeyDown", "onKeyUp"}) do
    obj[h] = function(self, k, phase)
      local key = name .. " " .. h .. " " .. tostring(phase)
      trace("> " .. key .. " " .. math.type(k) .. " " .. k)
      return reply(key, self)
    end
  end
end
install("game", game)
install("side", game.side)
install("outer", game.outer)
install("inner", game.outer and game.outer.inner)
function onEnterForeground(G) trace("> onEnterForeground") end
)";

struct DispatchCase {
    const char* name;
    const char* lua;                    // after the prelude
    const char* input;                  // gamehost --input lines
    std::vector<std::string> expected;  // the "> " lines in order
    const char* innerExtra = "";
    const char* sideExtra = "";
};

class PointerDispatch : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(PointerDispatch, HandlersRunInOrderAndStopWhenHandled) {
    const DispatchCase& c = GetParam();
    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", ConformancePointerMovie(c.innerExtra, c.sideExtra),
                                          {{"media/script/main.lua", std::string(kConformancePointerPrelude) + c.lua}},
                                          &error))
        << error;
    dir.Write("input.txt", c.input);
    const kelo_test::GameHostRun run =
        kelo_test::RunGameHost(dir, "--headless --frames 8 --dt 0.04 --size 320x240 --documents '" + dir.Join("docs") +
                                        "' --input '" + dir.Join("input.txt") + "' '" + dir.Join("game") + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(kelo_test::LinesStartingWith(run.lines, "missing").empty()) << run.out;
    EXPECT_EQ(kelo_test::LinesStartingWith(run.lines, "> "), c.expected) << c.name << "\n" << run.err;
}

const DispatchCase kDispatchCases[] = {
    {"unhandled down bubbles from the innermost clip up to the root, each in its own space",
     "",
     "1 down 1 100 100\n",
     {"> inner onMouseDown false 30,30 integer 0", "> outer onMouseDown false 80,80 integer 0",
      "> game onMouseDown false 100,100 integer 0"}},
    {"a true result stops the bubble",
     "answer['inner onMouseDown false'] = true",
     "1 down 1 100 100\n",
     {"> inner onMouseDown false 30,30 integer 0"}},
    {"a number, even 0, counts as handled",
     "answer['outer onMouseDown false'] = 0",
     "1 down 1 100 100\n",
     {"> inner onMouseDown false 30,30 integer 0", "> outer onMouseDown false 80,80 integer 0"}},
    {"a table counts as handled",
     "answer['inner onMouseDown false'] = {}",
     "1 down 1 100 100\n",
     {"> inner onMouseDown false 30,30 integer 0"}},
    {"false and nil do not stop the event",
     "answer['inner onMouseDown false'] = false answer['outer onMouseDown false'] = nil",
     "1 down 1 100 100\n",
     {"> inner onMouseDown false 30,30 integer 0", "> outer onMouseDown false 80,80 integer 0",
      "> game onMouseDown false 100,100 integer 0"}},
    {"a handler that raises counts as unhandled",
     "answer['inner onMouseDown false'] = function() error('boom') end",
     "1 down 1 100 100\n",
     {"> inner onMouseDown false 30,30 integer 0", "> outer onMouseDown false 80,80 integer 0",
      "> game onMouseDown false 100,100 integer 0"}},
    {"overlapping siblings: the upper one first; handled there, the lower one never sees it",
     "answer['side onMouseDown false'] = true",
     "1 down 1 160 100\n",
     {"> side onMouseDown false 10,80 integer 0"}},
    {"overlapping siblings: unhandled by the upper one, the lower one and then the parent get it",
     "",
     "1 down 1 160 100\n",
     {"> side onMouseDown false 10,80 integer 0", "> inner onMouseDown false 90,30 integer 0",
      "> outer onMouseDown false 140,80 integer 0", "> game onMouseDown false 160,100 integer 0"}},
    {"outside every child only the root runs (it captures the mouse from the start)",
     "",
     "1 down 1 300 200\n",
     {"> game onMouseDown false 300,200 integer 0"}},
    {"the right and bottom edges are outside, the left and top edges inside",
     "",
     "1 down 1 170 170\n2 up 1 170 170\n3 down 1 70 70\n",
     {"> outer onMouseDown false 150,150 integer 0", "> game onMouseDown false 170,170 integer 0",
      "> outer onMouseUp false 150,150 integer 0", "> game onMouseUp false 170,170 integer 0",
      "> inner onMouseDown false 0,0 integer 0", "> outer onMouseDown false 50,50 integer 0",
      "> game onMouseDown false 70,70 integer 0"}},
    {"move and up follow the pointer's position, not where it went down",
     "answer['game onMouseDown false'] = true answer['game onMouseMove false'] = true "
     "answer['game onMouseUp false'] = true",
     "1 down 1 100 100\n2 move 1 300 200\n3 up 1 30 30\n",
     {"> inner onMouseDown false 30,30 integer 0", "> outer onMouseDown false 80,80 integer 0",
      "> game onMouseDown false 100,100 integer 0", "> game onMouseMove false 300,200 integer 0",
      "> outer onMouseUp false 10,10 integer 0", "> game onMouseUp false 30,30 integer 0"}},
    {"a move that repeats the slot's position and down flag queues nothing",
     "",
     "1 down 1 300 200\n2 move 1 300 200\n3 move 1 301 200\n",
     {"> game onMouseDown false 300,200 integer 0", "> game onMouseMove false 301,200 integer 0"}},
    {"pointers take the first free slot; the number handed to handlers is the slot",
     "",
     "1 down 7 300 200\n1 down 9 301 200\n2 up 7 300 200\n3 down 11 302 200\n3 move 9 305 200\n",
     {"> game onMouseDown false 300,200 integer 0", "> game onMouseDown false 301,200 integer 1",
      "> game onMouseUp false 300,200 integer 0", "> game onMouseDown false 302,200 integer 0",
      "> game onMouseMove false 305,200 integer 1"}},
    {"a fifth pointer down is dropped; after one lifts the next new pointer takes its slot",
     "",
     "1 down 1 300 200\n1 down 2 301 200\n1 down 3 302 200\n1 down 4 303 200\n2 down 5 304 200\n"
     "3 up 2 301 200\n4 down 6 306 200\n",
     {"> game onMouseDown false 300,200 integer 0", "> game onMouseDown false 301,200 integer 1",
      "> game onMouseDown false 302,200 integer 2", "> game onMouseDown false 303,200 integer 3",
      "> game onMouseUp false 301,200 integer 1", "> game onMouseDown false 306,200 integer 1"}},
    {"a wheel event calls only onWheel with the delta, repeated at the same place too",
     "",
     "1 wheel 1 100 100 2\n2 wheel 1 100 100 -1.5\n",
     {"> inner onWheel false 30,30 0 2", "> outer onWheel false 80,80 0 2", "> game onWheel false 100,100 0 2",
      "> inner onWheel false 30,30 0 -1.5", "> outer onWheel false 80,80 0 -1.5",
      "> game onWheel false 100,100 0 -1.5"}},
    {"a clip rectangle limits where the clip takes pointers",
     "",
     "1 down 1 130 80\n2 up 1 130 80\n3 down 1 80 80\n",
     {"> outer onMouseDown false 110,60 integer 0", "> game onMouseDown false 130,80 integer 0",
      "> outer onMouseUp false 110,60 integer 0", "> game onMouseUp false 130,80 integer 0",
      "> inner onMouseDown false 10,10 integer 0", "> outer onMouseDown false 60,60 integer 0",
      "> game onMouseDown false 80,80 integer 0"},
     R"(, "clip": [0, 0, 50, 50])"},
    {"a hidden child gets no pointer events; its parent still does",
     "",
     "1 down 1 160 100\n",
     {"> inner onMouseDown false 90,30 integer 0", "> outer onMouseDown false 140,80 integer 0",
      "> game onMouseDown false 160,100 integer 0"},
     "",
     R"(, "display": 1)"},
    {"keys reach every visible clip, topmost child first, wherever the pointer is",
     "",
     "1 key 65 down\n2 key 65 up\n",
     {"> side onKeyDown false integer 65", "> inner onKeyDown false integer 65", "> outer onKeyDown false integer 65",
      "> game onKeyDown false integer 65", "> side onKeyUp false integer 65", "> inner onKeyUp false integer 65",
      "> outer onKeyUp false integer 65", "> game onKeyUp false integer 65"}},
    {"a handled key stops there",
     "answer['inner onKeyDown false'] = true",
     "1 key 32 down\n",
     {"> side onKeyDown false integer 32", "> inner onKeyDown false integer 32"}},
    {"hidden clips and their subtrees get no keys",
     "",
     "1 key 66 down\n",
     {"> side onKeyDown false integer 66", "> outer onKeyDown false integer 66", "> game onKeyDown false integer 66"},
     R"(, "display": 1)"},
    {"the foreground releases every pointer still down, before onEnterForeground",
     "",
     "1 down 1 100 100\n1 down 2 300 200\n2 background\n3 foreground\n",
     {"> inner onMouseDown false 30,30 integer 0", "> outer onMouseDown false 80,80 integer 0",
      "> game onMouseDown false 100,100 integer 0", "> game onMouseDown false 300,200 integer 1",
      "> inner onMouseUp false 30,30 integer 0", "> outer onMouseUp false 80,80 integer 0",
      "> game onMouseUp false 100,100 integer 0", "> game onMouseUp false 300,200 integer 1", "> onEnterForeground"}},
};

INSTANTIATE_TEST_SUITE_P(Conformance, PointerDispatch, ::testing::ValuesIn(kDispatchCases));

}  // namespace
