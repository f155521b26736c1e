// End-to-end tests of vashorn-render: the built tool runs as a child process on files these tests
// write, and its output is compared with what the processor itself makes of the same input.

#include "Presets.h"
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

using namespace render_testing;
using testing_helpers::setParameter;

namespace
{
    // The rate has to be the same in the file written and in the reference run, because the
    // processor is prepared for it.
    constexpr double sampleRate = 48000.0;

    // 32-bit float files: no quantisation stands between the renderer's output and the processor's.
    const Encoding floatStereo { ".wav", sampleRate, 32, 2 };
    const Encoding floatMono { ".wav", sampleRate, 32, 1 };

    /** Number of samples that differ in any way, over all channels. */
    int countDifferences (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        // A difference in shape returns -1, which fails a check against 0 just as differing
        // samples do, and keeps the loops below within both buffers.
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return -1;

        auto differences = 0;

        // The comparison is exact, with no tolerance. A NaN counts as a difference even against
        // another NaN, while 0.0 and -0.0 count as equal.
        for (auto ch = 0; ch < a.getNumChannels(); ++ch)
            for (auto i = 0; i < a.getNumSamples(); ++i)
                differences += a.getSample (ch, i) != b.getSample (ch, i) ? 1 : 0;

        return differences;
    }

    juce::var readJson (const juce::File& file)
    {
        // A missing file or malformed text gives a void var rather than an exception, so the
        // failure shows up in the checks on the values looked up in it.
        return juce::JSON::parse (file.loadFileAsString());
    }

    juce::var firstFileEntry (const juce::var& report)
    {
        // Entries follow the order of the inputs on the command line, so with a single input this
        // is its entry.
        return report["files"][0];
    }

    int countLines (const juce::String& text)
    {
        // Without the trimming, the newline that ends a message would add an empty line to the
        // count. Empty text counts as 0 lines.
        return juce::StringArray::fromLines (text.trimEnd()).size();
    }

