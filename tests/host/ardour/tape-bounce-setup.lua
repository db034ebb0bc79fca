-- For tape-bounce.lua, in the home folder all the scripts share: a Lua effect whose tone is a
-- function of the song position alone (the same samples at the same place of every pass, nothing
-- carried from one pass to the next), and an export preset of 32-bit float WAV without dither,
-- so that two exports of a range can only differ by what the plug-in does.
local zu = dofile (os.getenv ("ZU_ARDOUR_LUA"))
local home = os.getenv ("HOME") .. "/.config/ardour7"
os.execute ("mkdir -p '" .. home .. "/scripts' '" .. home .. "/export'")

local function write (path, text)
	local f = io.open (path, "w")
	if not f then zu.fail ("cannot write " .. path) end
	f:write (text)
	f:close ()
end

write (home .. "/scripts/zu_song_tone.lua", [=[
ardour { ["type"] = "dsp", name = "Zu Song Tone", category = "Utility", license = "MIT", author = "Zu Sonvel",
	description = [[Two tones and a pulse a quarter second, computed from the song position while the
		transport rolls; silence when it stands]] }

function dsp_ioconfig () return { { audio_in = 2, audio_out = 2 } } end

local rate = 48000
function dsp_init (r) rate = r end

function dsp_run (ins, outs, n_samples)
	local rolling = Session:transport_rolling ()
	local at = Session:transport_sample ()
	for c = 1, #outs do
		local o = outs[c]:array ()
		local f = c == 1 and 997 or 661
		for i = 1, n_samples do
			local v = 0
			if rolling then
				local t = (at + i - 1) / rate
				v = 0.25 * math.sin (2 * math.pi * 220 * t) + 0.1 * math.sin (2 * math.pi * f * t)
				if t % 0.25 < 0.02 then v = v + 0.3 end
			end
			o[i] = v
		end
	end
end
]=])

write (home .. "/export/zu-float.preset", [[<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="6d0f5a52-6c1e-4a3b-9d7e-2f7f3c1b0a11" name="Zu float WAV">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="false" path="/tmp"/>
    <Field name="label" enabled="true"/>
    <Field name="session" enabled="false"/>
    <Field name="snapshot" enabled="false"/>
    <Field name="timespan" enabled="false"/>
    <Field name="revision" enabled="false"/>
    <Field name="time" enabled="false" value="T_None"/>
    <Field name="date" enabled="false" value="D_None"/>
  </ExportFilename>
</ExportPreset>
]])
zu.say ("song tone and float export preset written")
