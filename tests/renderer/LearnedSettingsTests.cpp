// Settings learned from the recording (--auto, and the partial --threshold auto, --frequency auto),
// and what a render touched, measured on a labelled synthesised speech fixture against its true
// labels.

#include "RenderTestSupport.h"
#include "SpectrumAccumulator.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace render_testing;

namespace
{
    constexpr double sampleRate = 48000.0;
    const Encoding floatMono { ".wav", sampleRate, 32, 1 };

    double bandChangeDb (const juce::AudioBuffer<float>& before, const juce::AudioBuffer<float>& after,
                         double lowHz, double highHz)
    {
        SpectrumAccumulator spectra (2);
        const float* signals[] = { before.getReadPointer (0), after.getReadPointer (0) };
        spectra.push (signals, before.getNumSamples());
        spectra.finish();
        return 10.0
               * std::log10 (
                   SpectrumAccumulator::bandPower (spectra.getAveragePower (1, 1), sampleRate, lowHz, highHz)
                   / SpectrumAccumulator::bandPower (spectra.getAveragePower (0, 1), sampleRate, lowHz,
                                                     highHz));
    }

    /** The figures of a render by the fixture's true labels, not by the tool's classifier. */
    SpeechFrames::Figures trueFigures (const SpeechFixture& fixture, const juce::AudioBuffer<float>& output)
    {
        std::vector<FrameKind> kinds;

        for (const auto label : fixture.frameLabels)
            kinds.push_back (kindOf (label));

        return SpeechFrames::measure (kinds, framePowers (fixture.audio, sampleRate),
                                      framePowers (output, sampleRate));
    }
} // namespace

// With every setting learned (--auto), in both detector modes and at both levels, the sibilants
// lose the target (6 dB, median, 4-12 kHz) within 1 dB, the voice far from them keeps its top end
// (90 % of its frames lose at most the budget, 0.5 dB) and its body (0-3 kHz within 0.1 dB). The
// tool's own report agrees with these figures taken by the true labels.
TEST (LearnedSettings, TakeTheTargetOffTheSibilantsAndLeaveTheVoice)
{
    for (const auto* mode : { "Highpass", "Bandpass" })
    {
        for (const auto level : { loudVowelsDb, quietVowelsDb })
        {
            SCOPED_TRACE (juce::String (mode) + " at " + juce::String (level) + " dB");
            ScratchFolder folder;
            const auto fixture = makeSpeechFixture (sampleRate, level);
            writeAudioFile (folder / "speech.wav", floatMono, fixture.audio);

            const auto run = runRenderer ({ "speech.wav", "--auto", "--verbose", "--filter-mode", mode, "-o",
                                            "out.wav", "--report", "report.json" },
                                          folder.get());
            ASSERT_EQ (run.exitStatus, 0) << run.standardError;
            EXPECT_TRUE (run.standardOutput.contains ("learned           Threshold ")) << run.standardOutput;
            EXPECT_TRUE (run.standardOutput.contains ("target            sibilants 6.0 dB less, the voice at "
                                                      "most 0.50 dB: reached"))
                << run.standardOutput;

            const auto rendered = readAudioFile (folder / "out.wav");
            ASSERT_TRUE (rendered.has_value());
            const auto figures = trueFigures (fixture, rendered->audio);

            ASSERT_TRUE (figures.sibilantReductionDb.has_value());
            ASSERT_TRUE (figures.speechReductionP90Db.has_value());
            EXPECT_NEAR (*figures.sibilantReductionDb, 6.0, 1.0);
            EXPECT_LE (*figures.speechReductionP90Db, 0.5);
            EXPECT_GT (figures.farSpeechFrames, 100) << "the fixture has voice far from sibilants";
            EXPECT_LE (std::abs (bandChangeDb (fixture.audio, rendered->audio, 0.0, 3000.0)), 0.1);

            const auto report = juce::JSON::parse ((folder / "report.json").loadFileAsString());
            const auto entry = report["files"][0];

            // One spelling of the filter mode throughout the report: its name.
            EXPECT_EQ (report["settings"]["filterMode"].toString(), mode);
            EXPECT_EQ (entry["learned"]["filterMode"].toString(), mode);
            std::cout << mode << " at " << level << " dB: learned "
                      << entry["learned"]["pluginSettings"].toString() << "; sibilants "
                      << *figures.sibilantReductionDb << " dB less, voice 90th percentile "
                      << *figures.speechReductionP90Db << " dB, 0-3 kHz "
                      << bandChangeDb (fixture.audio, rendered->audio, 0.0, 3000.0) << " dB" << std::endl;
            EXPECT_NEAR (static_cast<double> (entry["sibilantMedianReductionDb"]),
                         *figures.sibilantReductionDb, 0.5);
            EXPECT_NEAR (static_cast<double> (entry["speechP90ReductionDb"]), *figures.speechReductionP90Db,
                         0.5);
        }
    }
}

