/*
 * Saves one setting in up to two formats under a single name. The target folders are created
 * first, then a name free in both is settled, then the VST3 file is written, then the LV2 bundle.
 * The first failure ends the work, and what was already written stays on disk and in the result.
 * The name check and the writers build their paths with the same helpers, so the path tested is
 * the path written.
 */
#include "PresetWriter.h"

#include "DisplayPath.h"
#include "PendingFile.h"
#include "PresetFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{
    // Names tried for a preset whose name is taken, "NAME (2)" up to this.
    constexpr int mostNamesTried = 999;

    juce::MemoryBlock asUtf8 (const juce::String& text)
    {
        // The byte count leaves out the terminating null, so the files hold only the text.
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    juce::File vst3FileFor (const juce::File& folder, const juce::String& name)
    {
        return folder.getChildFile (PresetFiles::fileNameFor (name) + ".vstpreset");
    }

    juce::File lv2BundleFor (const juce::File& folder, const juce::String& name)
    {
        return folder.getChildFile (PresetWriter::lv2BundleName (name));
    }

    /** Whether a preset of this name is already in either folder. */
    bool isTaken (const juce::String& name, const juce::File& vst3Folder, const juce::File& lv2Folder)
    {
        // A name taken in one format counts as taken for both, so the pair keeps the same number;
        // an empty folder means that format isn't wanted.
        return (vst3Folder != juce::File() && vst3FileFor (vst3Folder, name).exists())
               || (lv2Folder != juce::File() && lv2BundleFor (lv2Folder, name).exists());
    }

    /** Gives a finished folder its final name; returns an error message, or nothing. */
    juce::String renameFolder (const juce::File& folder, const juce::File& target)
    {
#if JUCE_WINDOWS
        if (! folder.moveFileTo (target))
            return "cannot write " + displayPath (target) + ": the finished bundle cannot take that name";
#else
        if (std::rename (folder.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
            return "cannot write " + displayPath (target) + ": " + juce::String (std::strerror (errno));
#endif
        return {};
    }

    /** The bundle's two files written into a hidden folder beside it, which is then renamed. */
    juce::String writeLv2Bundle (const juce::File& bundle, const PresetFiles::Lv2Bundle& files)
    {
        // A sibling keeps the rename within one parent folder, and the random suffix keeps two
        // writes of the same bundle out of each other's folder.
        const auto pending =
            bundle.getSiblingFile ("." + bundle.getFileName() + ".part-"
                                   + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));

        if (const auto created = pending.createDirectory(); created.failed())
            return "cannot write " + displayPath (bundle) + ": " + created.getErrorMessage();

        // Errors name the bundle: the hidden folder is no name the user knows.
        auto error = PendingFile::writeWholeFile (pending.getChildFile ("manifest.ttl"),
                                                  asUtf8 (files.manifest), bundle);

        // Each step runs only while there is no error, so the rename is reached only with both
        // files complete.
        if (error.isEmpty())
            error = PendingFile::writeWholeFile (pending.getChildFile (files.presetFileName),
                                                 asUtf8 (files.preset), bundle);

        if (error.isEmpty())
            error = renameFolder (pending, bundle);

        if (error.isNotEmpty())
            pending.deleteRecursively();

        return error;
    }
} // namespace

namespace PresetWriter
{
    juce::String lv2BundleName (const juce::String& presetName)
    {
        return PresetFiles::fileNameFor (juce::String (JucePlugin_Name) + " - " + presetName) + ".preset.lv2";
    }

    WrittenPresets write (VASHORNAudioProcessor& processor, const juce::String& presetName,
                          const juce::File& vst3Folder, const juce::File& lv2Folder)
    {
        WrittenPresets written;

        // Both folders come before any preset, so failing to create the second leaves no preset of
        // the first format behind.
        for (const auto& folder : { vst3Folder, lv2Folder })
            if (folder != juce::File())
                if (const auto created = PendingFile::createSharedFolder (folder); created.failed())
                {
                    written.error = "cannot create the preset folder " + displayPath (folder) + ": "
                                    + created.getErrorMessage();
                    return written;
                }

        auto name = presetName;

        // With "Kick" and "Kick (2)" taken, 2 gives "Kick (2)", then 3 gives "Kick (3)", which is
        // free. The number is added to presetName each time, so suffixes never pile up.
        for (auto number = 2; isTaken (name, vst3Folder, lv2Folder); ++number)
        {
            // At 1000, name is still "NAME (999)", just found taken, so the message gives the
            // exact range tried.
            if (number > mostNamesTried)
            {
                written.error = "every name from \"" + presetName + "\" to \"" + name + "\" is taken";
                return written;
            }

            name = presetName + " (" + juce::String (number) + ")";
        }

        if (name != presetName)
            written.notes.add ("a preset named \"" + presetName + "\" exists already: this one is saved as \""
                               + name + "\"");

        if (vst3Folder != juce::File())
        {
            const auto file = vst3FileFor (vst3Folder, name);
            written.error = PendingFile::writeWholeFile (file, PresetFiles::vst3Preset (processor));

            if (written.error.isNotEmpty())
                return written;

            written.vst3Presets.add (file);
        }

        if (lv2Folder != juce::File())
        {
            const auto bundle = lv2BundleFor (lv2Folder, name);
            // The numbered name is passed on, so the preset inside matches its folder.
            written.error = writeLv2Bundle (bundle, PresetFiles::lv2Preset (processor, name));

            if (written.error.isEmpty())
                written.lv2Bundles.add (bundle);
        }

        return written;
    }
} // namespace PresetWriter
