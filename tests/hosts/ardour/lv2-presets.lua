-- Prints the presets Ardour lists for an LV2 plug-in, as its plug-in window's preset menu lists
-- them ("preset <label> <user|factory>"), in a session made only for that.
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

local info = ARDOUR.LuaAPI.new_plugin_info (os.getenv ("VASHORN_LV2_URI"), ARDOUR.PluginType.LV2)
if info:isnil () then fail ("Ardour does not find the LV2 " .. os.getenv ("VASHORN_LV2_URI")) end

for preset in info:get_presets (false):iter () do
	print (string.format ("preset %s %s", preset.label, preset.user and "user" or "factory"))
end

close_session ()
quit ()
