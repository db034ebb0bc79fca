-- Reopened once more, another preset still takes over every setting it names.
local zu = dofile (os.getenv ("ZU_ARDOUR_LUA"))
local session = zu.open ("tape")
local tape = zu.findPlugin (session, "Verdel Tape")

zu.runCycles ()
zu.loadPreset (tape, "Cassette 1⅞ ips Worn")
if not zu.waitFor (function () return zu.get (tape, "Machine") == 1.0 end) then
	zu.fail ("the preset did not choose the cassette")
end
zu.runCycles ()
zu.near ("Machine after the next preset", zu.get (tape, "Machine"), 1.0)
zu.near ("Speed after the next preset", zu.get (tape, "Speed"), 0.0)
zu.near ("Saturation after the next preset", zu.get (tape, "Saturation"), 0.6)
close_session ()
