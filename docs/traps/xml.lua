-- The table xml.writeFile takes is the document: a list of top-level elements. One element given alone loses its
-- tag and attributes (only its child elements are written, and the call still returns true): wrap it in a list.
local xml = package.preload.xml()
local path = sys.getDocumentPath() .. "/settings.xml"
local settings = {xml = "settings", music = "0.5", {xml = "player", "Ada  Lovelace"}}
trace("alone: " .. tostring(xml.writeFile(settings, path)) .. ", first tag read back: " .. xml.parseFile(path)[1].xml)
trace("wrapped: " .. tostring(xml.writeFile({settings}, path)) .. ", first tag read back: " ..
  xml.parseFile(path)[1].xml .. ", music " .. xml.parseFile(path)[1].music)
-- Runs of spaces in text are condensed to one, until the first label with markup is laid out: from then on every
-- XML parse of the game keeps them.
trace("player before any markup label: " .. xml.parseFile(path)[1][1][1])
local hud = game:AddLabel(200, 40, "", "<t color='0xFFFFFFFF'>Score</t>", 24, 0, "hud")
local frames = 0
function game:onEnterFrame()
  frames = frames + 1
  if frames == 2 then
    trace("player after one was drawn: " .. xml.parseFile(path)[1][1][1])
    game.onEnterFrame = nil
  end
end
