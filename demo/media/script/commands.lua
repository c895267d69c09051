-- Global handlers of text-input results, native command replies and the life cycle: name(_G, a, b, c).
function onInputText(G, id, text)
  trace("demo: text field " .. id .. " says " .. text)
end

function onBonus(G, a, b, c)
  trace("demo: bonus of " .. a .. " (" .. b .. "|" .. c .. ")")
end

function onHTTPS(G, id, body)
  trace("demo: reply " .. id .. ": " .. body)
end

function onEnterBackground(G)
  trace("demo: paused in the background")
end

function onEnterForeground(G)
  trace("demo: back in the foreground")
end
