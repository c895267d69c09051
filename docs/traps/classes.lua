-- The movie places a "Badge" clip (instance "badge") on the first frame; its symbol's class is the global function
-- Badge. The clip was built, and its class looked for, before this script ran: Badge was not defined yet, so it
-- was not called, and it is not looked for again.
function Badge(object)
  object.kind = "badge"
  trace("Badge made " .. object:GetName())
end
trace("the placed badge: " .. tostring(game.badge.kind))
-- What works: call the class for the items already built, and add later ones after the class is defined.
Badge(game.badge)
local second = game:AddSymbol("Badge", "second")
trace("the added badge: " .. tostring(second.kind))
