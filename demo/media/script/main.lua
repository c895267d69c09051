-- The demo's rules: it reports what the player does with pointers, keys, text fields and native command replies.
local input = loadfile("media/script/input.lua", tostring)
local commands = loadfile("media/script/commands.lua", tostring)
if type(input) ~= "function" or type(commands) ~= "function" then
  trace("demo: scripts missing")
  return
end
input()
commands()
trace("demo: ready")
