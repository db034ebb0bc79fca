-- Verdel Tape in a new session: how Ardour shows its choices and switches; a factory preset other
-- than the first from the preset list, then Saturation moved to 80, saved.
local zu = dofile (os.getenv ("ZU_ARDOUR_LUA"))
local session = zu.create ("tape")
local tape = zu.addPlugin (session, "Verdel Tape")

-- Machine and Speed move in their steps, the switches are switches, Saturation is continuous.
-- (Ardour 7.3 makes menus only of parameters with scale points, which it reads from LV2, LADSPA
-- and Lua plug-ins but not from a VST3: a VST3 list shows as a control with one stop per name.)
for _, c in ipairs ({ { "Machine", 4 }, { "Speed", 3 }, { "Standard", 0, true }, { "Auto gain", 0, true },
	{ "Noise", 0, true }, { "Tape stop", 0, true }, { "Saturation", 0 } }) do
	local d = zu.describe (tape, c[1])
	if d.rangesteps ~= c[2] or d.toggled ~= (c[3] or false) then
		zu.fail (string.format ("%s: %d steps, toggled %s", c[1], d.rangesteps, tostring (d.toggled)))
	end
end
zu.say ("Machine in 4 steps, Speed in 3, the switches toggle")

zu.loadPreset (tape, "Mastering 30 ips IEC")
if not zu.waitFor (function () return math.abs (zu.get (tape, "Saturation") - 0.35) < 1e-6 end) then
	zu.fail ("the preset did not set Saturation")
end
zu.near ("Saturation after the preset", zu.get (tape, "Saturation"), 0.35)

zu.set (tape, "Saturation", 0.8)
zu.runCycles ()
zu.near ("Saturation moved", zu.get (tape, "Saturation"), 0.8)
session:save_state ("")
close_session ()
