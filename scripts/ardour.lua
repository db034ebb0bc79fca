-- Helpers for the scripts scripts/ardour runs in ardour7-lua: a session on the JACK server the
-- driver started, a plug-in on a stereo track, its parameters by their names and its presets.
-- Values are the host's normalised ones (0..1), as Ardour stores them for a VST3.
local zu = {}

-- The script's work folder (scripts/ardour passes it as the first argument).
zu.work = arg[1] or "."

function zu.fail (text)
	error ("zu: FAIL " .. text, 0)
end

function zu.say (text)
	print ("zu: " .. text)
end

-- A new session NAME in the work folder, on JACK.
function zu.create (name)
	AudioEngine:set_backend ("JACK", "", "")
	local s = create_session (zu.work .. "/" .. name, name, 48000)
	if not s then zu.fail ("cannot create session " .. name) end
	return s
end

-- The session NAME made by zu.create, opened again.
function zu.open (name)
	AudioEngine:set_backend ("JACK", "", "")
	local s = load_session (zu.work .. "/" .. name, name)
	if not s then zu.fail ("cannot open session " .. name) end
	return s
end

-- A stereo track with the plug-in NAME of TYPE (ARDOUR.PluginType.VST3 by default) as its first
-- processor; gives its plug-in insert.
function zu.addPlugin (session, name, type)
	local tracks = session:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, true)
	local proc = ARDOUR.LuaAPI.new_plugin (session, name, type or ARDOUR.PluginType.VST3, "")
	if proc:isnil () then zu.fail ("no plug-in named " .. name) end
	tracks:front ():add_processor_by_index (proc, 0, nil, true)
	return proc:to_insert ()
end

-- The first plug-in insert named NAME in the session.
function zu.findPlugin (session, name)
	for route in session:get_routes ():iter () do
		local i = 0
		while true do
			local proc = route:nth_plugin (i)
			if proc:isnil () then break end
			if proc:name () == name then return proc:to_insert () end
			i = i + 1
		end
	end
	zu.fail ("no plug-in " .. name .. " in the session")
end

-- The index of the parameter labelled LABEL.
function zu.param (insert, label)
	local plug = insert:plugin (0)
	for i = 0, plug:parameter_count () - 1 do
		if plug:parameter_label (i) == label then return i end
	end
	zu.fail ("no parameter " .. label)
end

-- The parameter's value and Ardour's description of it (lower, upper, toggled, enumeration...).
function zu.get (insert, label)
	local value = ARDOUR.LuaAPI.get_plugin_insert_param (insert, zu.param (insert, label))
	return value
end

function zu.describe (insert, label)
	local _, t = insert:plugin (0):get_parameter_descriptor (zu.param (insert, label), ARDOUR.ParameterDescriptor ())
	return t[2]
end

function zu.set (insert, label, value)
	ARDOUR.LuaAPI.set_plugin_insert_param (insert, zu.param (insert, label), value)
end

-- Loads the preset labelled LABEL from the plug-in's preset list, as Ardour's preset menu does.
function zu.loadPreset (insert, label)
	local plug = insert:plugin (0)
	local preset = plug:preset_by_label (label)
	if not preset then zu.fail ("no preset " .. label) end
	if not plug:load_preset (preset) then zu.fail ("preset " .. label .. " did not load") end
end

-- Waits (up to SECONDS, 5 by default) until CONDITION () holds; the plug-in answers some calls
-- from its own thread, and the audio runs on JACK's.
function zu.waitFor (condition, seconds)
	local deadline = ARDOUR.LuaAPI.monotonic_time () + (seconds or 5) * 1e6
	while not condition () do
		if ARDOUR.LuaAPI.monotonic_time () > deadline then return false end
		ARDOUR.LuaAPI.usleep (20000)
	end
	return true
end

-- Waits for COUNT (20 by default) cycles of the audio engine: what the plug-in and Ardour hand
-- each other with the audio has then arrived.
function zu.runCycles (count)
	if not ARDOUR.LuaAPI.wait_for_process_callback (count or 20, 10000) then zu.fail ("the engine does not run") end
end

-- Fails unless VALUE is within TOLERANCE (1e-6 by default) of EXPECTED.
function zu.near (what, value, expected, tolerance)
	if math.abs (value - expected) > (tolerance or 1e-6) then
		zu.fail (string.format ("%s: %.6f, expected %.6f", what, value, expected))
	end
	zu.say (string.format ("%s %.6f", what, value))
end

return zu
