-- The session of tape-preset-then-knob.lua opened again: the knob moved after the preset keeps its
-- value once the audio runs, the preset is still the one named, and saving again keeps the value
-- (run twice, the second run reads what the first saved).
local zu = dofile (os.getenv ("ZU_ARDOUR_LUA"))
local session = zu.open ("tape")
local tape = zu.findPlugin (session, "Verdel Tape")

zu.runCycles ()
zu.near ("Saturation reopened", zu.get (tape, "Saturation"), 0.8)
if tape:plugin (0):last_preset ().label ~= "Mastering 30 ips IEC" then
	zu.fail ("the preset's name was lost: " .. tape:plugin (0):last_preset ().label)
end
session:save_state ("")
close_session ()
