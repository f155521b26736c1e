-- Loads the session that create-session.lua made, sets the VST3's parameters on the track
-- "Vocal", and exports the test signal on its playlist as a 32-bit float WAV file, without dither
-- or normalisation.
--
-- One render per process: this Ardour deadlocks when one process closes a session and loads
-- another, crashes on a second exporter in one session, and writes an empty file when one
-- exporter runs twice. Everything it needs comes from the environment:
--   VASHORN_SESSION_DIR, VASHORN_SESSION_NAME: the session
--   VASHORN_INPUT_FRAMES: the length of the test signal in frames
--   VASHORN_EXPORT_DIR, VASHORN_EXPORT_PRESET, VASHORN_EXPORT_NAME: where the render goes, the
--     export preset's ID and the file's name without extension
--   VASHORN_THRESHOLD_DB, VASHORN_FREQUENCY_HZ, VASHORN_RATIO, VASHORN_BYPASS: the settings, in
--     real units (the bypass as 0 or 1)

local function fail (message)
	print ("ERROR: " .. message)
	os.exit (1)
end

local dir = os.getenv ("VASHORN_SESSION_DIR")
local name = os.getenv ("VASHORN_SESSION_NAME")
local frames = tonumber (os.getenv ("VASHORN_INPUT_FRAMES"))
local exportDir = os.getenv ("VASHORN_EXPORT_DIR")
local exportPreset = os.getenv ("VASHORN_EXPORT_PRESET")

-- The host sets a VST3 parameter by its normalised value: the proportion of the range, raised to
-- the power of the range's skew.
local ranges = {
	Threshold = { start = -80, stop = -10, skew = 1.0 },
	Frequency = { start = 1000, stop = 20000, skew = 0.3 },
	Ratio = { start = 1, stop = 50, skew = 1.0 },
	Bypass = { start = 0, stop = 1, skew = 1.0 },
}

local function normalised (parameterName, realValue)
	local range = ranges[parameterName]
	return ((realValue - range.start) / (range.stop - range.start)) ^ range.skew
end

local function setParameter (insert, plugin, parameterName, realValue)
	-- The first parameter of that name: the plug-in's own come first, the VST3 wrapper's host
	-- bypass last.
	for i = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_input (i) and plugin:parameter_label (i) == parameterName then
			local value = normalised (parameterName, realValue)
			if not ARDOUR.LuaAPI.set_processor_param (insert, i, value) then
				fail ("cannot set " .. parameterName)
			end
			print (string.format ("set %s (parameter %d) to %g: normalised %.6f, read back %.6f",
				parameterName, i, realValue, value, ARDOUR.LuaAPI.get_processor_param (insert, i)))
			return
		end
	end
	fail ("the plug-in has no parameter " .. parameterName)
end

local function export (fileName)
	local exporter = Session:simple_export ()
	exporter:set_name (fileName)
	exporter:set_folder (exportDir)
	exporter:set_range (0, frames)
	if not exporter:set_preset (exportPreset) then fail ("Ardour does not know the export preset") end
	if not exporter:check_outputs () then fail ("the export has no outputs") end
	if not exporter:run_export () then fail ("the export of " .. fileName .. " failed") end
	print ("exported " .. exportDir .. "/" .. fileName .. ".wav")
end

AudioEngine:set_backend ("None (Dummy)", "", "")
if not load_session (dir, name) then fail ("cannot load the session " .. dir) end

local track = Session:route_by_name ("Vocal")
if track:isnil () then fail ("the session has no track \"Vocal\"") end

local regions = track:to_track ():playlist ():region_list ()
if regions:size () ~= 1 then fail ("the track's playlist does not hold the test signal") end
for region in regions:iter () do
	print (string.format ("region %s: %d frames at %d", region:name (), region:length ():samples (),
		region:position ():samples ()))
end

print (string.format ("engine: %d frames per cycle at %d Hz", Session:get_block_size (),
	Session:nominal_sample_rate ()))

local insert = track:nth_plugin (0)
if insert:isnil () then fail ("the track has no plug-in") end
local plugin = insert:to_insert ():plugin (0)

setParameter (insert, plugin, "Threshold", tonumber (os.getenv ("VASHORN_THRESHOLD_DB")))
setParameter (insert, plugin, "Frequency", tonumber (os.getenv ("VASHORN_FREQUENCY_HZ")))
setParameter (insert, plugin, "Ratio", tonumber (os.getenv ("VASHORN_RATIO")))
setParameter (insert, plugin, "Bypass", tonumber (os.getenv ("VASHORN_BYPASS")))
export (os.getenv ("VASHORN_EXPORT_NAME"))

close_session ()
quit ()
