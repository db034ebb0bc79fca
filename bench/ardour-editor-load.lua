-- bench/ardour-editor-load's session, run by scripts/ardour: one stereo track carrying the plug-in
-- ZU_TITLE, and on it a take of the music ZU_MUSIC (interleaved stereo float at 48 kHz, a loop of
-- ZU_LOOP frames) recorded as ZU_JACK_PLAY plays it into the track's inputs, since Ardour's Lua
-- without its window has no import. A range of two whole loops (from 1 s, past the take's start)
-- is left for the bench to make the loop range. Prints the plug-in window's name and the home.
local zu = dofile (os.getenv ("ZU_ARDOUR_LUA"))
local title = os.getenv ("ZU_TITLE")
local loop = tonumber (os.getenv ("ZU_LOOP"))
local rate = 48000

local session = zu.create ("editor-load")
local insert = zu.addPlugin (session, title)
local track = session:route_by_name (title):to_track ()
zu.runCycles ()

-- The player as a client of the same server, into the track's inputs (Ardour's ports here have
-- no client name); its process id kept to end it.
local pidFile = zu.work .. "/player.pid"
os.execute (string.format ("'%s' '%s' ':%s/audio_in 1' ':%s/audio_in 2' >'%s/player.log' 2>&1 & echo $! >'%s'",
	os.getenv ("ZU_JACK_PLAY"), os.getenv ("ZU_MUSIC"), title, title, zu.work, pidFile))
zu.runCycles ()

local take = rate + 2 * loop + rate / 2
track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
session:maybe_enable_record (false)
session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
if not zu.waitFor (function () return session:transport_rolling () end) then zu.fail ("the transport does not roll") end
if not zu.waitFor (function () return session:transport_sample () >= take end, 60) then
	zu.fail ("the take did not reach " .. take .. " samples")
end
session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
if not zu.waitFor (function () return not session:transport_rolling () end) then zu.fail ("the transport does not stop") end
session:disable_record (false, false)
track:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
os.execute ("kill $(cat '" .. pidFile .. "')")
zu.runCycles ()

session:locations ():add_range (Temporal.timepos_t (rate), Temporal.timepos_t (rate + 2 * loop))
session:save_state ("")
zu.say ("window P-" .. track:to_stateful ():id ():to_s () .. "-" .. insert:to_stateful ():id ():to_s ())
zu.say ("home " .. os.getenv ("HOME"))
