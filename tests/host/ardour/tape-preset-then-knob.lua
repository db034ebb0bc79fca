-- Verdel Tape in a new session: a factory preset other than the first from the preset list, then
-- Saturation moved to 80, saved.
local zu = dofile (os.getenv ("ZU_ARDOUR_LUA"))
local session = zu.create ("tape")
local tape = zu.addPlugin (session, "Verdel Tape")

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
