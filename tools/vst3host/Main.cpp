// vashorn-vst3host: loads a VST3 plug-in through the framework's VST3 hosting, as a DAW does, and
// checks or renders it. The Windows build's tests run it under Wine against the built VASH ORN.vst3;
// the release tests run it against the VST3 as each package installs it.
//
//   vashorn-vst3host check PLUGIN.vst3 STATE
//       the plug-in's parameters (the seven expected ones by name, then only the host's bypass switch
//       that the framework's VST3 wrapper adds), and its state round trip:
//       STATE (a plug-in state block, as `vashorn-render --save-state` writes it) loaded into one
//       instance, that instance's state loaded into a second one; both must then agree on every
//       parameter, and the second must save exactly what the first saved
//   vashorn-vst3host render PLUGIN.vst3 STATE IN.wav OUT.wav
//       loads STATE and renders IN.wav in blocks of 512 frames into OUT.wav (32-bit float), a mono
//       file through both inputs, as vashorn-render does; a STATE named *.vstpreset is loaded as a
//       host loads a preset from its browser (the framework's VST3 preset-file reader)
//   vashorn-vst3host component-state PLUGIN.vst3 STATE OUT
//       loads STATE (a state block or a .vstpreset, as above) and writes into OUT the bytes the
//       plug-in's component then saves as its VST3 state, what a host stores in a project
//   vashorn-vst3host editor PLUGIN.vst3 STATE SECONDS
//       opens the plug-in's editor as a DAW does when it reopens a project: STATE loaded first,
//       the editor made before any window holds it and shown in a window named
//       "vashorn-vst3host editor" a moment later; after SECONDS it prints the parameters' values
//       (as the check command does) and ends. Needs an X display.
//
// Exit status 0 when everything checked holds, 1 when something does not, 2 for a bad command line.

#include "AudioFormatWriting.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

namespace
{
    constexpr double sampleRate = 48000.0; // Hz; the example's rate (a file's own rate is used to render)
    constexpr int blockSize = 512;         // frames, as vashorn-render's default

    // The names a host shows, in the plug-in's parameter order.
    const juce::StringArray expectedParameterNames { "Threshold", "Frequency", "Attack",     "Release",
                                                     "Ratio",     "Bypass",    "Filter Mode" };

    void say (const juce::String& line)
    {
        std::cout << line << std::endl;
    }

    /** The file the framework loads: on Windows, JUCE 7 takes the binary inside the bundle
        (Contents/x86_64-win/NAME.vst3) rather than the bundle folder. */
    juce::File pluginFileToLoad (const juce::File& bundle)
    {
#if JUCE_WINDOWS
        if (bundle.isDirectory())
            return bundle.getChildFile ("Contents")
                .getChildFile ("x86_64-win")
                .getChildFile (bundle.getFileName());
#endif
        return bundle;
    }

    /** The formats a host of the framework loads plug-ins through (here only VST3 is compiled in).
        JUCE 8.0.11 replaced the manager's own addDefaultFormats() by a free function. */
    void addPluginFormats (juce::AudioPluginFormatManager& formats)
    {
#if JUCE_MAJOR_VERSION > 8 || (JUCE_MAJOR_VERSION == 8 && (JUCE_MINOR_VERSION > 0 || JUCE_BUILDNUMBER >= 11))
        juce::addDefaultFormatsToManager (formats);
#else
        formats.addDefaultFormats();
#endif
    }

    std::unique_ptr<juce::AudioPluginInstance> loadPlugin (juce::AudioPluginFormatManager& formats,
                                                           const juce::File& bundle, double rate)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        juce::VST3PluginFormat vst3;
        vst3.findAllTypesForFile (types, pluginFileToLoad (bundle).getFullPathName());

        if (types.isEmpty())
        {
            say ("cannot find a VST3 plug-in in " + bundle.getFullPathName());
            return {};
        }

        juce::String error;
        auto instance = formats.createPluginInstance (*types[0], rate, blockSize, error);

        if (instance == nullptr)
            say ("cannot create the plug-in: " + error);

