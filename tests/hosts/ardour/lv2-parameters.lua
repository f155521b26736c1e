-- Prints how Ardour describes an LV2 plug-in's parameters and what values it shows for them: the
-- controls its generic plug-in window is built from (the plug-in's patch properties and its control
-- ports), through the same objects and the same get_value () that window reads.
--
-- With VASHORN_STAGE=create it makes a session with the plug-in on a stereo track and prints, for
-- each control, "parameter <label>|<format>|<kind>|<property or port>" (the format is what Ardour
-- prints a value with, taken from the unit; the kind is toggle, enumeration or value), then the
-- values "value <stage>|<label>|<value>" at these stages:
--   fresh     the plug-in as inserted
--   preset-L  after loading the plug-in's preset "L" through Ardour, as its preset menu does
--   edited    after setting Attack, Release and Ratio through Ardour's controls, as the generic
--             window's sliders do (to 15.5 ms, 207 ms, 7.3:1)
-- and saves the session. With VASHORN_STAGE=reopen it opens that session again and prints the
-- values at the stage "reopened".
--
-- Everything it needs comes from the environment:
--   VASHORN_SESSION_DIR, VASHORN_SESSION_NAME: the session
--   VASHORN_LV2_URI: the plug-in (found on LV2_PATH)
--   VASHORN_STAGE: create or reopen

local function fail (message)
	print ("ERROR: " .. message)
	os.exit (1)
end

local dir = os.getenv ("VASHORN_SESSION_DIR")
local name = os.getenv ("VASHORN_SESSION_NAME")
local stage = os.getenv ("VASHORN_STAGE")

-- What a slider in the generic window sets, by label, in the parameters' units.
local edits = { Attack = 15.5, Release = 207, Ratio = 7.3 }

-- The controls Ardour offers to automate: the plug-in's property controls (Ardour 7.3's Lua has no
-- name for their type, PluginPropertyAutomation), which its generic window shows all of, and the
-- controls of the ports not marked pprops:notAutomatic. The window shows the ports not marked
-- pprops:notOnGUI; the plug-in marks its parameters' ports with both or neither (the package test
-- checks it), and its designated ports (Enabled, Free Wheeling) are automated but not shown.
local function controlsOf (insert)
	local automatable = insert:to_automatable ()
	local controls = {}
	for parameter in automatable:all_automatable_params ():iter () do
		local control = automatable:automation_control (parameter, false)
		local kind = parameter:type () == ARDOUR.AutomationType.PluginAutomation and "port" or "property"
		if not control:isnil () then
			controls[#controls + 1] = { control = control, kind = kind }
		end
	end
	return controls
end

local function printValues (label, controls)
	-- Ardour applies what it sets on the next cycles: let the engine run a few.
	ARDOUR.LuaAPI.usleep (300000)
	for _, entry in ipairs (controls) do
		print (string.format ("value %s|%s|%.6g", label, entry.control:desc ().label, entry.control:get_value ()))
	end
end

local function pluginOn (route)
	local insert = route:nth_plugin (0)
	if insert:isnil () then fail ("the track has no plug-in") end
	return insert
end

AudioEngine:set_backend ("None (Dummy)", "", "")

if stage == "create" then
	if not create_session (dir, name, 48000) then fail ("cannot create the session") end

	local tracks = Session:new_audio_track (2, 2, nil, 1, "LV2", ARDOUR.PresentationInfo.max_order,
		ARDOUR.TrackMode.Normal, true)
	local plugin = ARDOUR.LuaAPI.new_plugin (Session, os.getenv ("VASHORN_LV2_URI"), ARDOUR.PluginType.LV2, "")
	if plugin:isnil () then fail ("Ardour does not find the LV2 " .. os.getenv ("VASHORN_LV2_URI")) end
	if tracks:front ():add_processor_by_index (plugin, 0, nil, true) ~= 0 then fail ("cannot insert the LV2") end

	local controls = controlsOf (plugin)
	for _, entry in ipairs (controls) do
		local description = entry.control:desc ()
		local kind = description.toggled and "toggle" or (description.enumeration and "enumeration" or "value")
		print (string.format ("parameter %s|%s|%s|%s", description.label, description.print_fmt, kind, entry.kind))
	end
	printValues ("fresh", controls)

	local lv2 = plugin:to_insert ():plugin (0)
	local preset = lv2:preset_by_label ("L")
	if preset == nil or not lv2:load_preset (preset) then fail ("Ardour cannot load the LV2's preset \"L\"") end
	printValues ("preset-L", controls)

	for _, entry in ipairs (controls) do
		local value = edits[entry.control:desc ().label]
		if value ~= nil then entry.control:set_value (value, PBD.GroupControlDisposition.NoGroup) end
	end
	printValues ("edited", controls)

	Session:save_state ("")
elseif stage == "reopen" then
	if not load_session (dir, name) then fail ("cannot open the session " .. dir) end
	local route = Session:route_by_name ("LV2")
	if route:isnil () then fail ("the session has no track \"LV2\"") end
	printValues ("reopened", controlsOf (pluginOn (route)))
else
	fail ("VASHORN_STAGE is neither create nor reopen")
end

close_session ()
quit ()
