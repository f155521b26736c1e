/*
 * Builds the text of a Lua script in two parts: tables written from the processor's parameters and
 * the ride, then a fixed body that applies them. The parts meet in three Lua globals,
 * vashorn_recording, vashorn_setting and vashorn_ride, so a name or column order changed on one
 * side has to change on the other. In the script, factory returns the function Ardour runs, which
 * opens one undo step and calls vashorn_apply for each selected route. That function sets the
 * parameters first and then, when the ride has points, replaces the Threshold lane.
 */
#include "ArdourScript.h"

namespace
{
    /** A Lua string literal: backslashes, quotes and line ends escaped. */
    juce::String luaString (const juce::String& text)
    {
        // Backslashes go first: done later, they would also double the ones the other replacements
        // add. A name a"b becomes a\"b; with the quotes escaped first it would end as a\\"b, where
        // the quote closes the string early.
        return "\""
               + text.replace ("\\", "\\\\")
                     .replace ("\"", "\\\"")
                     .replace ("\n", "\\n")
                     .replace ("\r", "\\r")
               + "\"";
    }

    /** Text inside a Lua long bracket [[...]], which ends at the first "]]". */
    juce::String luaLongText (const juce::String& text)
    {
        // A long bracket knows no backslash escapes, so luaString's way does not work here; a
        // space parts the brackets instead, and a]]b becomes a] ]b.
        return text.replace ("]]", "] ]");
    }

    juce::String number (double value, int decimals)
    {
        return juce::String (value, decimals);
    }

    // The Lua that does the work, after the setting and the ride: find the insert, set its
    // parameters, write the lane. Ardour's ControlList holds the ride as steps (discrete), as the
    // renderer applies it: each value from its change until the next.
    constexpr const char* scriptBody = R"LUA(
-- The VASH ORN VST3 insert on a track, and its plug-in; nil when there is none.
local function vashorn_find_insert (route)
	local i = 0
	while true do
		local proc = route:nth_plugin (i)
		if proc:isnil () then return nil end
		local insert = proc:to_insert ()
		if not insert:isnil () and insert:type () == ARDOUR.PluginType.VST3
			and insert:plugin (0):name () == "VASH ORN" then
			return proc, insert:plugin (0)
		end
		i = i + 1
	end
end

-- The index of the plug-in's input parameter shown as `name`; nil when it has none.
local function vashorn_parameter_index (plugin, name)
	for i = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_input (i) and plugin:parameter_label (i) == name then return i end
	end
	return nil
end

-- Where the recording starts on the track: the start of its first region, in samples.
local function vashorn_recording_start (route)
	local start = nil
	for region in route:to_track ():playlist ():region_list ():iter () do
		local position = region:position ():samples ()
		if start == nil or position < start then start = position end
	end
	return start or 0
end

-- Applies the setting and the ride to the VASH ORN insert on `route`; returns an error message,
-- or nil when all is done.
function vashorn_apply (route)
	local proc, plugin = vashorn_find_insert (route)
	if proc == nil then
		return "the track \"" .. route:name () .. "\" has no VASH ORN (VST3) insert"
	end

	for _, setting in ipairs (vashorn_setting) do
		local index = vashorn_parameter_index (plugin, setting[1])
		if index == nil or not ARDOUR.LuaAPI.set_processor_param (proc, index, setting[2]) then
			return "cannot set VASH ORN's " .. setting[1]
		end
	end

	if #vashorn_ride == 0 then return nil end

	local threshold = vashorn_parameter_index (plugin, "Threshold")
	local list, control_list = ARDOUR.LuaAPI.plugin_automation (proc, threshold)
	if list:isnil () then return "VASH ORN's Threshold has no automation lane" end

	local start = vashorn_recording_start (route)
	local rate = Session:nominal_sample_rate ()
	local before = list:get_state ()
	control_list:clear_list ()
	control_list:set_interpolation (Evoral.InterpolationStyle.Discrete)
	for _, point in ipairs (vashorn_ride) do
		control_list:add (Temporal.timepos_t (start + math.floor (point[1] * rate + 0.5)), point[2], false, false)
	end
	Session:add_command (list:memento_command (before, list:get_state ()))

	local control = proc:to_automatable ():automation_control (
		Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, threshold), false)
	control:set_automation_state (ARDOUR.AutoState.Play)
	return nil
end

