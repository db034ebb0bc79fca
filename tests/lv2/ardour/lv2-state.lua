-- Helpers of the LV2 scripts: the plug-in's state as Ardour last saved it (the StateString
-- literal in the newest state folder of the session's plug-in data), and a file beside the
-- sessions to hand it from one script to the next.
local zu = dofile (os.getenv ("ZU_ARDOUR_LUA"))
local lv2 = {}

function lv2.savedState (session)
	local f = io.popen ("ls -d '" .. zu.work .. "/" .. session .. "/plugins/'*/state* | sort -V | tail -n 1")
	local dir = f:read ("l")
	f:close ()
	if not dir then zu.fail ("Ardour saved no LV2 state") end
	local ttl = io.open (dir .. "/state.ttl")
	if not ttl then zu.fail ("no state.ttl in " .. dir) end
	local text = ttl:read ("a")
	ttl:close ()
	local state = text:match ("verdel%-tape:StateString> \"([^\"]+)\"")
	if not state then zu.fail ("the saved LV2 state has no StateString") end
	return state
end

function lv2.keep (name, text)
	local f = io.open (zu.work .. "/" .. name, "w")
	f:write (text)
	f:close ()
end

function lv2.kept (name)
	local f = io.open (zu.work .. "/" .. name)
	if not f then zu.fail ("nothing kept as " .. name) end
	local text = f:read ("a")
	f:close ()
	return text
end

-- The insert is the product's LV2 (Verdel Tape's unless URI says), under its URI, with its
-- latency at 48 kHz.
function lv2.check (insert, uri)
	uri = uri or "https://zusonvel.com/plugins/verdel-tape"
	local plug = insert:plugin (0)
	if plug:get_info ().type ~= ARDOUR.PluginType.LV2 then zu.fail ("not the LV2 plug-in") end
	if plug:unique_id () ~= uri then zu.fail ("URI " .. plug:unique_id ()) end
	if plug:maker () ~= "Zu Sonvel" then zu.fail ("maker " .. plug:maker ()) end
	zu.near ("latency at 48 kHz", insert:signal_latency (), 135, 0)
end

return lv2