        return instance;
    }

    /** The state block as a host of the framework stores a VST3's state: the component's own bytes
        under "IComponent". A plug-in state block is exactly those bytes. */
    juce::MemoryBlock hostStateFromComponentState (const juce::MemoryBlock& componentState)
    {
        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
        juce::MemoryBlock hostState;
        juce::AudioProcessor::copyXmlToBinary (state, hostState);
        return hostState;
    }

    /** Loads the bytes of a .vstpreset file through the instance's VST3 extensions, as a host's
        preset browser does (the framework's own preset-file reader; both JUCE 7 and 8 have this
        route, and JUCE 8 deprecates the static VST3PluginFormat call). */
    bool loadVST3Preset (const juce::AudioPluginInstance& plugin, const juce::MemoryBlock& preset)
    {
        struct PresetLoader final : juce::ExtensionsVisitor
        {
            explicit PresetLoader (const juce::MemoryBlock& presetBytes) : bytes (presetBytes) {}

            void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (bytes); }

            const juce::MemoryBlock& bytes;
            bool loaded = false;
        };

        PresetLoader loader (preset);
        plugin.getExtensions (loader);
        return loader.loaded;
    }

    bool loadStateFile (juce::AudioPluginInstance& plugin, const juce::File& stateFile)
    {
        juce::MemoryBlock data;

        if (! stateFile.loadFileAsData (data) || data.isEmpty())
        {
            say ("cannot read the state " + stateFile.getFullPathName());
            return false;
        }

        if (stateFile.hasFileExtension ("vstpreset"))
        {
            if (! loadVST3Preset (plugin, data))
            {
                say ("the plug-in does not take the preset " + stateFile.getFullPathName());
                return false;
            }

            return true;
        }

        const auto hostState = hostStateFromComponentState (data);
        plugin.setStateInformation (hostState.getData(), static_cast<int> (hostState.getSize()));
        return true;
    }

    /** The component's own VST3 state out of what a host of the framework stores for it. */
    juce::MemoryBlock componentStateFromHostState (const juce::MemoryBlock& hostState)
    {
        juce::MemoryBlock componentState;

        if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(),
                                                               static_cast<int> (hostState.getSize())))
            if (auto* component = xml->getChildByName ("IComponent"))
                componentState.fromBase64Encoding (component->getAllSubText());

        return componentState;
    }

    int writeComponentState (const juce::File& bundle, const juce::File& stateFile,
                             const juce::File& outputFile)
    {
        juce::AudioPluginFormatManager formats;
        addPluginFormats (formats);
        auto plugin = loadPlugin (formats, bundle, sampleRate);

        if (plugin == nullptr || ! loadStateFile (*plugin, stateFile))
            return 1;

        juce::MemoryBlock hostState;
        plugin->getStateInformation (hostState);
        const auto componentState = componentStateFromHostState (hostState);

        if (componentState.isEmpty()
            || ! outputFile.replaceWithData (componentState.getData(), componentState.getSize()))
        {
            say ("cannot write the component's state into " + outputFile.getFullPathName());
            return 1;
        }

        say ("component state: " + juce::String (componentState.getSize()) + " bytes");
        return 0;
    }

    juce::StringArray parameterTexts (juce::AudioPluginInstance& plugin)
    {
        juce::StringArray texts;

        for (auto* parameter : plugin.getParameters())
            texts.add (parameter->getName (64) + " = " + parameter->getCurrentValueAsText());

        return texts;
    }

    /** The plug-in's seven parameters, in order, at the head of the list; after them the VST3
        wrapper of the framework adds the host's own bypass switch, and nothing else may follow. */
    bool checkParameterNames (juce::AudioPluginInstance& plugin)
    {
        const auto& parameters = plugin.getParameters();
        juce::StringArray names;

        for (auto* parameter : parameters)
            names.add (parameter->getName (64));

        say ("parameters: " + juce::String (names.size()) + " (" + names.joinIntoString (", ") + ")");
        const auto expectedCount = expectedParameterNames.size();
        auto ours = names;
        ours.removeRange (expectedCount, names.size());

        if (ours != expectedParameterNames)
        {
            say ("FAIL: expected first " + expectedParameterNames.joinIntoString (", "));
            return false;
        }

        for (auto i = expectedCount; i < parameters.size(); ++i)
        {
            if (parameters[i] != plugin.getBypassParameter())
            {
                say ("FAIL: parameter " + juce::String (i) + " (" + names[i]
                     + ") is not the host's bypass switch");
                return false;
            }
        }

        return true;
    }

    bool checkStateRoundTrip (juce::AudioPluginFormatManager& formats, const juce::File& bundle,
                              juce::AudioPluginInstance& first, const juce::File& stateFile)
    {
        const auto defaults = parameterTexts (first);

        if (! loadStateFile (first, stateFile))
            return false;

        juce::MemoryBlock saved;
        first.getStateInformation (saved);

        auto second = loadPlugin (formats, bundle, sampleRate);

        if (second == nullptr)
            return false;

        second->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        juce::MemoryBlock savedAgain;
        second->getStateInformation (savedAgain);

        const auto loaded = parameterTexts (first);
        const auto restored = parameterTexts (*second);
        say ("state loaded:   " + loaded.joinIntoString (", "));
        say ("state restored: " + restored.joinIntoString (", "));

        auto ok = true;

        if (loaded == defaults)
        {
            say ("FAIL: loading the state changed no parameter");
            ok = false;
        }

        if (restored != loaded)
        {
            say ("FAIL: the second instance's parameters differ from the first's");
            ok = false;
        }

        if (savedAgain != saved)
        {
            say ("FAIL: the second instance saves other bytes than the first ("
                 + juce::String (savedAgain.getSize()) + " against " + juce::String (saved.getSize()) + ")");
            ok = false;
        }

        return ok;
    }

    int check (const juce::File& bundle, const juce::File& stateFile)
    {
        juce::AudioPluginFormatManager formats;
        addPluginFormats (formats);
        auto plugin = loadPlugin (formats, bundle, sampleRate);

        if (plugin == nullptr)
            return 1;

        say ("loaded: " + plugin->getName() + " " + plugin->getPluginDescription().version);
        const auto namesOk = checkParameterNames (*plugin);
        const auto stateOk = checkStateRoundTrip (formats, bundle, *plugin, stateFile);
        say (namesOk && stateOk ? "check: ok" : "check: FAILED");
        return namesOk && stateOk ? 0 : 1;
    }

    int render (const juce::File& bundle, const juce::File& stateFile, const juce::File& inputFile,
                const juce::File& outputFile)
    {
        juce::AudioFormatManager audioFormats;
        audioFormats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (audioFormats.createReaderFor (inputFile));

        if (reader == nullptr || reader->numChannels < 1 || reader->numChannels > 2)
        {
            say ("cannot read a mono or stereo file from " + inputFile.getFullPathName());
            return 1;
        }

        juce::AudioPluginFormatManager formats;
        addPluginFormats (formats);
        auto plugin = loadPlugin (formats, bundle, reader->sampleRate);

        if (plugin == nullptr || ! loadStateFile (*plugin, stateFile))
            return 1;

        say ("rendering at " + parameterTexts (*plugin).joinIntoString (", "));

        // The order in which a host sets up an offline render.
        plugin->setNonRealtime (true);
        plugin->setRateAndBufferSizeDetails (reader->sampleRate, blockSize);
        plugin->prepareToPlay (reader->sampleRate, blockSize);

        const auto fileChannels = static_cast<int> (reader->numChannels);
        outputFile.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (outputFile.createOutputStream());
        juce::WavAudioFormat wav;
        auto writer = stream != nullptr
                          ? createAudioFormatWriter (wav, stream, reader->sampleRate, fileChannels, 32)
                          : nullptr;

        if (writer == nullptr)
        {
            say ("cannot write " + outputFile.getFullPathName());
            return 1;
        }

        const auto pluginChannels =
            juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
        juce::AudioBuffer<float> input (fileChannels, blockSize);
        juce::AudioBuffer<float> buffer (pluginChannels, blockSize);
        juce::MidiBuffer midi;

        for (juce::int64 position = 0; position < reader->lengthInSamples;)
        {
            const auto numSamples =
                static_cast<int> (std::min<juce::int64> (blockSize, reader->lengthInSamples - position));
            input.setSize (fileChannels, numSamples, false, false, true);
            buffer.setSize (pluginChannels, numSamples, false, false, true);
            reader->read (&input, 0, numSamples, position, true, true);

            // A mono file feeds both inputs, as a host feeds a stereo effect on a mono track.
            for (auto ch = 0; ch < pluginChannels; ++ch)
                buffer.copyFrom (ch, 0, input, std::min (ch, fileChannels - 1), 0, numSamples);

            plugin->processBlock (buffer, midi);
            writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
            position += numSamples;
        }

        plugin->releaseResources();
        say ("rendered " + juce::String (reader->lengthInSamples) + " frames into "
             + outputFile.getFullPathName());
        return 0;
    }

    /** The editor's window: closing it ends the run early. */
    struct EditorWindow : public juce::DocumentWindow
    {
        EditorWindow() : juce::DocumentWindow ("vashorn-vst3host editor", juce::Colours::black, closeButton)
        {
        }

        void closeButtonPressed() override { closed = true; }

        bool closed = false;
    };

    int showEditor (const juce::File& bundle, const juce::File& stateFile, int seconds)
    {
        // The window is made, hidden, before the plug-in is loaded. The framework opens its X
        // display at its first window, and the plug-in's own copy of the framework, unloaded again
        // after the format's scan, takes the X library with it when nothing else holds it.
        EditorWindow window;

        juce::AudioPluginFormatManager formats;
        addPluginFormats (formats);
        auto plugin = loadPlugin (formats, bundle, sampleRate);

        if (plugin == nullptr || ! loadStateFile (*plugin, stateFile))
            return 1;

        say ("state loaded: " + parameterTexts (*plugin).joinIntoString (", "));

        // Ardour, reopening a session, restores the state, makes the editor and only then gives it
        // a window; the plug-in's framework sees no message thread of the host's until then.
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());

        if (editor == nullptr)
        {
            say ("the plug-in made no editor");
            return 1;
        }

        auto* messages = juce::MessageManager::getInstance();
        messages->runDispatchLoopUntil (300);

        window.setUsingNativeTitleBar (false);
        window.setContentNonOwned (editor.get(), true);
        window.setTopLeftPosition (40, 40);
        window.setVisible (true);
        say ("editor: shown");

        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (seconds * 1000);

        while (! window.closed && juce::Time::getMillisecondCounter() < end)
            messages->runDispatchLoopUntil (50);

        say ("editor closed at: " + parameterTexts (*plugin).joinIntoString (", "));
        window.clearContentComponent();
        editor.reset();
        return 0;
    }

    juce::File fileFromArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }
} // namespace

