-- The demo's rules: it reports what the player does with pointers, keys, text fields and native command replies.
local input = loadfile("media/script/input.lua", tostring)
local commands = loadfile("media/script/commands.lua", tostring)
local physics = loadfile("media/script/physics.lua", tostring)
local scene = loadfile("media/script/scene.lua", tostring)
local clips = loadfile("media/script/clips.lua", tostring)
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
local dungeonMap = loadfile("media/script/dungeon.lua", tostring)
if type(dungeonMap) == "function" then dungeonMap() end
local skeleton = loadfile("media/script/skeleton.lua", tostring)
if type(skeleton) == "function" then skeleton() end
trace("demo: ready")
