// How vashorn-render reads what a user types: a slip in an option's or a value's name answered with
// the name meant, named values taken in any case, and the delta's name by one rule.

#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace render_testing;

namespace
{
    constexpr double sampleRate = 48000.0;
    const Encoding floatStereo { ".wav", sampleRate, 32, 2 };

    /** The relative paths of the files under `folder`, sorted. */
    juce::StringArray relativeFilesUnder (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& file : filesUnder (folder))
            names.add (file.getRelativePathFrom (folder));

        names.sort (false);
        return names;
    }

    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }
} // namespace

// A misspelt option, preset, filter mode or format is refused as a bad command line (status 2,
// nothing made) with the name that was most likely meant; a name near none gets no guess.
TEST (RendererCommandLine, SuggestsTheNameMeantForASlip)
{
    struct SlipCase
    {
        juce::StringArray args;
        const char* expectedMessage;
    };

    const SlipCase cases[] = {
        { { "--threshhold", "-40" }, "unknown option --threshhold: did you mean --threshold?" },
        { { "--Threshold=-40" }, "unknown option --Threshold: did you mean --threshold?" },
        { { "-threshold", "-40" }, "unknown option -threshold: did you mean --threshold?" },
        { { "--jbos", "2" }, "unknown option --jbos: did you mean --jobs?" },
        { { "--delat", "removed.wav" }, "unknown option --delat: did you mean --delta?" },
        { { "--save-pre", "presets" }, "unknown option --save-pre: did you mean --save-preset?" },
        { { "--loudness", "3" }, "unknown option --loudness (see --help)" },
        { { "--preset", "HMM" },
          "--preset \"HMM\" is not a preset: did you mean HM? (allowed: LM, L, H, HM)" },
        { { "--preset", "Q" }, "--preset \"Q\" is not a preset; allowed: LM, L, H, HM" },
        { { "--filter-mode", "higpass", "--defaults" },
          "--filter-mode \"higpass\" is not a filter mode: did you mean Highpass? (allowed: Bandpass, "
          "Highpass)" },
        { { "--format", "flca" },
          "--format \"flca\" is not a format: did you mean flac? (allowed: wav, flac, aiff, mp3, m4a, opus, "
          "ogg)" },
    };

    ScratchFolder folder;
    writeAudioFile (folder / "take.wav", floatStereo, makeSibilantSignal (2, sampleRate, 0.5));

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.args.joinIntoString (" "));
        auto args = testCase.args;
        args.addArray ({ "take.wav", "-o", "out/" });

        const auto run = runRenderer (args, folder.get());

        EXPECT_EQ (run.exitStatus, 2);
        EXPECT_EQ (run.standardError.trimEnd(), "vashorn-render: " + juce::String (testCase.expectedMessage));
        EXPECT_FALSE ((folder / "out").exists());
    }
}

// Preset, filter mode and format names are taken in any case, and render exactly what their own
// spelling does: the same audio, and the same saved state, which names the setting as the
// plug-in does.
TEST (RendererCommandLine, TakesNamedValuesInAnyCase)
{
    ScratchFolder folder;
    writeAudioFile (folder / "take.wav", floatStereo, makeSibilantSignal (2, sampleRate, 1.0));

    const auto render = [&folder] (const juce::String& name, const juce::StringArray& settings)
    {
        auto args = settings;
        args.addArray ({ "take.wav", "-o", name + "/", "--save-state", name + ".state", "-q" });
        const auto run = runRenderer (args, folder.get());
        EXPECT_EQ (run.exitStatus, 0) << run.standardError;
    };

    render ("as-spelt", { "--preset", "LM", "--filter-mode", "Highpass", "--format", "flac" });
    render ("any-case", { "--preset", "lm", "--filter-mode", "HIGHPASS", "--format", "FLAC" });

    const auto spelt = folder / "as-spelt/take.flac";
    ASSERT_TRUE (spelt.existsAsFile());
    EXPECT_TRUE (bytesOf (spelt) == bytesOf (folder / "any-case/take.flac"));

    const auto state = bytesOf (folder / "as-spelt.state");
    EXPECT_GT (state.getSize(), 0u);
    EXPECT_TRUE (state == bytesOf (folder / "any-case.state"));
}