function factory () return function ()
	local routes = Editor:get_selection ().tracks:routelist ()
	if routes:empty () then
		LuaDialog.Message ("VASH ORN", "Select the track that holds the recording and its VASH ORN insert first.",
			LuaDialog.MessageType.Info, LuaDialog.ButtonType.Close):run ()
		return
	end

	Session:begin_reversible_command ("VASH ORN: " .. vashorn_recording)
	for route in routes:iter () do
		local problem = vashorn_apply (route)
		if problem ~= nil then
			LuaDialog.Message ("VASH ORN", problem, LuaDialog.MessageType.Warning, LuaDialog.ButtonType.Close):run ()
		end
	end
	Session:commit_reversible_command (nil)
end end
)LUA";
} // namespace

namespace ArdourScript
{
    // Writes the script from top to bottom in one pass, reading the parameters as they stand at
    // the time of the call. The ride's points keep the order they are given in; neither this nor
    // the Lua sorts them.
    juce::String make (VASHORNAudioProcessor& processor, const std::vector<std::pair<double, float>>& ride,
                       const juce::String& recordingName)
    {
        // Changes the wording of the description alone. The ride table is written either way, and
        // an empty one makes vashorn_apply return before it touches the lane.
        const auto ridden = ! ride.empty();
        juce::String script;
        // The recording's name lands in three kinds of Lua text, each with its own rule: escaped
        // in the quoted strings, with brackets parted in the long-bracket description, and with
        // line feeds turned into spaces in the "--" comment, which would otherwise end there and
        // leave the rest of the name to be read as code.
        script
            << "ardour {\n"
            << "\t[\"type\"] = \"EditorAction\",\n"
            << "\tname = " << luaString ("VASH ORN: " + recordingName) << ",\n"
            << "\tlicense = \"GPL-3.0-or-later\",\n"
            << "\tdescription = [[Sets the VASH ORN insert (VST3) on the selected tracks to the setting "
            << "vashorn-render used for " << luaLongText (recordingName)
            << (ridden ? ", and writes its ridden threshold into the insert's Threshold automation lane, "
                         "from the start of the track's first region, set to Play."
                       : ".")
            << "]]\n}\n\n"
            << "-- Made by vashorn-render " << VASHORN_VERSION << " for " << recordingName.replace ("\n", " ")
            << ". In Ardour: Edit > Lua Scripts > Script Manager,\n"
            << "-- \"Add/Set\" an action from this file, select the recording's track and run it; or paste\n"
            << "-- the whole file into Window > Scripting and run it there.\n\n"
            << "vashorn_recording = " << luaString (recordingName) << "\n\n"
            << "-- The setting: each parameter by the name the plug-in shows, the normalised value Ardour\n"
            << "-- sets a VST3 parameter by, and the real value.\n"
            << "vashorn_setting = {\n";

        // vashorn_apply sets the parameters in this order and stops with a message at the first
        // one it cannot find or set, leaving those before it changed.
        for (const auto* id : ParameterIDs::all)
        {
            auto* parameter = processor.parameters.getParameter (id);
            jassert (parameter != nullptr);
            // The Lua finds the parameter by comparing this name with the plug-in's label for
            // equality, so a name cut off at 64 characters would not match. It reads the first two
            // columns; the third is there for people.
            script << "\t{ " << luaString (parameter->getName (64)) << ", "
                   << number (parameter->getValue(), 8) << ", "
                   << luaString (parameter->getCurrentValueAsText()) << " },\n";
        }

        script
            << "}\n\n"
            << "-- The ride: seconds from the recording's start, the threshold's normalised value from then\n"
            << "-- on, and the threshold in dB.\n"
            << "vashorn_ride = {\n";

        auto* threshold = processor.parameters.getParameter (ParameterIDs::threshold);

        // Six decimals place a time to the microsecond, finer than a sample at 192 kHz (about 5.2
        // microseconds). The Lua rounds it to a sample and adds the region's start: 1.5 s at 48000
        // Hz is 72000 samples after it. The dB column is for reading and is not used.
        for (const auto& [seconds, thresholdDb] : ride)
            script << "\t{ " << number (seconds, 6) << ", "
                   << number (threshold->convertTo0to1 (thresholdDb), 8) << ", " << number (thresholdDb, 1)
                   << " },\n";

        // The body is appended as it stands, with nothing filled in; whatever varies between
        // recordings has to be in the tables above.
        script << "}\n" << scriptBody;
        return script;
    }
} // namespace ArdourScript