// The learned settings come out as a state block that the plug-in loads and that --state takes:
// rendering with it gives the same file as learning again.
// A user who gives no setting gets every setting learned, told so on the first line; --defaults
// renders at the plug-in's defaults, which barely touch this voice's sibilants, and the summary
// says so and what to try.
TEST (LearnedSettings, AreLearnedWhenNoSettingIsGiven)
{
    ScratchFolder folder;
    const auto fixture = makeSpeechFixture (sampleRate, quietVowelsDb);
    writeAudioFile (folder / "speech.wav", floatMono, fixture.audio);

    const auto learned = runRenderer ({ "speech.wav", "-o", "learned.wav" }, folder.get());
    ASSERT_EQ (learned.exitStatus, 0) << learned.standardError;
    EXPECT_TRUE (learned.standardOutput.startsWith ("learning every setting from each recording"))
        << learned.standardOutput;
    EXPECT_TRUE (learned.standardOutput.contains ("  learned           ")) << learned.standardOutput;

    const auto withAuto = runRenderer ({ "speech.wav", "--auto", "-o", "auto.wav" }, folder.get());
    ASSERT_EQ (withAuto.exitStatus, 0) << withAuto.standardError;
    const auto byDefault = readAudioFile (folder / "learned.wav"),
               asked = readAudioFile (folder / "auto.wav");
    ASSERT_TRUE (byDefault.has_value() && asked.has_value());
    ASSERT_EQ (byDefault->audio.getNumSamples(), asked->audio.getNumSamples());

    for (auto i = 0; i < asked->audio.getNumSamples(); ++i)
        ASSERT_EQ (byDefault->audio.getSample (0, i), asked->audio.getSample (0, i)) << "sample " << i;

    const auto defaults = runRenderer ({ "speech.wav", "--defaults", "-o", "defaults.wav" }, folder.get());
    ASSERT_EQ (defaults.exitStatus, 0) << defaults.standardError;
    EXPECT_FALSE (defaults.standardOutput.contains ("learning every setting")) << defaults.standardOutput;
    EXPECT_FALSE (defaults.standardOutput.contains ("  learned           ")) << defaults.standardOutput;
    EXPECT_TRUE (defaults.standardOutput.contains ("note              the sibilants lost only"))
        << defaults.standardOutput;
    EXPECT_TRUE (defaults.standardOutput.contains ("let the renderer learn the settings"))
        << defaults.standardOutput;
}

TEST (LearnedSettings, AreSavedAsAStateTheProcessorAndTheRendererTake)
{
    ScratchFolder folder;
    const auto fixture = makeSpeechFixture (sampleRate, loudVowelsDb);
    writeAudioFile (folder / "speech.wav", floatMono, fixture.audio);

    const auto learn = runRenderer ({ "speech.wav", "--threshold", "auto", "--frequency", "auto",
                                      "--filter-mode", "Highpass", "--ratio", "6", "-o", "learned.wav",
                                      "--report", "report.json", "--save-state", "learned.state" },
                                    folder.get());
    ASSERT_EQ (learn.exitStatus, 0) << learn.standardError;

    const auto learned =
        juce::JSON::parse ((folder / "report.json").loadFileAsString())["files"][0]["learned"];
    const auto threshold = static_cast<float> (learned["threshold"]);
    const auto frequency = static_cast<float> (learned["frequency"]);
    EXPECT_GT (threshold, -80.0f);
    EXPECT_GT (frequency, 1000.0f);

    juce::MemoryBlock state;
    ASSERT_TRUE ((folder / "learned.state").loadFileAsData (state));
    VASHORNAudioProcessor processor;
    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_EQ (testing_helpers::parameterValue (processor, ParameterIDs::threshold), threshold);
    EXPECT_EQ (testing_helpers::parameterValue (processor, ParameterIDs::frequency), frequency);
    EXPECT_EQ (testing_helpers::parameterValue (processor, ParameterIDs::ratio), 6.0f);
    EXPECT_EQ (testing_helpers::parameterValue (processor, ParameterIDs::filterMode), 1.0f);

    const auto replay =
        runRenderer ({ "speech.wav", "--state", "learned.state", "-o", "replayed.wav" }, folder.get());
    ASSERT_EQ (replay.exitStatus, 0) << replay.standardError;
    const auto first = readAudioFile (folder / "learned.wav");
    const auto second = readAudioFile (folder / "replayed.wav");
    ASSERT_TRUE (first.has_value() && second.has_value());

    for (auto i = 0; i < first->audio.getNumSamples(); ++i)
        ASSERT_EQ (first->audio.getSample (0, i), second->audio.getSample (0, i)) << i;

    EXPECT_TRUE (learn.standardOutput.contains ("Threshold " + juce::String (threshold, 1) + " dB, Frequency "
                                                + juce::String (frequency, 0) + " Hz"))
        << learn.standardOutput;
}