int main (int argc, char* argv[])
{
    // The framework sets a process up as a windowed host (thread-safe X, and its own handler of X
    // errors, without which a display that has no window manager ends the process at the first
    // window) only when it is told how an application object would be made. Only the editor
    // command opens a window.
    if (argc > 1 && juce::String (argv[1]) == "editor")
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

    // Plug-in instances need the framework's message manager.
    juce::ScopedJuceInitialiser_GUI framework;

    juce::StringArray args;

    for (auto i = 1; i < argc; ++i)
        args.add (juce::String (juce::CharPointer_UTF8 (argv[i])));

    if (args.size() == 3 && args[0] == "check")
        return check (fileFromArgument (args[1]), fileFromArgument (args[2]));

    if (args.size() == 5 && args[0] == "render")
        return render (fileFromArgument (args[1]), fileFromArgument (args[2]), fileFromArgument (args[3]),
                       fileFromArgument (args[4]));

    if (args.size() == 4 && args[0] == "component-state")
        return writeComponentState (fileFromArgument (args[1]), fileFromArgument (args[2]),
                                    fileFromArgument (args[3]));

    if (args.size() == 4 && args[0] == "editor")
        return showEditor (fileFromArgument (args[1]), fileFromArgument (args[2]), args[3].getIntValue());

    std::cerr << "usage: vashorn-vst3host check PLUGIN.vst3 STATE\n"
                 "       vashorn-vst3host render PLUGIN.vst3 STATE|PRESET.vstpreset IN.wav OUT.wav\n"
                 "       vashorn-vst3host component-state PLUGIN.vst3 STATE|PRESET.vstpreset OUT\n"
                 "       vashorn-vst3host editor PLUGIN.vst3 STATE SECONDS\n";
    return 2;
}
