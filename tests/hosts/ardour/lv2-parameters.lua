-- Prints how Ardour describes an LV2 plug-in's patch parameters (its property controls, which its
-- generic plug-in window shows), one line each: "parameter <label>|<format>|<toggle or not>", where
-- the format is what Ardour prints a value with (taken from the parameter's unit), in a session
-- made only for that.
--
-- Everything it needs comes from the environment:
--   VASHORN_SESSION_DIR, VASHORN_SESSION_NAME: where the throwaway session goes
--   VASHORN_LV2_URI: the plug-in (found on LV2_PATH)

local function fail (message)
	print ("ERROR: " .. message)
	os.exit (1)
end

AudioEngine:set_backend ("None (Dummy)", "", "")
if not create_session (os.getenv ("VASHORN_SESSION_DIR"), os.getenv ("VASHORN_SESSION_NAME"), 48000) then
	fail ("cannot create the session")
end

local tracks = Session:new_audio_track (2, 2, nil, 1, "LV2", ARDOUR.PresentationInfo.max_order,
	ARDOUR.TrackMode.Normal, true)
local plugin = ARDOUR.LuaAPI.new_plugin (Session, os.getenv ("VASHORN_LV2_URI"), ARDOUR.PluginType.LV2, "")
if plugin:isnil () then fail ("Ardour does not find the LV2 " .. os.getenv ("VASHORN_LV2_URI")) end
tracks:front ():add_processor_by_index (plugin, 0, nil, true)

local controls = plugin:to_automatable ()
for parameter in controls:all_automatable_params ():iter () do
	-- The controls of its ports are PluginAutomation; Ardour 7.3's Lua has no name for the type of the
	-- property controls (PluginPropertyAutomation), the plug-in's only others.
	if parameter:type () ~= ARDOUR.AutomationType.PluginAutomation then
		local description = controls:automation_control (parameter, false):desc ()
		print (string.format ("parameter %s|%s|%s", description.label, description.print_fmt,
			description.toggled and "toggle" or "value"))
	end
end

close_session ()
quit ()