// What --auto cannot do on a recording is said, not hidden behind figures of nothing: at 8 kHz
// no band above 4 kHz exists to hold sibilants or to measure the voice by; a recording so quiet
// that its sibilants lie near the threshold's lowest setting (and the detector's floor) is told to
// be raised.
TEST (LearnedSettings, SayWhyARecordingCannotBeDeEssedAsAsked)
{
    const struct
    {
        double rate;
        float vowelRmsDb;
        const char* note;
        bool measuresTheVoice;
    } cases[] = {
        { 8000.0, loudVowelsDb, "no sibilants found: at 8000 Hz nothing lies above 4 kHz", false },
        { sampleRate, -66.0f,
          "the recording is quiet: the threshold would need to go below its lowest setting", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        ScratchFolder folder;
        const auto fixture = makeSpeechFixture (c.rate, c.vowelRmsDb);
        writeAudioFile (folder / "speech.wav", { ".wav", c.rate, 32, 1 }, fixture.audio);

        const auto run = runRenderer ({ "speech.wav", "--auto", "--verbose", "-o", "out.wav" }, folder.get());
        ASSERT_EQ (run.exitStatus, 0) << run.standardError;
        EXPECT_TRUE (run.standardOutput.contains ("  note              " + juce::String (c.note)))
            << run.standardOutput;
        EXPECT_EQ (run.standardOutput.contains ("  voice             90 % of"), c.measuresTheVoice)
            << run.standardOutput;
        EXPECT_EQ (run.standardOutput.contains ("  4-10 kHz energy   n/a"), ! c.measuresTheVoice)
            << run.standardOutput;
    }
}

// Recordings with nothing to de-ess (no sibilants, a telephone band, silence) are left as they
// came, sample for sample, and the summary's first line says why in plain words, never of
// settings that were not given. Settings the user gave are still applied as given.
TEST (LearnedSettings, ARecordingWithNothingToDeEssIsLeftAsItCame)
{
    const auto vowels = makeSpeechFixture (sampleRate, loudVowelsDb, false).audio;
    const auto telephone = makeSpeechFixture (8000.0, loudVowelsDb).audio;
    juce::AudioBuffer<float> silence (1, static_cast<int> (sampleRate * 3.0));
    silence.clear();

    const struct
    {
        const char* name;
        const juce::AudioBuffer<float>& audio;
        double rate;
        const char* verdict;
    } cases[] = {
        { "vowels", vowels, sampleRate,
          "no s sounds in it: nothing to de-ess, left as it came (the same samples)" },
        { "telephone", telephone, 8000.0,
          "a telephone-band recording (8000 Hz: nothing above 4 kHz, where s sounds lie): nothing to de-ess, "
          "left as it came (the same samples)" },
        { "silence", silence, sampleRate,
          "silence throughout: nothing to de-ess, left as it came (the same samples)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScratchFolder folder;
        // 24-bit: the output must hold the input's own integer samples.
        writeAudioFile (folder / "in.wav", { ".wav", c.rate, 24, 1 }, c.audio);

        for (const auto* learning : { "--auto", "--threshold" })
        {
            SCOPED_TRACE (learning);
            juce::StringArray args { "in.wav",  learning,      "-o",       "out.wav",
                                     "--delta", "removed.wav", "--report", "report.json" };

            if (juce::String (learning) == "--threshold")
                args.insert (2, "auto");

            const auto run = runRenderer (args, folder.get());
            ASSERT_EQ (run.exitStatus, 0) << run.standardError;
            EXPECT_TRUE (
                run.standardOutput.contains ("in.wav -> out.wav\n  " + juce::String (c.verdict) + "\n"))
                << run.standardOutput;
            EXPECT_FALSE (run.standardOutput.contains ("given settings")) << run.standardOutput;

            const auto input = readAudioFile (folder / "in.wav");
            const auto output = readAudioFile (folder / "out.wav");
            const auto removed = readAudioFile (folder / "removed.wav");
            ASSERT_TRUE (input.has_value() && output.has_value() && removed.has_value());
            EXPECT_EQ (output->codec, input->codec);
            ASSERT_EQ (output->audio.getNumSamples(), input->audio.getNumSamples());

            for (auto i = 0; i < input->audio.getNumSamples(); ++i)
                ASSERT_EQ (output->audio.getSample (0, i), input->audio.getSample (0, i)) << "sample " << i;

            EXPECT_EQ (removed->audio.getMagnitude (0, removed->audio.getNumSamples()), 0.0f);

            const auto entry = juce::JSON::parse ((folder / "report.json").loadFileAsString())["files"][0];
            EXPECT_EQ (entry["verdict"].toString(), c.verdict);
            EXPECT_TRUE (static_cast<bool> (entry["leftAsItCame"]));
            EXPECT_TRUE (static_cast<bool> (entry["sameSamples"]));
            EXPECT_EQ (entry["learned"]["threshold"], juce::var());
        }
    }

    // Given settings are the user's: applied as given, and the verdict says so.
    ScratchFolder folder;
    writeAudioFile (folder / "vowels.wav", floatMono, vowels);
    const auto run = runRenderer (
        { "vowels.wav", "--threshold", "-60", "--frequency", "2000", "-o", "out.wav" }, folder.get());
    ASSERT_EQ (run.exitStatus, 0) << run.standardError;
    EXPECT_TRUE (run.standardOutput.contains (
        "no s sounds in it: nothing to de-ess, rendered with the settings given, as asked"))
        << run.standardOutput;
    const auto rendered = readAudioFile (folder / "out.wav");
    ASSERT_TRUE (rendered.has_value());
    const auto expected =
        processorOutput (vowels, sampleRate,
                         [] (VASHORNAudioProcessor& processor)
                         {
                             applyOverrides (processor, { { ParameterIDs::threshold, -60.0f },
                                                          { ParameterIDs::frequency, 2000.0f } });
                         });

    for (auto i = 0; i < expected.getNumSamples(); ++i)
        ASSERT_EQ (rendered->audio.getSample (0, i), expected.getSample (0, i)) << i;
}

// A target that no setting reaches within the voice's budget: the render takes the setting that
// cuts the sibilants most within the budget, says so, and prints the trade-off between the two
// (more cut at a higher voice cost), in the summary and in the report.
TEST (LearnedSettings, AnUnreachableTargetGetsTheTradeOffAndASettingWithinTheBudget)
{
    ScratchFolder folder;
    const auto fixture = makeSpeechFixture (sampleRate, loudVowelsDb);
    writeAudioFile (folder / "speech.wav", floatMono, fixture.audio);
    constexpr auto budgetDb = 0.1;

    // One setting (--no-ride): the trade-off is one setting's.
    const auto run = runRenderer ({ "speech.wav", "--auto", "--verbose", "--no-ride", "--target-reduction",
                                    "24", "--voice-budget", juce::String (budgetDb), "-o", "out.wav",
                                    "--report", "report.json" },
                                  folder.get());
    ASSERT_EQ (run.exitStatus, 0) << run.standardError;
    EXPECT_TRUE (run.standardOutput.contains ("out of reach within the budget")) << run.standardOutput;
    EXPECT_TRUE (run.standardOutput.contains ("trade-off         voice at most | sibilants"))
        << run.standardOutput;

    const auto rendered = readAudioFile (folder / "out.wav");
    ASSERT_TRUE (rendered.has_value());
    const auto figures = trueFigures (fixture, rendered->audio);
    ASSERT_TRUE (figures.sibilantReductionDb.has_value() && figures.speechReductionP90Db.has_value());
    EXPECT_LE (*figures.speechReductionP90Db, budgetDb + 0.05) << run.standardOutput;
    EXPECT_GT (*figures.sibilantReductionDb, 3.0) << "the budget still allows a real cut";
    EXPECT_LT (*figures.sibilantReductionDb, 24.0);

    const auto learned =
        juce::JSON::parse ((folder / "report.json").loadFileAsString())["files"][0]["learned"];
    EXPECT_FALSE (static_cast<bool> (learned["targetReached"]));
    const auto* rows = learned["tradeOff"].getArray();
    ASSERT_NE (rows, nullptr);
    ASSERT_GE (rows->size(), 2);

    // Each row allows the voice more and cuts the sibilants at least as much; the row at the
    // budget is the cut taken.
    for (auto i = 1; i < rows->size(); ++i)
    {
        EXPECT_GT (static_cast<double> ((*rows)[i]["voiceCostLimitDb"]),
                   static_cast<double> ((*rows)[i - 1]["voiceCostLimitDb"]));
        EXPECT_GE (static_cast<double> ((*rows)[i]["sibilantMedianReductionDb"]),
                   static_cast<double> ((*rows)[i - 1]["sibilantMedianReductionDb"]) - 0.01);
    }

    for (const auto& row : *rows)
    {
        if (std::abs (static_cast<double> (row["voiceCostLimitDb"]) - budgetDb) < 1.0e-6)
        {
            EXPECT_NEAR (static_cast<double> (row["sibilantMedianReductionDb"]),
                         static_cast<double> (learned["predicted"]["sibilantMedianReductionDb"]), 1.0e-9);
        }
    }
}

// A recording whose second half is spoken 20 dB quieter: the ridden threshold follows the voice
// down by about as much, the automation lands beside the saved state as "time threshold" lines,
// and the sibilants of both halves lose about the target while the voice keeps its budget.
TEST (LearnedSettings, ARiddenThresholdFollowsTheVoicesLevelAndIsWrittenAsAutomation)
{
    ScratchFolder folder;
    const auto loud = makeSpeechFixture (sampleRate, loudVowelsDb);
    const auto quiet = makeSpeechFixture (sampleRate, quietVowelsDb);
    const auto half = loud.audio.getNumSamples();
    juce::AudioBuffer<float> both (1, half + quiet.audio.getNumSamples());
    both.copyFrom (0, 0, loud.audio, 0, 0, half);
    both.copyFrom (0, half, quiet.audio, 0, 0, quiet.audio.getNumSamples());
    writeAudioFile (folder / "speech.wav", floatMono, both);

    const auto run = runRenderer ({ "speech.wav", "--auto", "--verbose", "--ride", "-o", "out.wav",
                                    "--save-state", "learned.state", "--report", "report.json" },
                                  folder.get());
    ASSERT_EQ (run.exitStatus, 0) << run.standardError;
    EXPECT_TRUE (run.standardOutput.contains ("ride              the threshold rides the voice's level"))
        << run.standardOutput;

    std::vector<std::pair<double, double>> changes;

    for (const auto& line : juce::StringArray::fromLines ((folder / "learned.ride.txt").loadFileAsString()))
        if (line.isNotEmpty() && ! line.startsWith ("#"))
            changes.emplace_back (line.upToFirstOccurrenceOf (" ", false, false).getDoubleValue(),
                                  line.fromFirstOccurrenceOf (" ", false, false).getDoubleValue());

    ASSERT_GE (changes.size(), 2u);
    const auto halfSeconds = half / sampleRate;
    std::vector<double> loudThresholds, quietThresholds;

    for (const auto& [seconds, threshold] : changes)
        (seconds < halfSeconds ? loudThresholds : quietThresholds).push_back (threshold);

    // Whether it rides phrases or syllables, the threshold's typical value in each half.
    const auto median = [] (std::vector<double> values)
    { return SpeechFrames::percentile (values, 0.5).value_or (0.0); };
    EXPECT_NEAR (median (loudThresholds) - median (quietThresholds), loudVowelsDb - quietVowelsDb, 3.0);

    const auto entry = juce::JSON::parse ((folder / "report.json").loadFileAsString())["files"][0];
    EXPECT_EQ (entry["rideAutomation"].toString(), "learned.ride.txt");
    EXPECT_EQ (static_cast<int> (entry["learned"]["rideChanges"]), static_cast<int> (changes.size()));
    EXPECT_TRUE (entry["learned"]["ride"] == juce::var ("phrases")
                 || entry["learned"]["ride"] == juce::var ("syllables"));
    EXPECT_GE (static_cast<double> (entry["sibilantMedianReductionDb"]), 5.0);
    EXPECT_LE (static_cast<double> (entry["speechP90ReductionDb"]), 0.55);
}

// A bright voice: its vowels carry nearly as much above 4 kHz as the sibilants (hiss 13 dB under
// the vowel, sibilants 10 dB under it), so no one threshold takes the target off the sibilants
// without turning the vowels down too. The threshold ridden syllable by syllable, with the
// voice's level below 4 kHz, stands high over the vowels and low under the "s", and reaches it,
// gliding a decibel at a time; the single setting's summary says a ride would help.
TEST (LearnedSettings, ARideSyllableBySyllableReachesWhatNoSingleSettingCan)
{
    ScratchFolder folder;
    const auto fixture = makeSpeechFixture (sampleRate, loudVowelsDb, true, -13.0f);
    writeAudioFile (folder / "speech.wav", floatMono, fixture.audio);

    struct Render
    {
        juce::String summary;
        juce::AudioBuffer<float> audio;
        SpeechFrames::Figures figures;
    };

    const auto render = [&] (const juce::StringArray& extra)
    {
        auto arguments = juce::StringArray { "speech.wav", "--auto", "--verbose", "--filter-mode",
                                             "highpass",   "-o",     "out.wav" };
        arguments.addArray (extra);
        const auto run = runRenderer (arguments, folder.get());
        EXPECT_EQ (run.exitStatus, 0) << run.standardError;
        Render result { run.standardOutput, {}, {} };

        if (auto rendered = readAudioFile (folder / "out.wav"); rendered.has_value())
        {
            result.audio = rendered->audio;
            result.figures = trueFigures (fixture, result.audio);
        }

        return result;
    };

    const auto single = render ({ "--no-ride" });
    const auto ridden = render ({ "--ride", "--save-state", "ridden.state" });
    EXPECT_TRUE (single.summary.contains ("out of reach within the budget")) << single.summary;
    EXPECT_TRUE (single.summary.contains ("--ride            would take")) << "told what a ride would do";
    EXPECT_TRUE (ridden.summary.contains ("reached")) << ridden.summary;
    EXPECT_TRUE (ridden.summary.contains ("rides the voice's level syllable by syllable")) << ridden.summary;

    // Where one setting falls short, --auto rides without being asked, says why, and renders what
    // --ride renders.
    const auto byDefault = render ({});
    EXPECT_TRUE (byDefault.summary.contains ("why a ride        one setting would take only"))
        << byDefault.summary;
    ASSERT_EQ (byDefault.audio.getNumSamples(), ridden.audio.getNumSamples());

    for (auto i = 0; i < ridden.audio.getNumSamples(); ++i)
        ASSERT_EQ (byDefault.audio.getSample (0, i), ridden.audio.getSample (0, i)) << "sample " << i;
    ASSERT_TRUE (single.figures.sibilantReductionDb.has_value()
                 && ridden.figures.sibilantReductionDb.has_value());
    ASSERT_TRUE (ridden.figures.speechReductionP90Db.has_value());

    EXPECT_GE (*ridden.figures.sibilantReductionDb, 5.0) << ridden.summary;
    EXPECT_GE (*ridden.figures.sibilantReductionDb, *single.figures.sibilantReductionDb + 2.0)
        << single.summary << ridden.summary;
    EXPECT_LE (*ridden.figures.speechReductionP90Db, 0.55) << ridden.summary;

    // The threshold glides, a decibel at a time, as a hand on an automation lane would move it.
    auto previousDb = std::optional<double>();
    auto numChanges = 0;

    for (const auto& line : juce::StringArray::fromLines ((folder / "ridden.ride.txt").loadFileAsString()))
    {
        if (line.isEmpty() || line.startsWith ("#"))
            continue;

        const auto thresholdDb = line.fromFirstOccurrenceOf (" ", false, false).getDoubleValue();

        if (previousDb.has_value())
        {
            EXPECT_LE (std::abs (thresholdDb - *previousDb), 1.0 + 1.0e-6) << line;
        }

        previousDb = thresholdDb;
        ++numChanges;
    }

    EXPECT_GT (numChanges, 10);

    // The threshold changes where the ride says, not at the next block's start: the same samples
    // come out whatever the block size.
    const auto longBlocks = render ({ "--ride", "--block-size", "4096" });
    ASSERT_EQ (longBlocks.audio.getNumSamples(), ridden.audio.getNumSamples());

    for (auto i = 0; i < ridden.audio.getNumSamples(); ++i)
        ASSERT_EQ (longBlocks.audio.getSample (0, i), ridden.audio.getSample (0, i)) << "sample " << i;
}
