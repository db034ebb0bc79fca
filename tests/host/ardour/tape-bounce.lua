-- Two exports of the same range (10 s to 12 s) of a session, each by an Ardour of its own (run this
-- script twice, after tape-bounce-setup.lua): the first right after the session was made, the second
-- after the session was opened again and its transport played elsewhere and stopped. Verdel Tape
-- gives the same samples, since a start of the transport restarts it from the song position.
-- One export a process: Ardour 7.3 now and then frees an export channel twice when an exporter is
-- used again or collected (with Verdel Tape on the track about one run in four; with a Lua plug-in
-- of no latency in its place, none in eight), so this check is not among those CTest runs.
local zu = dofile (os.getenv ("ZU_ARDOUR_LUA"))
local rate = 48000
local firstFile = zu.work .. "/first-export.raw"
local f = io.open (firstFile, "rb")
local first = f and f:read ("a")
if f then f:close () end

local session
if not first then
	session = zu.create ("bounce")
	local track = session:new_audio_track (2, 2, nil, 1, "song", ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, true):front ()
	local tone = ARDOUR.LuaAPI.new_plugin (session, "Zu Song Tone", ARDOUR.PluginType.Lua, "")
	if tone:isnil () then zu.fail ("no Zu Song Tone (did tape-bounce-setup.lua run?)") end
	track:add_processor_by_index (tone, 0, nil, true)
	local proc = ARDOUR.LuaAPI.new_plugin (session, "Verdel Tape", ARDOUR.PluginType.VST3, "")
	if proc:isnil () then zu.fail ("no plug-in named Verdel Tape") end
	track:add_processor_by_index (proc, 1, nil, true)
	-- Everything that draws on chance or carries a history: wow and flutter and hiss (the
	-- defaults), dropouts, hum and print-through.
	local tape = proc:to_insert ()
	for _, c in ipairs ({ { "Dropouts", 0.75 }, { "Hum", 0.75 }, { "Print-through", 0.75 } }) do
		zu.set (tape, c[1], c[2])
	end
	zu.runCycles ()
	session:save_state ("")
else
	session = zu.open ("bounce")
	zu.runCycles ()
	local function play (from, cycles)
		session:request_locate (from, false, ARDOUR.LocateTransportDisposition.MustRoll,
			ARDOUR.TransportRequestSource.TRS_UI)
		if not zu.waitFor (function () return session:transport_rolling () end) then
			zu.fail ("the transport does not roll")
		end
		zu.runCycles (cycles)
		session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
		if not zu.waitFor (function () return not session:transport_rolling () end) then
			zu.fail ("the transport does not stop")
		end
		zu.runCycles ()
	end
	play (3 * rate, 60)
	play (30 * rate, 30)
end

-- The range as 32-bit float WAV (the preset tape-bounce-setup.lua wrote); its samples.
local function export ()
	local e = session:simple_export ()
	e:set_preset ("6d0f5a52-6c1e-4a3b-9d7e-2f7f3c1b0a11")
	e:set_folder (zu.work)
	e:set_name ("bounce")
	e:set_range (10 * rate, 12 * rate)
	if not e:check_outputs () then zu.fail ("nothing to export") end
	if not e:run_export () then zu.fail ("the export failed") end
	e = nil
	collectgarbage ()
	-- Ardour names the file after the preset's fields: the newest WAV, removed once read.
	local p = io.popen ("ls -t '" .. zu.work .. "'/*.wav 2>/dev/null")
	local file = p:read ("l")
	p:close ()
	if not file then zu.fail ("the export wrote no WAV") end
	local w = io.open (file, "rb")
	local bytes = w:read ("a")
	w:close ()
	os.remove (file)
	local at = 13
	while at + 8 <= #bytes do
		local id, size = string.unpack ("<c4I4", bytes, at)
		if id == "fmt " then
			local tag, channels, _, _, _, bits = string.unpack ("<I2I2I4I4I2I2", bytes, at + 8)
			if not ((tag == 3 or tag == 0xFFFE) and bits == 32 and channels == 2) then
				zu.fail (string.format ("the export is not 32-bit float stereo (format %d, %d bits, %d channels)", tag,
					bits, channels))
			end
		end
		if id == "data" then return bytes:sub (at + 8, at + 7 + size) end
		at = at + 8 + size + size % 2
	end
	zu.fail (file .. " has no data chunk")
end

local samples = export ()
if not first then
	local out = io.open (firstFile, "wb")
	out:write (samples)
	out:close ()
	zu.say (string.format ("first export of 10-12 s: %d samples", #samples // 4))
else
	local count = #first // 4
	if count < rate then zu.fail (string.format ("the export holds %d samples", count)) end
	local peak, worst = 0, 0
	for i = 1, count do
		local a = string.unpack ("<f", first, 4 * i - 3)
		local b = string.unpack ("<f", samples, 4 * i - 3)
		peak = math.max (peak, math.abs (a))
		worst = math.max (worst, math.abs (a - b))
	end
	if peak < 0.05 then zu.fail (string.format ("the export is nearly silent (peak %.4f)", peak)) end
	zu.say (string.format ("second export after the transport played elsewhere: %d samples, peak %.3f, "
		.. "largest difference %.3g", count, peak, worst))
	if #first ~= #samples or worst ~= 0 then zu.fail ("the two exports differ") end
end
close_session ()