// --delta names a file or a folder, as -o does, with one input or several: a file's name is the
// delta itself for one input, NAME-<input name> with the extension as given for each of several,
// its extension choosing the format; a folder (a trailing separator, or a name without an audio
// file's extension) holds each input's delta under its own name, as an output folder does. Each
// input's delta in a batch is the one it gets on its own.
TEST (RendererCommandLine, NamesTheDeltaByOneRuleForAnyNumberOfInputs)
{
    struct DeltaCase
    {
        const char* name;
        juce::StringArray inputs;
        const char* delta;
        juce::StringArray expectedFiles; // under deltas/
        const char* expectedContainer;   // FFmpeg's name; empty for each input's own
    };

    const DeltaCase cases[] = {
        { "one input, a file", { "a.wav" }, "deltas/removed.flac", { "removed.flac" }, "flac" },
        { "one input, a file in another format",
          { "a.wav" },
          "deltas/removed.aif",
          { "removed.aif" },
          "aiff" },
        { "three inputs, a file",
          { "a.wav", "b.flac", "c.aiff" },
          "deltas/removed.wav",
          { "removed-a.wav", "removed-b.wav", "removed-c.wav" },
          "wav" },
        { "three inputs, a file with an extension of its own",
          { "a.wav", "b.flac", "c.aiff" },
          "deltas/removed.aif",
          { "removed-a.aif", "removed-b.aif", "removed-c.aif" },
          "aiff" },
        { "one input, a folder", { "a.wav" }, "deltas/", { "a.wav" }, "" },
        { "one input, a name without an extension", { "b.flac" }, "deltas", { "b.flac" }, "" },
        { "three inputs, a folder",
          { "a.wav", "b.flac", "c.aiff" },
          "deltas",
          { "a.wav", "b.flac", "c.aiff" },
          "" },
    };

    ScratchFolder folder;
    writeAudioFile (folder / "a.wav", floatStereo, makeSibilantSignal (2, sampleRate, 1.0));
    writeAudioFile (folder / "b.flac", { ".flac", sampleRate, 24, 2 },
                    makeSibilantSignal (2, sampleRate, 1.2));
    writeAudioFile (folder / "c.aiff", { ".aiff", sampleRate, 16, 1 },
                    makeSibilantSignal (1, sampleRate, 0.8));

    // Each input's delta when it is rendered alone.
    std::map<juce::String, juce::AudioBuffer<float>> alone;

    for (const auto* input : { "a.wav", "b.flac", "c.aiff" })
    {
        const auto run = runRenderer (
            { "--preset", "L", input, "-o", "alone/", "--delta", "alone.wav", "-q" }, folder.get());
        ASSERT_EQ (run.exitStatus, 0) << run.standardError;
        const auto decoded = readAudioFile (folder / "alone.wav");
        ASSERT_TRUE (decoded.has_value());
        alone[input] = decoded->audio;
    }

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        const auto deltas = folder / "deltas";
        deltas.deleteRecursively();
        (folder / "out").deleteRecursively();

        auto args = testCase.inputs;
        args.addArray ({ "--preset", "L", "-o", "out/", "--delta", testCase.delta, "-q" });
        const auto run = runRenderer (args, folder.get());
        ASSERT_EQ (run.exitStatus, 0) << run.standardError;

        ASSERT_EQ (relativeFilesUnder (deltas).joinIntoString (" "),
                   testCase.expectedFiles.joinIntoString (" "));

        for (auto i = 0; i < testCase.inputs.size(); ++i)
        {
            const auto input = folder / testCase.inputs[i];
            const auto decoded = readAudioFile (deltas.getChildFile (testCase.expectedFiles[i]));
            ASSERT_TRUE (decoded.has_value());

            if (juce::String (testCase.expectedContainer).isNotEmpty())
                EXPECT_EQ (decoded->container, testCase.expectedContainer);
            else
                EXPECT_EQ (decoded->container, readAudioFile (input)->container);

            // The same removed sound as the input's own delta, within the file's quantisation.
            const auto& expected = alone[testCase.inputs[i]];
            ASSERT_EQ (decoded->audio.getNumSamples(), expected.getNumSamples());
            ASSERT_EQ (decoded->audio.getNumChannels(), expected.getNumChannels());
            auto worst = 0.0f;

            for (auto ch = 0; ch < expected.getNumChannels(); ++ch)
                for (auto s = 0; s < expected.getNumSamples(); ++s)
                    worst = std::max (
                        worst, std::abs (decoded->audio.getSample (ch, s) - expected.getSample (ch, s)));

            EXPECT_LT (worst, 1.0e-4f) << testCase.inputs[i];
        }
    }
}
