-- The demo's rules: it reports what the player does with pointers, keys, text fields and native command replies.
-- Scripts are named with the bundle directory in front, so the demo also plays from a resource package.
local function script(name) return loadfile(sys.getResourcePath() .. "/media/script/" .. name, tostring) end
local input = script("input.lua")
local commands = script("commands.lua")
local physics = script("physics.lua")
local scene = script("scene.lua")
local clips = script("clips.lua")
if type(input) ~= "function" or type(commands) ~= "function" or type(physics) ~= "function"
    or type(scene) ~= "function" or type(clips) ~= "function" then
  trace("demo: scripts missing")
  return
end
input()
commands()
physics()
scene()
clips()
local dungeonMap = script("dungeon.lua")
if type(dungeonMap) == "function" then dungeonMap() end
local skeleton = script("skeleton.lua")
if type(skeleton) == "function" then skeleton() end
trace("demo: ready")
