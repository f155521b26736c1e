-- Creates an Ardour session with one stereo track named "Vocal" whose first insert is the VST3
-- "VASH ORN" and whose playlist holds the test signal, and prints the plug-in's parameters as
-- "parameter <index>: <name>" lines.
--
-- Run by ardour7-lua; everything it needs comes from the environment:
--   VASHORN_SESSION_DIR, VASHORN_SESSION_NAME, VASHORN_SAMPLE_RATE: the session
--   VASHORN_INPUT_WAV, VASHORN_INPUT_FRAMES: the stereo test signal and its length in frames

local function fail (message)
	print ("ERROR: " .. message)
	os.exit (1)
end

local dir = os.getenv ("VASHORN_SESSION_DIR")
local name = os.getenv ("VASHORN_SESSION_NAME")
local rate = tonumber (os.getenv ("VASHORN_SAMPLE_RATE"))
local wav = os.getenv ("VASHORN_INPUT_WAV")
local frames = tonumber (os.getenv ("VASHORN_INPUT_FRAMES"))

-- This Lua build has no import, so the test signal goes onto the track's playlist through the
-- session file: one source per channel of the WAV file, and one region over the whole file,
-- starting at 0, without fades.
local function addTestSignalToSessionFile ()
	local path = dir .. "/" .. name .. ".ardour"
	local file = io.open (path) or fail ("cannot read " .. path)
	local xml = file:read ("a")
	file:close ()

	-- Session times are "a" followed by superclock ticks (282240000 per second); a length also
	-- names the position it starts from.
	local length = string.format ("a%d@a0", frames * 282240000 // rate)

	local sources = string.format ([[<Sources>
    <Source name="%s" type="audio" id="900001" channel="0"/>
    <Source name="%s" type="audio" id="900002" channel="1"/>
  </Sources>]], wav, wav)
	local region = string.format ([[name="test-signal" type="audio" position="a0" start="a0" length="%s" ]]
		.. [[channels="2" source-0="900001" source-1="900002" master-source-0="900001" ]]
		.. [[master-source-1="900002" fade-in-active="0" fade-out-active="0"]], length)

	local count
	xml, count = xml:gsub ("<Sources/>", function () return sources end, 1)
	if count ~= 1 then fail ("the session file has sources already") end
	xml, count = xml:gsub ("<Regions/>", function ()
		return '<Regions>\n    <Region id="900003" whole-file="1" ' .. region .. '/>\n  </Regions>'
	end, 1)
	if count ~= 1 then fail ("the session file has regions already") end
	xml, count = xml:gsub ('(<Playlist [^>]*name="Vocal"[^>]*)/>', function (playlist)
		return playlist .. '>\n      <Region id="900004" whole-file="0" ' .. region .. '/>\n    </Playlist>'
	end, 1)
	if count ~= 1 then fail ("the session file has no empty playlist \"Vocal\"") end

	file = io.open (path, "w") or fail ("cannot write " .. path)
	file:write (xml)
	file:close ()
end

AudioEngine:set_backend ("None (Dummy)", "", "")

if not create_session (dir, name, rate) then
	fail ("cannot create the session " .. dir)
end

-- Two inputs, two outputs, inputs left unconnected: the track plays only what is on its playlist.
local tracks = Session:new_audio_track (2, 2, nil, 1, "Vocal", ARDOUR.PresentationInfo.max_order,
	ARDOUR.TrackMode.Normal, false)
local track = tracks:front ()

local insert = ARDOUR.LuaAPI.new_plugin (Session, "VASH ORN", ARDOUR.PluginType.VST3, "")
if insert:isnil () then
	fail ("Ardour does not know the VST3 \"VASH ORN\": the scan did not reach its plug-in cache")
end

if track:add_processor_by_index (insert, 0, nil, true) ~= 0 then
	fail ("cannot insert the plug-in on the track")
end

local plugin = insert:to_insert ():plugin (0)
for i = 0, plugin:parameter_count () - 1 do
	if plugin:parameter_is_input (i) then
		print (string.format ("parameter %d: %s", i, plugin:parameter_label (i)))
	end
end

print (string.format ("plug-in latency: %d samples", insert:signal_latency ()))

Session:save_state ("")
close_session ()
addTestSignalToSessionFile ()
quit ()
