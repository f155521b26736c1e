-- Appended to a script vashorn-render wrote (its <state>.ardour.lua) by ardour-ride.sh: loads the
-- session that create-session.lua made, runs the script's vashorn_apply on the track "Vocal" as
-- the script's editor action would on the selected track, prints the Threshold lane's state, and
-- exports the test signal on the playlist as a 32-bit float WAV, without dither or normalisation.
--
-- Everything it needs comes from the environment:
--   VASHORN_SESSION_DIR, VASHORN_SESSION_NAME: the session
--   VASHORN_INPUT_FRAMES: the length of the test signal in frames
--   VASHORN_EXPORT_DIR, VASHORN_EXPORT_PRESET, VASHORN_EXPORT_NAME: where the render goes

local function fail (message)
	print ("ERROR: " .. message)
	os.exit (1)
end

local frames = tonumber (os.getenv ("VASHORN_INPUT_FRAMES"))
local exportDir = os.getenv ("VASHORN_EXPORT_DIR")

AudioEngine:set_backend ("None (Dummy)", "", "")
if not load_session (os.getenv ("VASHORN_SESSION_DIR"), os.getenv ("VASHORN_SESSION_NAME")) then
	fail ("cannot load the session")
end

local track = Session:route_by_name ("Vocal")
if track:isnil () then fail ("the session has no track \"Vocal\"") end

Session:begin_reversible_command ("VASH ORN")
local problem = vashorn_apply (track)
Session:commit_reversible_command (nil)
if problem ~= nil then fail ("the script's vashorn_apply: " .. problem) end

local insert = track:nth_plugin (0)
local plugin = insert:to_insert ():plugin (0)
for i = 0, plugin:parameter_count () - 1 do
	if plugin:parameter_is_input (i) and plugin:parameter_label (i) == "Threshold" then
		local list, control_list = ARDOUR.LuaAPI.plugin_automation (insert, i)
		local control = insert:to_automatable ():automation_control (
			Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, i), false)
		print (string.format ("threshold lane: %d points, %s, %s", control_list:size (),
			control:automation_state () == ARDOUR.AutoState.Play and "Play" or "not Play",
			control_list:interpolation () == Evoral.InterpolationStyle.Discrete and "steps" or "interpolated"))
	end
end

local exporter = Session:simple_export ()
exporter:set_name (os.getenv ("VASHORN_EXPORT_NAME"))
exporter:set_folder (exportDir)
exporter:set_range (0, frames)
if not exporter:set_preset (os.getenv ("VASHORN_EXPORT_PRESET")) then fail ("Ardour does not know the export preset") end
if not exporter:check_outputs () then fail ("the export has no outputs") end
if not exporter:run_export () then fail ("the export failed") end
print ("exported " .. exportDir .. "/" .. os.getenv ("VASHORN_EXPORT_NAME") .. ".wav")

close_session ()
quit ()