    void writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
    {
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    /** The start of an M4A file, as encoders write it: its "ftyp" box, and then none of the rest,
        as in a download that broke off. */
    juce::MemoryBlock mp4Header()
    {
        juce::MemoryOutputStream out;
        out.writeIntBigEndian (32);
        out << "ftypM4A ";
        out.writeIntBigEndian (0x200);
        out << "M4A isomiso2mp41";
        out.writeRepeatedByte (0, 64);
        return out.getMemoryBlock();
    }

    /** The start of an MXF file (a broadcast camera's), as its partition pack's key begins it. */
    juce::MemoryBlock mxfHeader()
    {
        const juce::uint8 key[] = { 0x06, 0x0e, 0x2b, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0d, 0x01, 0x02, 0x01 };
        juce::MemoryOutputStream out;
        out.write (key, sizeof (key));
        out.writeRepeatedByte (0, 256);
        return out.getMemoryBlock();
    }

    /** A WAV of Creative's ADPCM (format tag 0x0200), which FFmpeg knows and the renderer does not
        decode. */
    juce::MemoryBlock waveOfCreativeAdpcm()
    {
        constexpr int audioBytes = 9600;
        juce::MemoryOutputStream out;
        out << "RIFF";
        out.writeInt (4 + 8 + 16 + 8 + audioBytes);
        out << "WAVEfmt ";
        out.writeInt (16);
        out.writeShort (0x0200);
        out.writeShort (1);
        out.writeInt (48000);
        out.writeInt (24000);
        out.writeShort (1);
        out.writeShort (4);
        out << "data";
        out.writeInt (audioBytes);
        out.writeRepeatedByte (0x17, audioBytes);
        return out.getMemoryBlock();
    }

    // Saves the settings through getStateInformation, the call a host makes to store a plug-in in
    // a project, so --state is tested with the bytes a host would hold.
    juce::MemoryBlock stateOf (const Settings& settings)
    {
        VASHORNAudioProcessor processor;
        settings (processor);
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    // Serves twice: it makes the state file given to the tool, and it sets up the reference
    // processor. The filter mode is not set, so it keeps its default on both sides.
    const Settings dialledInADaw = [] (VASHORNAudioProcessor& p)
    {
        setParameter (p, ParameterIDs::threshold, -47.3f);
        setParameter (p, ParameterIDs::frequency, 6330.0f);
        setParameter (p, ParameterIDs::attack, 0.7f);
        setParameter (p, ParameterIDs::release, 120.0f);
        setParameter (p, ParameterIDs::ratio, 12.5f);
    };

    // Pairs a command line with the same settings made directly on a processor. The two must be
    // changed together, as the test compares the renders they give.
    struct MatchCase
    {
        const char* name;
        juce::StringArray args; // "STATE" stands for the saved state file
        Settings settings;
    };

    std::vector<MatchCase> matchCases()
    {
        return {
            { "single settings",
              { "--threshold", "-50", "--frequency", "5000", "--attack", "2.5", "--release", "80", "--ratio",
                "4", "--filter-mode", "Highpass" },
              [] (VASHORNAudioProcessor& p)
              {
                  setParameter (p, ParameterIDs::threshold, -50.0f);
                  setParameter (p, ParameterIDs::frequency, 5000.0f);
                  setParameter (p, ParameterIDs::attack, 2.5f);
                  setParameter (p, ParameterIDs::release, 80.0f);
                  setParameter (p, ParameterIDs::ratio, 4.0f);
                  // A choice parameter is set by its index: of Bandpass and Highpass, 1 is
                  // Highpass.
                  setParameter (p, ParameterIDs::filterMode, 1.0f);
              } },
            { "preset L",
              { "--preset", "L" },
              [] (VASHORNAudioProcessor& p)
              {
                  // The presets are in the order LM, L, H, HM, so L is index 1. A preset sets only
                  // frequency and threshold; everything else stays at its default.
                  setParameter (p, ParameterIDs::frequency, presets[1].frequencyHz);
                  setParameter (p, ParameterIDs::threshold, presets[1].thresholdDb);
              } },
            { "values after '=', a later setting over an earlier one",
              { "--threshold=-50", "--ratio", "2", "--ratio=5", "-j1" },
              [] (VASHORNAudioProcessor& p)
              {
                  // The ratio of 2 is absent here because the later --ratio=5 replaces it. The -j1
                  // sets the number of jobs and must leave the samples alone.
                  setParameter (p, ParameterIDs::threshold, -50.0f);
                  setParameter (p, ParameterIDs::ratio, 5.0f);
              } },
            { "saved state", { "--state", "STATE" }, dialledInADaw },
            { "saved state, then a preset and a single setting over it",
              { "--ratio", "3", "--state", "STATE", "--preset", "HM" },
              [] (VASHORNAudioProcessor& p)
              {
                  // The order here is by rank, not by position on the command line: state first,
                  // then preset, then single settings. So --ratio 3 wins over the state's 12.5
                  // although it comes before --state. Attack 0.7 and release 120 remain from the
                  // state, while frequency and threshold come from preset HM.
                  dialledInADaw (p);
                  setParameter (p, ParameterIDs::frequency, presets[3].frequencyHz);
                  setParameter (p, ParameterIDs::threshold, presets[3].thresholdDb);
                  setParameter (p, ParameterIDs::ratio, 3.0f);
              } },
        };
    }
} // namespace

// The tool drives the very same processor as a host would: for the same input and settings its
// output is the processor's own, sample for sample, and its summary reports the gain reduction
// the processor published.
TEST (Renderer, OutputEqualsTheProcessorsOwnForTheSameSettings)
{
    ScratchFolder folder;
    const auto input = makeSibilantSignal (2, sampleRate, 3.0);
    writeAudioFile (folder / "voice.wav", floatStereo, input);

    // One state file serves all the cases, and its absolute path takes the place of STATE in the
    // arguments.
    const auto stateFile = folder / "daw-setting.state";
    const auto state = stateOf (dialledInADaw);
    ASSERT_TRUE (stateFile.replaceWithData (state.getData(), state.getSize()));

    for (const auto& testCase : matchCases())
    {
        SCOPED_TRACE (testCase.name);
        auto args = testCase.args;
        args.set (args.indexOf ("STATE"), stateFile.getFullPathName());
        args.addArray ({ "voice.wav", "-o", "out/voice.wav", "--report", "report.json", "--quiet" });

        // All cases share one folder, so from the second on the tool must replace an existing
        // out/voice.wav and report.json. A file left over from the case before would hold the
        // result of other settings.
        const auto run = runRenderer (args, folder.get());
        ASSERT_EQ (run.exitStatus, 0) << run.standardError;
        EXPECT_TRUE (run.standardOutput.isEmpty()) << "--quiet prints nothing";

        const auto rendered = readAudioFile (folder / "out/voice.wav");
        ASSERT_TRUE (rendered.has_value());
        // Zero differences are demanded, which is possible only because input and output are both
        // float files: an integer format would round the samples on the way.
        EXPECT_EQ (countDifferences (rendered->audio, processorOutput (input, sampleRate, testCase.settings)),
                   0);

        // The expected peak is the highest value the meter shows after any 512-frame block, not a
        // maximum over every sample. The report is held to that figure within 0.001 dB.
        const auto expectedPeak = peakPublishedReductionDb (input, sampleRate, testCase.settings);
        // If the signal stayed under the threshold, a tool that did nothing would pass the
        // comparison above. More than 1 dB of reduction rules that out.
        EXPECT_GT (expectedPeak, 1.0f) << "the signal must make the processor work";
        EXPECT_NEAR (
            static_cast<double> (firstFileEntry (readJson (folder / "report.json"))["peakReductionDb"]),
            expectedPeak, 0.001);
    }
}

TEST (Renderer, MonoGoesThroughTheStereoProcessorAndComesBackMono)
{
    ScratchFolder folder;
    const auto input = makeSibilantSignal (1, sampleRate, 2.0);
    writeAudioFile (folder / "mono.wav", floatMono, input);

    // "out" has no file name extension and is taken as a folder, so the result keeps the input's
    // name inside it.
    const auto run = runRenderer ({ "mono.wav", "--preset", "LM", "-o", "out" }, folder.get());
    ASSERT_EQ (run.exitStatus, 0) << run.standardError;

    const auto rendered = readAudioFile (folder / "out/mono.wav");
    ASSERT_TRUE (rendered.has_value());
    EXPECT_EQ (rendered->audio.getNumChannels(), 1);
    EXPECT_EQ (rendered->isFloat, true);

    // LM is the first preset, index 0.
    const auto presetLM = [] (VASHORNAudioProcessor& p)
    {
        setParameter (p, ParameterIDs::frequency, presets[0].frequencyHz);
        setParameter (p, ParameterIDs::threshold, presets[0].thresholdDb);
    };
    // The reference run also feeds the mono signal to both sides and returns the left one, so the
    // tool's single channel must equal that side exactly.
    EXPECT_EQ (countDifferences (rendered->audio, processorOutput (input, sampleRate, presetLM)), 0);
}

// Every format keeps its encoding; the samples are the processor's output within the file's own
// quantisation step.
// After "--" every argument is an input, even one named like an option.
TEST (Renderer, ReadsEveryArgumentAfterADoubleDashAsAnInput)
{
    ScratchFolder folder;
    writeAudioFile (folder / "-take.wav", floatMono, makeSibilantSignal (1, sampleRate, 0.5));

    // The options have to come before the double dash, since whatever follows it is read as a file
    // name.
    const auto run = runRenderer ({ "--preset", "L", "-o", "out", "--", "-take.wav" }, folder.get());
    ASSERT_EQ (run.exitStatus, 0) << run.standardError;
    // Only that the file was found and rendered matters here; the samples are compared in other
    // tests.
    EXPECT_TRUE (readAudioFile (folder / "out/-take.wav").has_value());
}

// Every lossless format comes back as it came, in its container, codec, sample rate, bit depth and
// channels, and its samples are the processor's output rounded to the file's own nearest step (a
// floating-point file's, the processor's very samples). The framework writes the first six; ffmpeg,
// as users' tools do, the rest.
TEST (Renderer, KeepsFormatSampleRateBitDepthAndChannels)
{
    const struct
    {
        const char* name;
        double sampleRate;
        int numChannels;
        int bitsPerSample;
        const char* ffmpegEncoding; // ffmpeg's options; none: written by the framework
    } encodings[] = {
        { "take.wav", 44100.0, 2, 16, nullptr },
        { "take.wav", 96000.0, 1, 24, nullptr },
        { "take.aiff", 44100.0, 2, 16, nullptr },
        { "take.aiff", 48000.0, 1, 24, nullptr },
        { "take.flac", 48000.0, 2, 16, nullptr },
        { "take.flac", 44100.0, 1, 24, nullptr },
        { "take32.wav", 48000.0, 1, 32, "-c:a pcm_s32le" },
        { "take64.wav", 44100.0, 2, 64, "-c:a pcm_f64le" },
        { "take.w64", 48000.0, 2, 24, "-c:a pcm_s24le" },
        { "take.caf", 44100.0, 1, 16, "-c:a pcm_s16be" },
        { "take.m4a", 44100.0, 2, 16, "-c:a alac -sample_fmt s16p" },
        { "take.aifc", 48000.0, 1, 32, "-c:a pcm_f32be" },
    };

    for (const auto& encoding : encodings)
    {
        const juce::String name (encoding.name);
        SCOPED_TRACE ((name + " " + juce::String (encoding.sampleRate) + " Hz "
                       + juce::String (encoding.bitsPerSample) + "-bit " + juce::String (encoding.numChannels)
                       + " ch")
                          .toStdString());
        ScratchFolder folder;
        const auto signal = makeSibilantSignal (encoding.numChannels, encoding.sampleRate, 1.0);

        if (encoding.ffmpegEncoding == nullptr)
        {
            writeAudioFile (folder / name,
                            { "." + name.fromLastOccurrenceOf (".", false, false), encoding.sampleRate,
                              encoding.bitsPerSample, encoding.numChannels },
                            signal);
        }
        else
        {
            writeAudioFile (folder / "source.wav", { ".wav", encoding.sampleRate, 32, encoding.numChannels },
                            signal);
            juce::ChildProcess ffmpeg;
            juce::StringArray command { "ffmpeg", "-nostdin", "-v",
                                        "error",  "-i",       (folder / "source.wav").getFullPathName() };
            command.addTokens (encoding.ffmpegEncoding, false);
            command.add ((folder / name).getFullPathName());
            ASSERT_TRUE (ffmpeg.start (command)) << "ffmpeg is needed (scripts/setup.sh installs it)";
            ffmpeg.waitForProcessToFinish (60000);
            ASSERT_TRUE ((folder / name).existsAsFile()) << ffmpeg.readAllProcessOutput();
        }

        const auto original = readAudioFile (folder / name);
        ASSERT_TRUE (original.has_value());
        ASSERT_EQ (original->bitsPerSample, encoding.bitsPerSample);

        const auto run = runRenderer ({ name, "-o", "out", "--preset", "L" }, folder.get());
        ASSERT_EQ (run.exitStatus, 0) << run.standardError;
        EXPECT_FALSE (run.standardOutput.contains ("written as")) << run.standardOutput;

        const auto rendered = readAudioFile (folder / ("out/" + name));
        ASSERT_TRUE (rendered.has_value());
        EXPECT_EQ (rendered->container, original->container);
        EXPECT_EQ (rendered->codec, original->codec);
        EXPECT_EQ (rendered->sampleRate, encoding.sampleRate);
        EXPECT_EQ (rendered->bitsPerSample, encoding.bitsPerSample);
        EXPECT_EQ (rendered->isFloat, original->isFloat);
        EXPECT_EQ (rendered->audio.getNumChannels(), encoding.numChannels);
        ASSERT_EQ (rendered->audio.getNumSamples(), original->audio.getNumSamples());

        const auto expected =
            processorOutput (original->audio, encoding.sampleRate,
                             [] (VASHORNAudioProcessor& p)
                             {
                                 setParameter (p, ParameterIDs::frequency, presets[1].frequencyHz);
                                 setParameter (p, ParameterIDs::threshold, presets[1].thresholdDb);
                             });
        const auto step = std::ldexp (1.0, 1 - std::min (encoding.bitsPerSample, 32));
        auto worst = 0.0, change = 0.0;

        for (auto ch = 0; ch < encoding.numChannels; ++ch)
            for (auto i = 0; i < expected.getNumSamples(); ++i)
            {
                worst = std::max (
                    worst, std::abs ((double)rendered->audio.getSample (ch, i) - expected.getSample (ch, i)));
                change = std::max (change, std::abs ((double)expected.getSample (ch, i)
                                                     - original->audio.getSample (ch, i)));
            }

        // Rounded to the nearest step, not truncated towards zero as the framework's writers do: half
        // a step at most (and float's own rounding of a 32-bit integer's step).
        EXPECT_LE (worst,
                   original->isFloat ? 0.0 : 0.5 * step + (encoding.bitsPerSample == 32 ? 1.0e-7 : 0.0));
        EXPECT_GT (change, 1.0e-3) << "the processor changed the audio, so the comparison means something";
    }
}

// A lossy input comes back in its own codec and container at its own bit rate (the summary saying
// that encoding again adds a generation, and how to keep the result lossless); --format or the
// output's name asks for another, a lossless one kept at 24 bits. Each output holds the processor's
// output of the input as the renderer read it, frame for frame in step with it: exactly, within the
// lossless format's step; the lossy ones nearer to it than to the input. The inputs are made by ffmpeg,
// as a podcaster's tools make them.
TEST (Renderer, LossyInputsComeBackInTheirOwnCodecUnlessAskedOtherwise)
{
    const struct
    {
        const char* input;
        const char* ffmpegEncoding; // after the source
        juce::StringArray args;     // the output's options
        const char* writtenAs;      // the output's path, from the working folder
        const char* codec;
        int bits; // a lossless output's
        const char* summaryLine;
    } cases[] = {
        { "talk.mp3",
          "-c:a libmp3lame -b:a 128k",
          { "-o", "out/" },
          "out/talk.mp3",
          "mp3",
          0,
          "written as        48000 Hz, 1 ch, MP3 128 kb/s: encoded again at the input's bit rate, which adds "
          "a "
          "generation of loss (--format flac keeps the result lossless)" },
        { "talk.m4a",
          "-c:a aac -b:a 96k",
          { "-o", "out/" },
          "out/talk.m4a",
          "aac",
          0,
          "kb/s in M4A: encoded again at the input's bit rate" },
        { "talk.opus",
          "-c:a libopus -b:a 48k",
          { "-o", "out/" },
          "out/talk.opus",
          "opus",
          0,
          "kb/s in Ogg: encoded again at the input's bit rate" },
        { "talk.ogg",
          "-c:a libvorbis -b:a 96k",
          { "-o", "out/" },
          "out/talk.ogg",
          "vorbis",
          0,
          "Ogg Vorbis 96 kb/s: encoded again" },
        { "talk.mp3",
          "-c:a libmp3lame -b:a 128k",
          { "-o", "out/", "--format", "flac" },
          "out/talk.flac",
          "flac",
          24,
          "written as        48000 Hz, 1 ch, 24-bit FLAC: its result kept losslessly, as asked" },
        { "talk.m4a",
          "-c:a aac -b:a 96k",
          { "-o", "named.wav" },
          "named.wav",
          "pcm_s24le",
          24,
          "24-bit WAV: its result kept losslessly, as asked" },
        { "talk.ogg",
          "-c:a libvorbis -b:a 96k",
          { "-o", "out/", "--format", "mp3", "--bitrate", "64" },
          "out/talk.mp3",
          "mp3",
          0,
          "MP3 64 kb/s: as asked; encoded again at the bit rate asked for, which adds a generation of loss" },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.input + juce::String (" ") + testCase.args.joinIntoString (" "));
        ScratchFolder folder;
        writeAudioFile (folder / "source.wav", { ".wav", sampleRate, 32, 1 },
                        makeSpeechFixture (sampleRate, loudVowelsDb).audio);

        juce::ChildProcess ffmpeg;
        juce::StringArray command { "ffmpeg", "-nostdin", "-v",
                                    "error",  "-i",       (folder / "source.wav").getFullPathName() };
        command.addTokens (testCase.ffmpegEncoding, false);
        command.add ((folder / testCase.input).getFullPathName());
        ASSERT_TRUE (ffmpeg.start (command)) << "ffmpeg is needed (scripts/setup.sh installs it)";
        ffmpeg.waitForProcessToFinish (60000);
        ASSERT_TRUE ((folder / testCase.input).existsAsFile()) << ffmpeg.readAllProcessOutput();

        const auto input = readAudioFile (folder / testCase.input);
        ASSERT_TRUE (input.has_value());
        auto args = testCase.args;
        args.addArray ({ testCase.input, "--preset", "L", "--report", "report.json" });
        const auto run = runRenderer (args, folder.get());
        ASSERT_EQ (run.exitStatus, 0) << run.standardError;
        EXPECT_TRUE (run.standardOutput.contains (testCase.summaryLine)) << run.standardOutput;

        const auto rendered = readAudioFile (folder / testCase.writtenAs);
        ASSERT_TRUE (rendered.has_value());
        EXPECT_EQ (rendered->codec, juce::String (testCase.codec));
        EXPECT_EQ (rendered->bitsPerSample, testCase.bits);

        // The report describes the file written, as it reads back: its codec, and a bit depth
        // only where it has one, a bit rate where it is lossy.
        const auto entry = firstFileEntry (readJson (folder / "report.json"));
        EXPECT_EQ (entry["codec"].toString(), rendered->codec);
        EXPECT_EQ (entry.hasProperty ("bitsPerSample"), rendered->bitsPerSample > 0);
        EXPECT_EQ (entry.hasProperty ("bitRateKbps"), rendered->bitsPerSample == 0);

        if (rendered->bitsPerSample > 0)
            EXPECT_EQ (static_cast<int> (entry["bitsPerSample"]), rendered->bitsPerSample);
        EXPECT_EQ (rendered->sampleRate, input->sampleRate);
        ASSERT_EQ (rendered->audio.getNumSamples(), input->audio.getNumSamples());

        const auto expected =
            processorOutput (input->audio, input->sampleRate,
                             [] (VASHORNAudioProcessor& p)
                             {
                                 setParameter (p, ParameterIDs::frequency, presets[1].frequencyHz);
                                 setParameter (p, ParameterIDs::threshold, presets[1].thresholdDb);
                             });
        auto worst = 0.0, toExpected = 0.0, toInput = 0.0;

        for (auto i = 0; i < expected.getNumSamples(); ++i)
        {
            const double out = rendered->audio.getSample (0, i);
            worst = std::max (worst, std::abs (out - expected.getSample (0, i)));
            toExpected += std::pow (out - expected.getSample (0, i), 2.0);
            toInput += std::pow (out - input->audio.getSample (0, i), 2.0);
        }

        if (testCase.bits > 0)
            EXPECT_LE (worst, 0.5 * std::ldexp (1.0, 1 - testCase.bits));
        else
            EXPECT_LT (toExpected, 0.5 * toInput)
                << "the lossy output is the processor's output, in step with it";
    }
}

// Each refusal names its reason on one line, ends with a non-zero status and leaves nothing behind.
// A bad command line and an input that cannot be rendered are refused before anything is made or
// printed (no output folder, no settings line); the rest once rendering has begun.
TEST (Renderer, RefusesWithAReasonAndWritesNothing)
{
    struct RefusalCase
    {
        const char* name;
        juce::StringArray args;
        const char* expectedMessage;
        int expectedStatus;
        bool refusedOnceRendering = false;
    };

    const RefusalCase cases[] = {
        { "unknown option", { "--loudness", "3", "good.wav", "-o", "out" }, "unknown option --loudness", 2 },
        { "out-of-range value",
          { "--threshold", "-90", "good.wav", "-o", "out" },
          "--threshold -90 is out of range; allowed: -80.0 dB to -10.0 dB",
          2 },
        { "out-of-range frequency",
          { "--frequency=25000", "good.wav", "-o", "out" },
          "allowed: 1000 Hz to 20000 Hz",
          2 },
        { "not a number",
          { "--ratio", "fast", "good.wav", "-o", "out" },
          "--ratio \"fast\" is not a number",
          2 },
        { "unknown filter mode",
          { "--filter-mode", "notch", "good.wav", "-o", "out" },
          "allowed values: Bandpass, Highpass",
          2 },
        { "unknown preset", { "--preset", "XL", "good.wav", "-o", "out" }, "allowed: LM, L, H, HM", 2 },
        { "auto for a setting that cannot be learned",
          { "--ratio", "auto", "good.wav", "-o", "out" },
          "--ratio \"auto\" is not a number",
          2 },
        { "target reduction out of range",
          { "--threshold", "auto", "--target-reduction", "30", "good.wav", "-o", "out" },
          "--target-reduction \"30\" is not allowed; allowed: 1.0 to 24.0 dB",
          2 },
        { "a delta named in a format its input is not written as",
          { "good.wav", "-o", "out", "--delta", "out/removed.caf" },
          "good.wav: the delta \"removed.caf\" is named as CAF, and this input is not one: it is written "
          "back as "
          ".wav, or in a format --format names (wav, flac, aiff, mp3, m4a, opus, ogg)",
          1,
          true },
        { "a name and --format that disagree",
          { "good.wav", "-o", "out.mp3", "--format", "flac" },
          "-o \"out.mp3\" is named as MP3, and --format flac asks for another format: give one or the other",
          2 },
        { "an unknown format",
          { "good.wav", "-o", "out", "--format", "mp2" },
          "--format \"mp2\" is not one of the allowed values: wav, flac, aiff, mp3, m4a, opus, ogg",
          2 },
        { "a bit rate for a lossless format",
          { "good.wav", "-o", "out", "--format", "flac", "--bitrate", "128" },
          "--bitrate sets a lossy output's bit rate, and --format flac is lossless",
          2 },
        { "an M4A to standard output",
          { "good.wav", "-o", "-", "--format", "m4a" },
          "-o - with --format m4a: an M4A cannot go through a pipe",
          2 },
        { "a stream that is not there",
          { "good.wav", "--stream", "1", "-o", "out" },
          "good.wav: has no stream 1 (its audio stream is 0)",
          1 },
        { "missing value", { "good.wav", "-o", "out", "--attack" }, "--attack needs a value", 2 },
        { "a switch given a value", { "--quiet=yes", "good.wav", "-o", "out" }, "--quiet takes no value", 2 },
        { "not a state",
          { "--state", "good.wav", "good.wav", "-o", "out" },
          "is not a saved VASH ORN state",
          2 },
        { "three channels",
          { "three.wav", "-o", "out", "--report", "out/report.json" },
          "three.wav: has 3 channels; only mono and stereo files can be de-essed",
          1 },
        { "text, not audio",
          { "notes.wav", "-o", "out", "--plot", "out/plot.png" },
          "notes.wav: is not an audio file (vashorn-render reads the audio of the files FFmpeg reads: WAV, "
          "AIFF, "
          "FLAC, MP3, M4A, Opus, Ogg Vorbis, WMA, MP4, MKV, WebM and more)",
          1 },
        { "an empty file", { "empty.wav", "-o", "out" }, "empty.wav: is empty", 1 },
        { "a damaged file",
          { "talk.m4a", "-o", "out" },
          "talk.m4a: cannot read it: it is damaged or cut short (moov atom not found)",
          1 },
        { "a container FFmpeg converts",
          { "take.mxf", "-o", "out" },
          "take.mxf: is an MXF file, which vashorn-render does not read; convert it first, for example: "
          "ffmpeg -i "
          "'take.mxf' 'take.flac'",
          1 },
        { "an encoding FFmpeg converts",
          { "creative.wav", "-o", "out" },
          "creative.wav: cannot read it: a WAV file in an encoding vashorn-render does not read (adpcm_ct); "
          "convert it first, for example: ffmpeg -i 'creative.wav' 'creative.flac'",
          1 },
        { "missing input", { "absent.wav", "-o", "out" }, "absent.wav: no such file", 1 },
        { "a folder without audio",
          { "papers", "-o", "out" },
          "papers: holds no audio files (subfolders are not looked into)",
          1 },
        { "a folder and an output file",
          { "papers", "-o", "out.wav" },
          "-o \"out.wav\" names a file, and a folder is among the inputs: give an output folder",
          2 },
        { "standard output for two inputs",
          { "good.wav", "three.wav", "-o", "-" },
          "-o - writes one input's audio to standard output, and 2 inputs are given",
          2 },
        { "standard input twice", { "-", "-", "-o", "out" }, "- (standard input) is given twice", 2 },
        { "another file to standard output",
          { "good.wav", "-o", "out", "--report", "-" },
          "--report -: name a file",
          2 },
        { "no jobs",
          { "--jobs", "0", "good.wav", "-o", "out" },
          "--jobs \"0\" is not allowed; allowed: whole numbers from 1 to 256",
          2 },
        { "a ride both asked for and refused",
          { "--auto", "--ride", "--no-ride", "good.wav", "-o", "out" },
          "--ride and --no-ride ask for opposite things: give one",
          2 },
        { "no ride without learning",
          { "--no-ride", "--threshold", "-40", "good.wav", "-o", "out" },
          "--no-ride needs --auto",
          2 },
        { "a voice budget without learning",
          { "--voice-budget", "0.3", "--preset", "L", "good.wav", "-o", "out" },
          "--voice-budget needs --auto (or no settings at all, so that every setting is learned)",
          2 },
        { "a target without learning",
          { "--target-reduction", "8", "--ratio", "4", "good.wav", "-o", "out" },
          "--target-reduction needs learning: --auto, --threshold auto, or no settings at all",
          2 },
        { "the defaults and learning",
          { "--defaults", "--auto", "good.wav", "-o", "out" },
          "--defaults renders at the plug-in's defaults, and cannot go with --auto",
          2 },
        { "an output in a format it cannot write",
          { "good.wav", "-o", "good.ape" },
          "-o \"good.ape\": vashorn-render cannot write APE files; it writes the input's own format, or WAV, "
          "FLAC, AIFF, MP3, M4A, Opus or Ogg Vorbis (--format)",
          2 },
        { "output over the input", { "good.wav", "-o", "." }, "would overwrite an input", 1, true },
        { "output under a file",
          { "good.wav", "-o", "good.wav/out/" },
          "good.wav is a file, not a folder",
          1 },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        ScratchFolder folder;
        writeAudioFile (folder / "good.wav", floatStereo, makeSibilantSignal (2, sampleRate, 0.5));
        writeAudioFile (folder / "three.wav", { ".wav", sampleRate, 24, 3 },
                        makeSibilantSignal (3, sampleRate, 0.5));
        (folder / "notes.wav").replaceWithText ("not audio at all");
        (folder / "empty.wav").create();
        writeBytes (folder / "talk.m4a", mp4Header());
        writeBytes (folder / "take.mxf", mxfHeader());
        writeBytes (folder / "creative.wav", waveOfCreativeAdpcm());
        (folder / "papers").createDirectory();
        (folder / "papers/minutes.txt").replaceWithText ("no audio here");
        const auto filesBefore = filesUnder (folder.get()).size();
        const auto goodBefore = (folder / "good.wav").getLastModificationTime();

        const auto run = runRenderer (testCase.args, folder.get());

        EXPECT_EQ (run.exitStatus, testCase.expectedStatus);
        EXPECT_TRUE (run.standardError.contains (testCase.expectedMessage)) << run.standardError;
        EXPECT_EQ (countLines (run.standardError), 1) << run.standardError;
        EXPECT_EQ (filesUnder (folder.get()).size(), filesBefore) << "nothing written";
        EXPECT_EQ ((folder / "good.wav").getLastModificationTime(), goodBefore);

        if (! testCase.refusedOnceRendering)
        {
            EXPECT_FALSE ((folder / "out").exists()) << "no output folder made";
            EXPECT_TRUE (run.standardOutput.isEmpty()) << run.standardOutput;
        }
    }
}

// A folder given as an input stands for the audio files in it, in the order of their names:
// neither its subfolders nor its hidden files, and nothing that is not audio. An audio file it
// cannot read among them is reported, the others are rendered into the output folder.
TEST (Renderer, RendersTheAudioFilesInAFolderGivenAsAnInput)
{
    ScratchFolder folder;
    const auto season = [&folder] (const juce::String& name) { return folder / ("season/" + name); };
    const auto tone = makeSibilantSignal (1, sampleRate, 0.5);
    ASSERT_TRUE (season ("sub").createDirectory());
    writeAudioFile (season ("ep2.wav"), floatMono, tone);
    writeAudioFile (season ("ep10.flac"), { ".flac", sampleRate, 16, 1 }, tone);
    writeAudioFile (season (".ep3.wav"), floatMono, tone);
    writeAudioFile (season ("sub/ep1.wav"), floatMono, tone);
    season ("notes.txt").replaceWithText ("recorded in the small room");
    writeBytes (season ("clip.m4a"), mp4Header());

    const auto run =
        runRenderer ({ "--preset", "L", "season", "-o", "out", "--report", "report.json" }, folder.get());

    EXPECT_EQ (run.exitStatus, 1);
    EXPECT_EQ (
        run.standardError.trimEnd(),
        "vashorn-render: season/clip.m4a: cannot read it: it is damaged or cut short (moov atom not found)");

    juce::StringArray written;
    for (const auto& file : filesUnder (folder / "out"))
        written.add (file.getFileName());
    written.sort (false);
    EXPECT_EQ (written.joinIntoString (" "), "ep10.flac ep2.wav");

    const auto files = readJson (folder / "report.json")["files"];
    ASSERT_EQ (files.size(), 3);
    EXPECT_EQ (files[0]["input"].toString(), "season/clip.m4a");
    EXPECT_EQ (files[1]["input"].toString(), "season/ep2.wav");
    EXPECT_EQ (files[2]["input"].toString(), "season/ep10.flac");
}

TEST (Renderer, OneBadFileInABatchDoesNotStopTheOthers)
{
    ScratchFolder folder;
    // Only a.wav and c.flac are made. b.wav is named between them on the command line, so a tool
    // that stopped at the first error would never reach c.flac.
    writeAudioFile (folder / "a.wav", floatStereo, makeSibilantSignal (2, sampleRate, 0.5));
    writeAudioFile (folder / "c.flac", { ".flac", sampleRate, 16, 1 },
                    makeSibilantSignal (1, sampleRate, 0.5));

    const auto run =
        runRenderer ({ "a.wav", "b.wav", "c.flac", "-o", "out", "--report", "report.json" }, folder.get());

    // A single failed input makes the status of the whole batch 1, although the other two were
    // rendered.
    EXPECT_EQ (run.exitStatus, 1);
    // The error output is compared as a whole, so the files that succeeded must add nothing to it.
    EXPECT_EQ (run.standardError.trimEnd(), "vashorn-render: b.wav: no such file");
    EXPECT_TRUE ((folder / "out/a.wav").existsAsFile());
    EXPECT_TRUE ((folder / "out/c.flac").existsAsFile());

    const auto files = readJson (folder / "report.json")["files"];
    // The failed input keeps its place in the report, with an error in place of the measurements,
    // so an entry's index still matches its input's position.
    ASSERT_EQ (files.size(), 3);
    EXPECT_TRUE (files[0].hasProperty ("peakReductionDb"));
    EXPECT_EQ (files[1]["error"].toString(), "no such file");
    EXPECT_TRUE (files[2].hasProperty ("peakReductionDb"));
}

// Several inputs rendered at once give the same files, summaries and report as one after another:
// the outputs byte for byte, the summaries and the report's entries in the inputs' order, and the
// presets named in that order, the second of two inputs of the same name taking "NAME (2)".
TEST (Renderer, ABatchRendersTheSameWithAnyNumberOfJobs)
{
    ScratchFolder folder;
    // a.wav and a.aiff share the name \"a\", which forces the second preset to be renamed. The
    // inputs differ in format, rate or level, so mixing two of them up would show.
    const juce::StringArray inputs { "a.wav", "b.flac", "a.aiff", "c.wav" };
    // Speech with sibilants, so that each file learns its own settings.
    writeAudioFile (folder / "a.wav", { ".wav", sampleRate, 32, 1 },
                    makeSpeechFixture (sampleRate, loudVowelsDb).audio);
    writeAudioFile (folder / "b.flac", { ".flac", sampleRate, 24, 1 },
                    makeSpeechFixture (sampleRate, quietVowelsDb).audio);
    writeAudioFile (folder / "a.aiff", { ".aiff", 44100.0, 16, 1 },
                    makeSpeechFixture (44100.0, loudVowelsDb).audio);
    writeAudioFile (folder / "c.wav", { ".wav", 96000.0, 24, 1 },
                    makeSpeechFixture (96000.0, loudVowelsDb).audio);

    // The number of jobs is part of every output path, so both runs can stay in one folder and be
    // compared afterwards: out-1 beside out-4, presets-1 beside presets-4.
    const auto renderWithJobs = [&] (const juce::String& jobs)
    {
        auto args = inputs;
        args.addArray ({ "--auto", "--jobs", jobs, "-o", "out-" + jobs, "--report",
                         "report-" + jobs + ".json", "--save-preset", "presets-" + jobs });
        return runRenderer (args, folder.get());
    };

    const auto oneByOne = renderWithJobs ("1");
    const auto fourAtOnce = renderWithJobs ("4");
    ASSERT_EQ (oneByOne.exitStatus, 0) << oneByOne.standardError;
    ASSERT_EQ (fourAtOnce.exitStatus, 0) << fourAtOnce.standardError;

    for (const auto& input : inputs)
    {
        SCOPED_TRACE (input.toStdString());
        juce::MemoryBlock one, four;
        // The files are compared as raw bytes, so headers and metadata have to agree as well as
        // the samples.
        ASSERT_TRUE ((folder / ("out-1/" + input)).loadFileAsData (one));
        ASSERT_TRUE ((folder / ("out-4/" + input)).loadFileAsData (four));
        EXPECT_TRUE (one == four) << "the outputs differ";
    }

    // The summaries name each run's own output files: the same text once those are set aside.
    const auto withoutRunNames = [] (const juce::String& text, const juce::String& jobs)
    {
        // With this, \"out-4/a.wav\" and \"out-1/a.wav\" both read \"out/a.wav\", and any
        // difference that remains is a real one.
        return text.replace ("out-" + jobs + "/", "out/")
            .replace ("presets-" + jobs + "/", "presets/")
            .replace ("report-" + jobs + ".json", "report.json");
    };
    // Comparing the complete text also tests its order: summaries printed as each job finished
    // could come out in another sequence.
    EXPECT_EQ (withoutRunNames (oneByOne.standardOutput, "1"),
               withoutRunNames (fourAtOnce.standardOutput, "4"));
    // Shows that the settings really were learned; otherwise both runs might agree without having
    // tested learning at all.
    EXPECT_TRUE (oneByOne.standardOutput.contains ("learned           ")) << oneByOne.standardOutput;

    const auto entriesOne = readJson (folder / "report-1.json")["files"];
    const auto entriesFour = readJson (folder / "report-4.json")["files"];
    // The size is asserted first, so that a missing entry is reported as such and not as a series
    // of empty values below.
    ASSERT_EQ (entriesFour.size(), inputs.size());

    for (auto i = 0; i < inputs.size(); ++i)
    {
        EXPECT_EQ (entriesFour[i]["input"].toString(), inputs[i]);
        // The learned settings are compared as the text in the report, so they must agree to the
        // last digit written there.
        EXPECT_EQ (entriesFour[i]["learned"]["pluginSettings"].toString(),
                   entriesOne[i]["learned"]["pluginSettings"].toString());
        EXPECT_EQ (static_cast<double> (entriesFour[i]["peakReductionDb"]),
                   static_cast<double> (entriesOne[i]["peakReductionDb"]));
    }

    // a.wav comes first and takes the plain name; a.aiff, the third input, becomes \"a (2)\". Both
    // presets have to exist in the VST3 folder, and the renamed one as an LV2 bundle too.
    for (const auto& jobs : { "1", "4" })
    {
        const auto presetFolder = folder / (juce::String ("presets-") + jobs);
        EXPECT_TRUE (presetFolder.getChildFile ("vst3/a.vstpreset").existsAsFile());
        EXPECT_TRUE (presetFolder.getChildFile ("vst3/a (2).vstpreset").existsAsFile());
        EXPECT_TRUE (
            presetFolder.getChildFile ("lv2/VASH ORN - a (2).preset.lv2/manifest.ttl").existsAsFile());
    }

    // That the file exists does not show whose settings it holds. With four jobs a.aiff could
    // finish before a.wav and take its name; equal bytes in both runs show that the naming did not
    // depend on this.
    juce::MemoryBlock first, second;
    ASSERT_TRUE ((folder / "presets-1/vst3/a (2).vstpreset").loadFileAsData (first));
    ASSERT_TRUE ((folder / "presets-4/vst3/a (2).vstpreset").loadFileAsData (second));
    EXPECT_TRUE (first == second) << "\"a (2)\" is not the same input's preset in both runs";
    EXPECT_TRUE (fourAtOnce.standardOutput.contains (
        "a preset named \"a\" exists already: this one is saved as \"a (2)\""));
}

// Plots drawn several at once come out as one at a time draws them (the framework's typefaces,
// which load their glyphs on first use, are shared by every thread); two inputs whose plots
// would share a name (take.wav and take.aiff) are not allowed to overwrite each other's.
TEST (Renderer, DrawsThePlotsOfSeveralFilesAtOnceAsOneAtATime)
{
    ScratchFolder folder;
    juce::StringArray inputs;

    for (auto i = 0; i < 6; ++i)
    {
        inputs.add ("take" + juce::String (i) + ".wav");
        writeAudioFile (folder / inputs[i], floatMono, makeSibilantSignal (1, sampleRate, 0.5));
    }

    for (const auto& jobs : { "1", "6" })
    {
        auto args = inputs;
        args.addArray ({ "--preset", "L", "--jobs", jobs, "-o", "out", "--plot",
                         juce::String ("plot-") + jobs + ".png" });
        const auto run = runRenderer (args, folder.get());
        ASSERT_EQ (run.exitStatus, 0) << run.standardError;
    }

    for (const auto& input : inputs)
    {
        SCOPED_TRACE (input.toStdString());
        const auto stem = input.upToLastOccurrenceOf (".", false, false);
        juce::MemoryBlock one, six;
        ASSERT_TRUE ((folder / ("plot-1-" + stem + ".png")).loadFileAsData (one));
        ASSERT_TRUE ((folder / ("plot-6-" + stem + ".png")).loadFileAsData (six));
        EXPECT_TRUE (one == six) << "the plots differ";
    }

    writeAudioFile (folder / "take0.aiff", { ".aiff", sampleRate, 24, 1 },
                    makeSibilantSignal (1, sampleRate, 0.5));
    const auto sameName = runRenderer (
        { "--preset", "L", "take0.wav", "take0.aiff", "-o", "same", "--plot", "p.png" }, folder.get());
    EXPECT_EQ (sameName.exitStatus, 1);
    EXPECT_EQ (sameName.standardError.trimEnd(),
               "vashorn-render: take0.aiff: another input already writes p-take0.png");
    EXPECT_TRUE ((folder / "same/take0.wav").existsAsFile());
    EXPECT_FALSE ((folder / "same/take0.aiff").exists());
}

// A render that is stopped part-way never leaves a file under the output's name: not when it is
// killed outright (as by a crash or a power cut), and not when it is asked to stop (Ctrl-C), which
// also removes the unfinished file. At fixed settings, so that writing starts at once: learning
// ten minutes first takes long under the sanitizers on a busy machine.
TEST (Renderer, AnInterruptedRenderLeavesNoFileUnderTheFinalName)
{
    ScratchFolder folder;

    // Ten minutes, so the render is surely still running when the signal arrives.
    juce::AudioBuffer<float> tenMinutes (1, static_cast<int> (600 * sampleRate));
    // At 48000 Hz ten minutes are 28.8 million samples, about 58 MB as 16-bit mono. Noise with a
    // fixed seed fills them, as the content does not matter here.
    juce::Random noise (7);
    for (auto i = 0; i < tenMinutes.getNumSamples(); ++i)
        tenMinutes.setSample (0, i, 0.2f * (2.0f * noise.nextFloat() - 1.0f));
    writeAudioFile (folder / "long.wav", { ".wav", sampleRate, 16, 1 }, tenMinutes);

    // SIGKILL gives the tool no chance to tidy up, so the status is 128 + 9 = 137 and the
    // unfinished file stays. SIGINT can be handled: 128 + 2 = 130, and the file must be gone.
    const struct
    {
        const char* name;
        int signalNumber;
        int expectedStatus;
        bool unfinishedFileRemoved;
    } cases[] = {
        { "killed", SIGKILL, 128 + SIGKILL, false },
        { "interrupted", SIGINT, 130, true },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        // Each case writes to a folder of its own, because the first leaves its unfinished file
        // behind and the second must start from none.
        const auto outputFolder = folder / testCase.name;
        // runRenderer would return only after the end, so the process is held directly here. If an
        // ASSERT below ends the test early, the destructor stops the child.
        RendererProcess renderer ({ "--defaults", "long.wav", "-o", testCase.name }, folder.get());

        // The unfinished file appears under its hidden name once the render has started.
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        // The output folder need not exist yet, as a missing one counts as empty. After 20 seconds
        // the wait gives up, so a tool that never starts writing fails the test instead of hanging
        // it.
        while (filesUnder (outputFolder).isEmpty() && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (1);

        // Exactly one file: none would mean that writing never began, and two that something
        // besides the unfinished output is there.
        ASSERT_EQ (filesUnder (outputFolder).size(), 1);
        renderer.sendSignal (testCase.signalNumber);
        const auto run = renderer.wait();

        EXPECT_EQ (run.exitStatus, testCase.expectedStatus) << run.standardError;
        EXPECT_FALSE (outputFolder.getChildFile ("long.wav").exists());
        // For the killed case this demands that the file is still there, which also confirms that
        // the signal arrived during the render. For the interrupted case it demands an empty
        // folder.
        EXPECT_EQ (filesUnder (outputFolder).isEmpty(), testCase.unfinishedFileRemoved);

        // Only the interrupted tool can print a message; a killed one has no time to write
        // anything.
        if (testCase.signalNumber == SIGINT)
        {
            EXPECT_EQ (run.standardError.trimEnd(), "vashorn-render: long.wav: interrupted");
        }
    }

    // Two at once, stopped while both are being written: both unfinished files go.
    ASSERT_TRUE ((folder / "long.wav").copyFileTo (folder / "long2.wav"));
    // Two jobs for two inputs, so that neither file has to wait for the other and both are
    // unfinished at the same moment.
    RendererProcess renderer ({ "--defaults", "long.wav", "long2.wav", "--jobs", "2", "-o", "both" },
                              folder.get());
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    // The signal must not be sent until both files exist; with only one there, the removal of the
    // second would go untested.
    while (filesUnder (folder / "both").size() < 2 && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (1);

    ASSERT_EQ (filesUnder (folder / "both").size(), 2);
    renderer.sendSignal (SIGINT);
    const auto run = renderer.wait();
    // One signal stops both jobs, and the process still ends with the single status 128 + 2.
    EXPECT_EQ (run.exitStatus, 130) << run.standardError;
    EXPECT_TRUE (filesUnder (folder / "both").isEmpty());
}

// A write that fails part-way (here the file size limit makes the kernel refuse it, as a full disk
// would) is reported, and neither a final nor an unfinished file is left.
TEST (Renderer, AFailedWriteIsReportedAndLeavesNoFile)
{
    ScratchFolder folder;
    // The test process writes the input itself, before the child exists, so the limit does not
    // touch it.
    writeAudioFile (folder / "take.wav", floatStereo, makeSibilantSignal (2, sampleRate, 2.0));
    // 2 s of stereo float audio are 96000 x 2 x 4 = 768000 bytes, so the limit of 65536 is reached
    // after less than a tenth of them: the write starts well and then fails.
    constexpr long limitBytes = 64 * 1024; // the output needs 768 kB

    // The `true` makes the child ignore SIGXFSZ. By default that signal would end the process at
    // the limit, and the tool could neither report the error nor remove its file.
    const auto run = runRenderer ({ "take.wav", "-o", "out" }, folder.get(), { limitBytes, true });

    EXPECT_EQ (run.exitStatus, 1);
    EXPECT_TRUE (run.standardError.contains ("take.wav: cannot write")) << run.standardError;
    // Hidden files are counted too, so an unfinished file under its temporary name would fail
    // this.
    EXPECT_EQ (filesUnder (folder / "out").size(), 0);
}

TEST (Renderer, WritesASummaryAReportAndAPlot)
{
    ScratchFolder folder;
    writeAudioFile (folder / "voice.wav", floatMono, makeSibilantSignal (1, sampleRate, 2.0));

    // The summary opens with the verdict in plain words; the figures behind it come with --verbose.
    const juce::StringArray always { "settings: threshold -40.0 dB, frequency 5500 Hz",
                                     "voice.wav -> out/voice.wav", "plot              r/plot.png" };
    const juce::StringArray figures { "duration          2.00 s (48000 Hz, 1 ch, 32-bit float WAV)",
                                      "gain reduction    peak ", "reducing > 1 dB", "4-10 kHz energy   -" };
    juce::String verdict;

    for (const auto verbose : { false, true })
    {
        juce::StringArray args { "voice.wav",     "-o",     "out",       "--preset", "L", "--report",
                                 "r/report.json", "--plot", "r/plot.png" };

        if (verbose)
            args.add ("--verbose");

        const auto run = runRenderer (args, folder.get());
        ASSERT_EQ (run.exitStatus, 0) << run.standardError;

        for (const auto& line : always)
            EXPECT_TRUE (run.standardOutput.contains (line)) << line << "\nin:\n" << run.standardOutput;

        for (const auto& line : figures)
            EXPECT_EQ (run.standardOutput.contains (line), verbose) << line << "\nin:\n"
                                                                    << run.standardOutput;

        // The verdict is the summary's first line after the file's, the same with or without figures.
        const auto lines = juce::StringArray::fromLines (run.standardOutput);
        const auto fileLine = lines.indexOf ("voice.wav -> out/voice.wav");
        ASSERT_GE (fileLine, 0) << run.standardOutput;

        if (! verbose)
            verdict = lines[fileLine + 1];
        else
            EXPECT_EQ (lines[fileLine + 1], verdict);
    }

    const auto entry = firstFileEntry (readJson (folder / "r/report.json"));
    EXPECT_EQ ("  " + entry["verdict"].toString(), verdict);
    EXPECT_EQ (entry["output"].toString(), "out/voice.wav");
    EXPECT_DOUBLE_EQ (static_cast<double> (entry["durationSeconds"]), 2.0);
    EXPECT_GT (static_cast<double> (entry["percentOfTimeAbove1Db"]), 0.0);
    EXPECT_LT (static_cast<double> (entry["energyChange4To10kHzDb"]), -1.0);

    const auto plot = juce::ImageFileFormat::loadFrom (folder / "r/plot.png");
    ASSERT_TRUE (plot.isValid());
    EXPECT_EQ (plot.getWidth(), 1600);
    EXPECT_EQ (plot.getHeight(), 1000);
}

// Another de-esser's output (ffmpeg's deesser filter) measured against its input: the figures are
// its frames' own, as the learning engine measures them, and nothing is claimed that another tool
// cannot tell us: no settings of ours, no gain reduction.
TEST (Renderer, ComparesAnotherToolsOutputByWhatItCanMeasure)
{
    ScratchFolder folder;
    const auto source = makeSpeechFixture (sampleRate, loudVowelsDb).audio;
    writeAudioFile (folder / "source.wav", floatMono, source);

    juce::ChildProcess ffmpeg;
    ASSERT_TRUE (ffmpeg.start (juce::StringArray {
        "ffmpeg", "-nostdin", "-v", "error", "-i", (folder / "source.wav").getFullPathName(), "-af",
        "deesser=i=1", "-c:a", "pcm_f32le", (folder / "other.wav").getFullPathName() }))
        << "ffmpeg is needed (scripts/setup.sh installs it)";
    ffmpeg.waitForProcessToFinish (60000);
    const auto other = readAudioFile (folder / "other.wav");
    ASSERT_TRUE (other.has_value()) << ffmpeg.readAllProcessOutput();

    const auto run =
        runRenderer ({ "--compare", "other.wav", "source.wav", "--report", "report.json" }, folder.get());
    ASSERT_EQ (run.exitStatus, 0) << run.standardError;
    EXPECT_TRUE (run.standardOutput.startsWith ("other.wav (measured against source.wav)\n"))
        << run.standardOutput;

    for (const auto* ours : { "settings:", "gain reduction", "reducing > 1 dB", "learned" })
        EXPECT_FALSE (run.standardOutput.contains (ours)) << ours << "\nin:\n" << run.standardOutput;

    const auto report = readJson (folder / "report.json");
    const auto entry = firstFileEntry (report);
    EXPECT_FALSE (report.hasProperty ("settings"));

    for (const auto* ours : { "peakReductionDb", "averageReductionDb", "percentOfTimeAbove1Db", "learned" })
        EXPECT_FALSE (entry.hasProperty (ours)) << ours;

    EXPECT_TRUE (run.standardOutput.contains ("\n  " + entry["verdict"].toString() + "\n"))
        << run.standardOutput;

    const auto input = framePowers (source, sampleRate);
    const auto figures =
        SpeechFrames::measure (SpeechFrames::classify (input), input, framePowers (other->audio, sampleRate));
    ASSERT_TRUE (figures.sibilantReductionDb.has_value() && figures.speechReductionP90Db.has_value());
    EXPECT_GT (*figures.sibilantReductionDb, 1.0) << "ffmpeg's deesser took something off";
    EXPECT_NEAR (static_cast<double> (entry["sibilantMedianReductionDb"]), *figures.sibilantReductionDb,
                 0.01);
    EXPECT_NEAR (static_cast<double> (entry["speechP90ReductionDb"]), *figures.speechReductionP90Db, 0.01);
}

// With a ratio of 1 nothing is reduced, and the output's spectrum is the input's: the summary must
// say so rather than invent a change.
TEST (Renderer, ReportsNoChangeWhenNothingIsReduced)
{
    ScratchFolder folder;
    writeAudioFile (folder / "voice.wav", floatStereo, makeSibilantSignal (2, sampleRate, 2.0));

    // The threshold is at its lowest, -80 dB, so the signal is well above it and only the ratio of
    // 1 keeps the gain unchanged.
    const auto run = runRenderer (
        { "voice.wav", "-o", "out", "--ratio", "1", "--threshold", "-80", "--report", "report.json" },
        folder.get());
    ASSERT_EQ (run.exitStatus, 0) << run.standardError;

    const auto entry = firstFileEntry (readJson (folder / "report.json"));
    // Exactly 0 is expected, not just a small number: with a ratio of 1 the computed reduction has
    // no amount to round.
    EXPECT_EQ (static_cast<double> (entry["peakReductionDb"]), 0.0);
    EXPECT_EQ (static_cast<double> (entry["percentOfTimeAbove1Db"]), 0.0);
    // The energy is measured from the audio and not from the meter, so a small tolerance is left:
    // the crossover still shifts the phase even when it reduces nothing.
    EXPECT_NEAR (static_cast<double> (entry["energyChange4To10kHzDb"]), 0.0, 0.05);
}

// Every parameter takes the very ends of its range, as the refusal message states them, and
// refuses the next step beyond. (The ends are floats: 0.1 ms is 0.100000001, and "0.1" once read
// as a double fell below it.)
TEST (Renderer, TakesEveryRangeEndAndRefusesBeyond)
{
    // Each row holds both ends of one range, a value just outside each end, and the texts the tool
    // must show. The numbers are strings because they have to reach the tool exactly as a user
    // types them.
    const struct
    {
        const char* flag;
        const char* lowest;
        const char* belowLowest;
        const char* highest;
        const char* aboveHighest;
        const char* shownLowest; // in the settings line
        const char* shownHighest;
        const char* allowed;
    } ranges[] = {
        { "--threshold", "-80", "-80.01", "-10", "-9.99", "threshold -80.0 dB", "threshold -10.0 dB",
          "allowed: -80.0 dB to -10.0 dB" },
        { "--frequency", "1000", "999.9", "20000", "20000.1", "frequency 1000 Hz", "frequency 20000 Hz",
          "allowed: 1000 Hz to 20000 Hz" },
        { "--attack", "0.1", "0.09", "100", "100.01", "attack 0.1 ms", "attack 100.0 ms",
          "allowed: 0.1 ms to 100.0 ms" },
        { "--release", "1", "0.99", "1000", "1000.1", "release 1 ms", "release 1000 ms",
          "allowed: 1 ms to 1000 ms" },
        { "--ratio", "1", "0.99", "50", "50.01", "ratio 1.0:1", "ratio 50.0:1", "allowed: 1.0:1 to 50.0:1" },
    };

    ScratchFolder folder;
    // A tenth of a second, 4800 samples, is enough, as only the handling of the arguments is
    // tested; the table leads to 20 runs of the tool.
    writeAudioFile (folder / "short.wav", floatMono, makeSibilantSignal (1, sampleRate, 0.1));

    for (const auto& range : ranges)
    {
        // Each accepted value is paired with its form in the settings line, so \"-80\" must come
        // back as \"threshold -80.0 dB\". This shows that the value was applied and not merely let
        // through.
        for (const auto& [value, shown] : { std::pair { range.lowest, range.shownLowest },
                                            std::pair { range.highest, range.shownHighest } })
        {
            SCOPED_TRACE (juce::String (range.flag) + " " + value);
            const auto run = runRenderer ({ range.flag, value, "short.wav", "-o", "out/" }, folder.get());
            EXPECT_EQ (run.exitStatus, 0) << run.standardError;
            EXPECT_TRUE (run.standardOutput.contains (shown)) << run.standardOutput;
        }

        // A value outside the range must be refused, not moved to the nearest end: -80.01 ends
        // with status 2 and does not render at -80.
        for (const auto* value : { range.belowLowest, range.aboveHighest })
        {
            SCOPED_TRACE (juce::String (range.flag) + " " + value);
            const auto run = runRenderer ({ range.flag, value, "short.wav", "-o", "out/" }, folder.get());
            EXPECT_EQ (run.exitStatus, 2);
            // The message has to repeat the value as typed. Rounded to one decimal, -80.01 would
            // read -80.0 and seem to lie within the range it is refused for.
            EXPECT_TRUE (run.standardError.contains (juce::String (range.flag) + " " + value
                                                     + " is out of range; " + range.allowed))
                << run.standardError;
        }
    }
}

// The delta is what the processor turned down: the same input through a processor that reduces
// nothing (its crossover's all-pass alone), minus the output. Added to the output it gives that
// untouched sound back, and it is silent where nothing was reduced.
TEST (Renderer, DeltaHoldsExactlyWhatWasTurnedDown)
{
    ScratchFolder folder;
    const auto fixture = makeSpeechFixture (sampleRate, loudVowelsDb);
    writeAudioFile (folder / "speech.wav", floatMono, fixture.audio);

    // The ratio stands twice, as text for the tool and as a number that selects the last check,
    // and the two must agree.
    const struct
    {
        const char* name;
        juce::StringArray settings;
        float ratio;
    } cases[] = {
        { "reducing", { "--threshold", "-50", "--frequency", "4500", "--ratio", "8" }, 8.0f },
        { "reducing nothing", { "--threshold", "-50", "--frequency", "4500", "--ratio", "1" }, 1.0f },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        auto args = testCase.settings;
        args.addArray ({ "speech.wav", "-o", "out.wav", "--delta", "removed.wav" });
        const auto run = runRenderer (args, folder.get());
        ASSERT_EQ (run.exitStatus, 0) << run.standardError;

        const auto output = readAudioFile (folder / "out.wav");
        const auto delta = readAudioFile (folder / "removed.wav");
        ASSERT_TRUE (output.has_value() && delta.has_value());
        // The untouched sound needs the same frequency as the render, because the crossover's
        // phase shift depends on it. The raw input would not do: it lacks that shift, so the sum
        // of output and delta would not match it.
        const auto untouched = processorOutput (fixture.audio, sampleRate,
                                                [] (VASHORNAudioProcessor& p)
                                                {
                                                    setParameter (p, ParameterIDs::threshold, -50.0f);
                                                    setParameter (p, ParameterIDs::frequency, 4500.0f);
                                                    setParameter (p, ParameterIDs::ratio, 1.0f);
                                                });
        auto worst = 0.0f, removed = 0.0f;

        for (auto i = 0; i < untouched.getNumSamples(); ++i)
        {
            // Checks sample by sample that output + delta - untouched is close to 0. A delta that
            // was delayed by a sample or had its sign reversed would fail.
            worst = std::max (worst, std::abs (output->audio.getSample (0, i) + delta->audio.getSample (0, i)
                                               - untouched.getSample (0, i)));
            removed = std::max (removed, std::abs (delta->audio.getSample (0, i)));
        }

        // Not exactly 0, because the subtraction that made the delta and the addition here each
        // round to float precision.
        EXPECT_LT (worst, 1.0e-6f);

        // Without a lower bound, a silent delta beside an unreduced output would add up correctly
        // and pass. So the reducing case must remove more than 0.01 somewhere, and the other case
        // must be silent to the last bit.
        if (testCase.ratio > 1.0f)
            EXPECT_GT (removed, 0.01f);
        else
            EXPECT_EQ (removed, 0.0f);
    }
}
