-- Creates an Ardour session with two stereo tracks, "VST3" and "LV2", each holding "VASH ORN" in
-- that format as its first insert, with the threshold and the frequency set, and saves it.
--
-- Run by ardour7-lua; everything it needs comes from the environment:
--   VASHORN_SESSION_DIR, VASHORN_SESSION_NAME: the session
--   VASHORN_LV2_URI: the LV2 (found on LV2_PATH)
--   VASHORN_THRESHOLD_DB, VASHORN_FREQUENCY_HZ: the settings, in real units

local function fail (message)
	print ("ERROR: " .. message)
	os.exit (1)
end

local thresholdDb = tonumber (os.getenv ("VASHORN_THRESHOLD_DB"))
local frequencyHz = tonumber (os.getenv ("VASHORN_FREQUENCY_HZ"))

-- A VST3 parameter is set by its normalised value (the proportion of the range, raised to the
-- power of the range's skew), an LV2 control port by its value in real units.
local settings = {
	VST3 = { Threshold = (thresholdDb + 80) / 70, Frequency = ((frequencyHz - 1000) / 19000) ^ 0.3 },
	LV2 = { Threshold = thresholdDb, Frequency = frequencyHz },
}

local function addTrack (name, pluginType, pluginName)
	local tracks = Session:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, false)
	local insert = ARDOUR.LuaAPI.new_plugin (Session, pluginName, pluginType, "")
	if insert:isnil () then
		fail ("Ardour does not know the " .. name .. " \"" .. pluginName .. "\"")
	end
	if tracks:front ():add_processor_by_index (insert, 0, nil, true) ~= 0 then
		fail ("cannot insert the " .. name .. " on its track")
	end

	-- set_processor_param counts the plug-in's controls, inputs and outputs, in port order.
	local plugin = insert:to_insert ():plugin (0)
	local control = -1
	for port = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_control (port) then
			control = control + 1
			local value = settings[name][plugin:parameter_label (port)]
			if value ~= nil and plugin:parameter_is_input (port) then
				if not ARDOUR.LuaAPI.set_processor_param (insert, control, value) then
					fail ("cannot set the " .. name .. "'s " .. plugin:parameter_label (port))
				end
				print (string.format ("%s: %s set to %g", name, plugin:parameter_label (port), value))
			end
		end
	end
end

AudioEngine:set_backend ("None (Dummy)", "", "")
if not create_session (os.getenv ("VASHORN_SESSION_DIR"), os.getenv ("VASHORN_SESSION_NAME"), 48000) then
	fail ("cannot create the session")
end

addTrack ("VST3", ARDOUR.PluginType.VST3, "VASH ORN")
addTrack ("LV2", ARDOUR.PluginType.LV2, os.getenv ("VASHORN_LV2_URI"))

-- The LV2 takes its control ports' values into its parameters when it runs: let the engine run a
-- few cycles, so that the state it saves holds them too.
ARDOUR.LuaAPI.usleep (500000)

Session:save_state ("")
close_session ()
quit ()
