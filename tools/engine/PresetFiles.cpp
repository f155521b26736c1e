#include "PresetFiles.h"

#include <juce_data_structures/juce_data_structures.h>

namespace
{
    // The VST3 SDK's preset file: a 48-byte header ("VST3", the format version, the component's
    // class ID as 32 ASCII digits, the offset of the chunk list), the chunks' data, then the list
    // ("List", the number of entries, and per entry the chunk's ID, offset and size). Integers are
    // little-endian; offsets and sizes 64 bits.
    constexpr int vst3PresetFormatVersion = 1;
    constexpr int vst3ClassIdLength = 32;

    // The framework's VST3 wrapper appends to the processor's state block eight zero bytes, its
    // private data, the private data's size (64 bits) and this marker, which it looks for when it
    // restores a state. For a processor without a bypass parameter of the framework's own kind (this
    // one's "Bypass" is an ordinary parameter) the private data is a value tree of this type holding
    // the state of the host bypass switch the wrapper adds: off, as in every saved setting.
    constexpr const char* juceVst3PrivateDataMarker = "JUCEPrivateData";

    // The class ID the framework's VST3 wrapper gives the plug-in's component: four 32-bit words,
    // the last two the manufacturer's and the plug-in's codes.
    constexpr juce::uint32 juceVst3ComponentWords[] = { 0xABCDEF01u, 0x9182FAEBu,
                                                        (juce::uint32)JucePlugin_ManufacturerCode,
                                                        (juce::uint32)JucePlugin_PluginCode };

    void writeChunkId (juce::MemoryOutputStream& out, const char* id)
    {
        out.write (id, 4);
    }

    /** A Turtle string literal: quotes, backslashes and line ends escaped. */
    juce::String turtleString (const juce::String& text)
    {
        return "\""
               + text.replace ("\\", "\\\\")
                     .replace ("\"", "\\\"")
                     .replace ("\n", "\\n")
                     .replace ("\r", "\\r")
               + "\"";
    }

    /** A file name that the manifest can name as a relative IRI as it is: letters, digits, ".",
        "-" and "_" only (a space, say, would have to be escaped). */
    juce::String turtleSafeFileName (const juce::String& presetName)
    {
        juce::String name;

        for (auto c : presetName)
        {
            const auto keeps =
                (juce::CharacterFunctions::isLetterOrDigit (c) && c < 128) || c == '.' || c == '-';
            name += keeps ? juce::String::charToString (c) : juce::String ("_");
        }

        return name.isEmpty() ? juce::String ("preset") : name;
    }

#if ! JUCE_WINDOWS
    juce::File home()
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    }
#endif

    juce::String realValueText (const juce::RangedAudioParameter& parameter)
    {
        // Float literals: some hosts (Ardour) apply only float port values.
        return juce::String (parameter.convertFrom0to1 (parameter.getValue()), 6);
    }
} // namespace

namespace PresetFiles
{
    juce::String vst3ComponentClassId()
    {
        juce::String id;

        for (auto word : juceVst3ComponentWords)
            id << juce::String::toHexString ((juce::int64)word).paddedLeft ('0', 8).toUpperCase();

        jassert (id.length() == vst3ClassIdLength);
        return id;
    }

    juce::MemoryBlock vst3ComponentState (const juce::MemoryBlock& stateBlock)
    {
        juce::ValueTree privateState (juceVst3PrivateDataMarker);
        privateState.setProperty ("Bypass", juce::var (false), nullptr);
        juce::MemoryOutputStream privateData;
        privateState.writeToStream (privateData);

        juce::MemoryOutputStream out;
        out.write (stateBlock.getData(), stateBlock.getSize());
        out.writeInt64 (0);
        out.write (privateData.getData(), privateData.getDataSize());
        out.writeInt64 ((juce::int64)privateData.getDataSize());
        out.write (juceVst3PrivateDataMarker, std::strlen (juceVst3PrivateDataMarker));
        return out.getMemoryBlock();
    }

