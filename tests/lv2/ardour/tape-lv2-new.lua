-- Verdel Tape's LV2 in a new session: Ardour finds it under its URI with its latency, saves its
-- state through LV2 state, and a factory preset from the bundle changes that state.
local zu = dofile (os.getenv ("ZU_ARDOUR_LUA"))
local lv2 = dofile (os.getenv ("ZU_LV2_ARDOUR_LUA"))
local session = zu.create ("lv2")
local tape = zu.addPlugin (session, "Verdel Tape", ARDOUR.PluginType.LV2)
zu.runCycles ()
lv2.check (tape)
session:save_state ("")
local fresh = lv2.savedState ("lv2")

zu.loadPreset (tape, "Mastering 30 ips IEC")
zu.runCycles (50)
session:save_state ("")
local preset = lv2.savedState ("lv2")
if preset == fresh then zu.fail ("the preset did not change the saved state") end
lv2.keep ("preset-state", preset)
zu.say ("saved state with the preset: " .. #preset .. " characters")
close_session ()
