-- Verdel Dozu Rare's LV2 in a new session: found under its URI, with its latency, and running.
local zu = dofile (os.getenv ("ZU_ARDOUR_LUA"))
local lv2 = dofile (os.getenv ("ZU_LV2_ARDOUR_LUA"))
local session = zu.create ("rare")
local rare = zu.addPlugin (session, "Verdel Dozu Rare", ARDOUR.PluginType.LV2)
zu.runCycles ()
lv2.check (rare, "https://zusonvel.com/plugins/verdel-dozu-rare")
session:save_state ("")
close_session ()