    juce::MemoryBlock vst3Preset (VASHORNAudioProcessor& processor)
    {
        juce::MemoryBlock stateBlock;
        processor.getStateInformation (stateBlock);
        const auto component = vst3ComponentState (stateBlock);

        juce::MemoryOutputStream out;
        writeChunkId (out, "VST3");
        out.writeInt (vst3PresetFormatVersion);
        out << vst3ComponentClassId();
        const auto listOffsetPosition = out.getPosition();
        out.writeInt64 (0); // the chunk list's offset, known once the data is written

        const auto componentOffset = out.getPosition();
        out.write (component.getData(), component.getSize());

        const auto listOffset = out.getPosition();
        writeChunkId (out, "List");
        out.writeInt (1);
        writeChunkId (out, "Comp");
        out.writeInt64 (componentOffset);
        out.writeInt64 ((juce::int64)component.getSize());

        auto preset = out.getMemoryBlock();
        const auto littleEndianOffset = juce::ByteOrder::swapIfBigEndian ((juce::uint64)listOffset);
        preset.copyFrom (&littleEndianOffset, (int)listOffsetPosition, sizeof (littleEndianOffset));
        return preset;
    }

    Lv2Bundle lv2Preset (VASHORNAudioProcessor& processor, const juce::String& presetName)
    {
        const juce::String pluginUri (JucePlugin_LV2URI);
        Lv2Bundle bundle;
        bundle.presetFileName = turtleSafeFileName (presetName) + ".ttl";

        bundle.manifest << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                        << "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                        << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n"
                        << "<" << bundle.presetFileName << ">\n"
                        << "    a pset:Preset ;\n"
                        << "    lv2:appliesTo <" << pluginUri << "> ;\n"
                        << "    rdfs:seeAlso <" << bundle.presetFileName << "> .\n";

        juce::MemoryBlock stateBlock;
        processor.getStateInformation (stateBlock);

        auto& preset = bundle.preset;
        preset << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
               << "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
               << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
               << "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
               << "<>\n"
               << "    a pset:Preset ;\n"
               << "    lv2:appliesTo <" << pluginUri << "> ;\n"
               << "    rdfs:label " << turtleString (presetName) << " ;\n";

        // A value per control port, for hosts that apply only port values.
        for (const auto* id : ParameterIDs::all)
        {
            const auto* parameter = processor.parameters.getParameter (id);
            jassert (parameter != nullptr);
            preset << "    lv2:port [\n"
                   << "        lv2:symbol " << turtleString (id) << " ;\n"
                   << "        pset:value " << realValueText (*parameter) << "\n"
                   << "    ] ;\n";
        }

        // The state as the wrapper stores it: the state block's text form, a plain string.
        preset << "    state:state [\n"
               << "        <" << pluginUri << ":StateString> " << turtleString (stateBlock.toBase64Encoding())
               << "\n    ] .\n";
        return bundle;
    }

    juce::File userVst3PresetFolder()
    {
        const auto maker = fileNameFor (JucePlugin_Manufacturer);
        const auto product = fileNameFor (JucePlugin_Name);
#if JUCE_WINDOWS
        const auto root =
            juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("VST3 Presets");
#elif JUCE_MAC
        const auto root = home().getChildFile ("Library/Audio/Presets");
#else
        const auto root = home().getChildFile (".vst3/presets");
#endif
        return root.getChildFile (maker).getChildFile (product);
    }

    juce::File userLv2Folder()
    {
#if JUCE_LINUX || JUCE_BSD
        return home().getChildFile (".lv2");
#else
        return {};
#endif
    }

    juce::String fileNameFor (const juce::String& presetName)
    {
        const auto name = juce::File::createLegalFileName (presetName.trim());
        return name.isEmpty() ? juce::String ("preset") : name;
    }
} // namespace PresetFiles
