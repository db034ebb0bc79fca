-- The session of tape-lv2-new.lua opened again: the plug-in comes back as the LV2 plug-in, and
-- saving it again gives the state it was given back (the preset's).
local zu = dofile (os.getenv ("ZU_ARDOUR_LUA"))
local lv2 = dofile (os.getenv ("ZU_LV2_ARDOUR_LUA"))
local session = zu.open ("lv2")
local tape = zu.findPlugin (session, "Verdel Tape")
zu.runCycles ()
lv2.check (tape)
-- A change elsewhere, so that Ardour saves the plug-in's state anew.
tape:deactivate ()
tape:activate ()
zu.runCycles (50)
session:save_state ("")
if lv2.savedState ("lv2") ~= lv2.kept ("preset-state") then zu.fail ("the reopened plug-in lost its state") end
zu.say ("the reopened plug-in saves the preset's state again")
close_session ()
