/*
    HostReference: the reference side of the end-to-end tests in real hosts.

    It writes the test signal that the hosts play, runs VASHORNAudioProcessor directly over the
    same file with the same settings, and compares a host's render with that reference sample by
    sample. Every figure it measures is printed, so a test log shows how close the host came.

    usage:
      HostReference generate OUT.wav       (prints the signal's length in frames and its rate)
      HostReference check --input IN.wav --render HOST.wav [--set ID=VALUE]... [--tolerance T]
                          [--max-lag N] [--min-reduction-db D] [--max-reduction-db D]
                          [--settings-must-matter] [--must-equal-input] [--write-reference OUT.wav]

    `check` exits with 0 when every check passes and 1 otherwise, naming each failure.
*/

#include "AudioFormatWriting.h"
#include "PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>
#include <map>
#include <optional>

namespace
{
    // The generated file, the measuring filters and the direct run all use this one rate. The rate
    // stored in a file is only compared with the other file's, so the input given to `check` is
    // expected to be at this rate.
    constexpr double sampleRate = 48000.0;
    constexpr int numChannels = 2;
    constexpr double signalSeconds = 3.0;
    // The generated signal of 144000 frames splits into 281 full blocks and a last one of 128
    // frames, so the direct run also covers a short final block.
    constexpr int referenceBlockSize = 512;

    // Band of the sibilant-like bursts and the corner above which reduction is measured, in Hz.
    constexpr float burstLowHz = 5000.0f;
    constexpr float burstHighHz = 10000.0f;
    // Lies between the 220 Hz tone and the bursts' 5 kHz lower edge: the high-pass at this corner
    // takes about 100 dB off the tone, so the measured level follows the bursts alone.
    constexpr float highBandCornerHz = 4000.0f;

    // Level (linear full scale) above which a render counts as not silent: -80 dBFS.
    constexpr double silenceRms = 1.0e-4;

    using Audio = juce::AudioBuffer<float>;
    using Settings = std::map<juce::String, float>;

    //==============================================================================
    std::optional<Audio> readWav (const juce::File& file, double& fileSampleRate)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // The manager hands over a new reader that the caller must delete, hence the owning
        // pointer. It is null when no registered format can open the file.
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr)
            return std::nullopt;

        Audio audio (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
        // Reads the whole file from its first frame and fills the buffer with floats, whatever
        // sample format the file uses. `fileSampleRate` is set only on success, so it keeps the
        // caller's value when the file can't be read.
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        fileSampleRate = reader->sampleRate;
        return audio;
    }

    bool writeFloatWav (const juce::File& file, const Audio& audio)
    {
        // A JUCE file output stream opens an existing file at its end and appends. Without the
        // deletion, a second run would leave the old audio in front of the new.
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());

        if (stream == nullptr)
            return false;

        // 32 bits per sample makes JUCE's WAV writer store IEEE floats: the file holds exactly the
        // samples computed here.
        juce::WavAudioFormat wav;
        const auto writer = createAudioFormatWriter (wav, stream, sampleRate, audio.getNumChannels(), 32);

        if (writer == nullptr)
            return false;

        // The writer goes out of scope on return, and that is when JUCE's WAV writer completes the
        // header with the final length. The file is not ready to read before this function has
        // returned.
        return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    //==============================================================================
    /** Fourth-order Butterworth-style filter: two cascaded second-order sections. */
    struct FourthOrderFilter
    {
        enum class Kind
        {
            highPass,
            lowPass
        };

        // Both sections point to the same coefficient object, which is never changed afterwards,
        // while each keeps its own delay state. A section is 3 dB down at the corner with JUCE's
        // default Q, so the pair is 6 dB down there.
        FourthOrderFilter (Kind kind, float cornerHz)
        {
            auto coefficients = kind == Kind::highPass
                                    ? juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, cornerHz)
                                    : juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, cornerHz);
            first.coefficients = coefficients;
            second.coefficients = coefficients;
        }

        // The output depends on the samples already processed, so one filter must see one
        // channel's samples in order. Callers build a new filter for each channel.
        float process (float x) noexcept { return second.processSample (first.processSample (x)); }

        juce::dsp::IIR::Filter<float> first, second;
    };

    /** 1 inside [start, end] seconds with 10 ms linear ramps at both ends, 0 outside. */
    float gate (double timeSeconds, double startSeconds, double endSeconds)
    {
        constexpr double rampSeconds = 0.01;
        // The distance to the nearer edge is negative outside the interval, which the clamp turns
        // into 0. The ramps lie inside the interval: with edges at 0.1 and 2.9 s, t = 0.105 s is
        // 0.005 s from the edge and gives 0.5, and full level is reached at 0.11 s.
        const auto fromEdge = std::min (timeSeconds - startSeconds, endSeconds - timeSeconds);
        return static_cast<float> (juce::jlimit (0.0, 1.0, fromEdge / rampSeconds));
    }

    /** A raised-cosine window over [start, start + length) seconds, 0 outside. */
    float hannWindow (double timeSeconds, double startSeconds, double lengthSeconds)
    {
        // For a burst at 0.30 s lasting 0.15 s, t = 0.3375 s gives phase 0.25 and a gain of 0.5,
        // and t = 0.375 s gives phase 0.5 and the peak gain of 1.
        const auto phase = (timeSeconds - startSeconds) / lengthSeconds;

        // The cosine is periodic, so without this test the burst would repeat over the whole
        // signal. Both ends may be included because the window is 0 at phase 0 and at phase 1.
        if (phase < 0.0 || phase > 1.0)
            return 0.0f;

        return static_cast<float> (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * phase));
    }

    /**
        The test signal: a quiet low tone (220 Hz, -20 dBFS) under bursts of noise band-limited to
        5-10 kHz (about -14 dBFS RMS at their peak), like the sibilants over a voice. The bursts sit
        at different times in the two channels, so a host that swaps or duplicates channels shows.
        The first and last 0.1 s are silent.
    */
    Audio makeTestSignal()
    {
        const auto numSamples = static_cast<int> (signalSeconds * sampleRate);
        Audio audio (numChannels, numSamples);

        // The bursts alternate between the channels every 0.25 s and last 0.15 s, which leaves 0.1
        // s between one channel's burst and the other's: 0.30 to 0.45 s on the first, then 0.55 to
        // 0.70 s on the second. The last one ends at 2.70 s, before the tone fades out.
        const double burstStarts[numChannels][5] = { { 0.30, 0.80, 1.30, 1.80, 2.30 },
                                                     { 0.55, 1.05, 1.55, 2.05, 2.55 } };
        constexpr double burstSeconds = 0.15;
        constexpr float burstGain = 0.8f;
        constexpr float toneAmplitude = 0.1f;
        constexpr double toneHz = 220.0;

        for (auto ch = 0; ch < numChannels; ++ch)
        {
            // A fixed seed makes every run generate the same noise, and adding the channel number
            // gives the two channels different noise.
            juce::Random noise (20240 + ch);
            // Declared inside the channel loop so that the second channel starts from cleared
            // filters and not from the first channel's tail.
            FourthOrderFilter highPass (FourthOrderFilter::Kind::highPass, burstLowHz);
            FourthOrderFilter lowPass (FourthOrderFilter::Kind::lowPass, burstHighHz);
            auto* samples = audio.getWritePointer (ch);

            for (auto n = 0; n < numSamples; ++n)
            {
                const auto t = n / sampleRate;
                // The noise is mapped from [0, 1) to [-1, 1) and filtered on every sample, also
                // between bursts. The filters have therefore settled when a window opens, and no
                // start-up transient gets into a burst.
                const auto band = lowPass.process (highPass.process (noise.nextFloat() * 2.0f - 1.0f));

                auto burstEnvelope = 0.0f;
                // The windows of one channel do not overlap, so at most one term is above 0 and
                // the envelope stays within 0 to 1.
                for (auto start : burstStarts[ch])
                    burstEnvelope += hannWindow (t, start, burstSeconds);

                const auto tone =
                    toneAmplitude * gate (t, 0.1, signalSeconds - 0.1)
                    * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * toneHz * t));

                samples[n] = tone + burstGain * burstEnvelope * band;
            }
        }

        return audio;
    }

    //==============================================================================
    /** Runs a fresh processor, prepared after the settings are applied, over the whole input in
        fixed blocks. A host that sets the parameters on a running plug-in ramps the crossover for
        50 ms: the test signal's silent first 0.1 s hides that ramp, because silence through any
        crossover stays exactly silent. */
    Audio processDirectly (const Audio& input, const Settings& settings)
    {
        // A new processor for each run keeps filter and envelope history from leaking between the
        // run with the settings and the run at defaults, which `check` compares with the same
        // render.
        VASHORNAudioProcessor processor;

        for (const auto& [id, realValue] : settings)
        {
            // The pointer is used without a test, so each ID must exist. `main` ensures this by
            // calling `settingsAreKnown` before `check`.
            auto* parameter = processor.parameters.getParameter (id);
            // Settings hold values in the parameter's own units, but this setter takes the
            // normalised 0 to 1 position, so the value goes through the parameter's range first.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
        }

        // Stores the rate and block size in the processor base class, as a host's wrapper does.
        // `prepareToPlay` does not do this by itself, and code that asks the processor for its
        // sample rate would otherwise not get this one.
        processor.setRateAndBufferSizeDetails (sampleRate, referenceBlockSize);
        processor.prepareToPlay (sampleRate, referenceBlockSize);

        // A copy of the input, because the processor works in place and `check` still needs the
        // untouched input for its later comparisons.
        Audio output (input);
        juce::MidiBuffer midi;

        for (auto start = 0; start < output.getNumSamples(); start += referenceBlockSize)
        {
            // The last block is cut to what remains, for example 144000 - 281 * 512 = 128 frames,
            // so the view below never reaches past the buffer.
            const auto length = std::min (referenceBlockSize, output.getNumSamples() - start);
            // This constructor makes a view of `output` at `start` and copies no samples, so what
            // the processor writes to the block lands directly in `output`.
            Audio block (output.getArrayOfWritePointers(), output.getNumChannels(), start, length);
            processor.processBlock (block, midi);
        }

        processor.releaseResources();
        return output;
    }

    //==============================================================================
    double rms (const Audio& audio)
    {
        // Sums in double precision over all channels together, since several hundred thousand
        // small squares would lose accuracy in a float. The divisor below is at least 1, so an
        // empty buffer gives 0 and not a division by zero.
        auto sum = 0.0;
        for (auto ch = 0; ch < audio.getNumChannels(); ++ch)
            for (auto n = 0; n < audio.getNumSamples(); ++n)
                sum += juce::square (static_cast<double> (audio.getSample (ch, n)));

        return std::sqrt (sum / std::max (1, audio.getNumChannels() * audio.getNumSamples()));
    }

    // Filters a copy, so the caller's audio stays as it was. The input, the render and the
    // reference all go through the same filter from the same cleared state, which makes their
    // levels comparable.
    double highBandRms (const Audio& audio)
    {
        Audio highBand (audio);
        for (auto ch = 0; ch < highBand.getNumChannels(); ++ch)
        {
            FourthOrderFilter filter (FourthOrderFilter::Kind::highPass, highBandCornerHz);
            auto* samples = highBand.getWritePointer (ch);
            for (auto n = 0; n < highBand.getNumSamples(); ++n)
                samples[n] = filter.process (samples[n]);
        }

        return rms (highBand);
    }

    // Needed besides the difference check: a NaN fails every comparison, so in `difference` it
    // would never raise `maxAbs`, and a render holding NaNs could still appear to be within
    // tolerance.
    bool allFinite (const Audio& audio)
    {
        for (auto ch = 0; ch < audio.getNumChannels(); ++ch)
            for (auto n = 0; n < audio.getNumSamples(); ++n)
                if (! std::isfinite (audio.getSample (ch, n)))
                    return false;

        return true;
    }

    /** How many samples the candidate lags behind the reference (negative: it leads), found as the
        lag in [-maxLag, maxLag] with the least squared difference over a window at the first
        onset. */
    int findLag (const Audio& reference, const Audio& candidate, int maxLag)
    {
        // About 171 ms at 48 kHz. In the generated signal this covers the tone's fade-in as well
        // as its steady part. The tone nearly repeats every 218 samples, and the fade-in helps to
        // tell the true lag from one that is a period off.
        constexpr int windowLength = 8192;
        // Only the first channel is used, and the resulting lag is then applied to every channel.
        const auto* ref = reference.getReadPointer (0);
        const auto* cand = candidate.getReadPointer (0);
        const auto numSamples = std::min (reference.getNumSamples(), candidate.getNumSamples());

        // Skips the leading silence, where every lag would match equally well and the window would
        // be wasted. The threshold is a tenth of the tone's amplitude.
        auto onset = 0;
        while (onset < numSamples && std::abs (ref[onset]) < 0.01f)
            ++onset;

        auto bestLag = 0;
        auto bestError = std::numeric_limits<double>::max();

        for (auto lag = -maxLag; lag <= maxLag; ++lag)
        {
            auto error = 0.0;
            for (auto n = onset; n < std::min (onset + windowLength, numSamples); ++n)
            {
                // A render delayed by 100 samples holds reference sample n at n + 100, so the
                // error is smallest at lag 100. Positions outside the render count as silence,
                // which keeps the number of compared samples the same for each lag.
                const auto m = n + lag;
                const auto c = (m >= 0 && m < candidate.getNumSamples()) ? cand[m] : 0.0f;
                error += juce::square (static_cast<double> (ref[n] - c));
            }

            // The strict comparison keeps the first of equal lags, which is the most negative one.
            if (error < bestError)
            {
                bestError = error;
                bestLag = lag;
            }
        }

        return bestLag;
    }

    // `maxAbs` and `rms` are linear, with 1.0 as full scale. The worst position stays at channel
    // 0, sample 0 when nothing differs.
    struct Difference
    {
        double maxAbs = 0.0;
        double rms = 0.0;
        int worstChannel = 0, worstSample = 0;
    };

    /** Sample-by-sample difference of the candidate, shifted back by `lag`, from the reference,
        over every reference sample (samples missing from the candidate count as silence). */
    Difference difference (const Audio& reference, const Audio& candidate, int lag)
    {
        Difference result;
        auto sum = 0.0;

        for (auto ch = 0; ch < reference.getNumChannels(); ++ch)
        {
            for (auto n = 0; n < reference.getNumSamples(); ++n)
            {
                // With a lag of 100 and equal lengths, the last 100 reference samples have no
                // partner; with a negative lag it is the first ones. The generated signal is
                // silent for 4800 frames at each end, more than the default search range of 2048,
                // so the unmatched frames fall where the input is silent.
                const auto m = n + lag;
                const auto c = (m >= 0 && m < candidate.getNumSamples()) ? candidate.getSample (ch, m) : 0.0f;
                const auto d = std::abs (static_cast<double> (reference.getSample (ch, n)) - c);
                sum += d * d;

                // Keeps the earliest position of the largest difference, in channel order and then
                // in time.
                if (d > result.maxAbs)
                {
                    result.maxAbs = d;
                    result.worstChannel = ch;
                    result.worstSample = n;
                }
            }
        }

        result.rms = std::sqrt (sum / (reference.getNumChannels() * reference.getNumSamples()));
        return result;
    }

    double toDb (double gain)
    {
        // The floor keeps silence at -240 dB in place of minus infinity, so differences of two
        // levels stay finite. A gain of 0.1 gives -20 dB.
        return 20.0 * std::log10 (std::max (gain, 1.0e-12));
    }

    //==============================================================================
    struct CheckOptions
    {
        // A default-constructed `File` means the option was not given. `input` and `render` are
        // required, while an unset `referenceOutput` means that no reference is written.
        juce::File input, render, referenceOutput;
        Settings settings;
        // Linear full scale, so the default allows a peak difference of -120 dBFS.
        double tolerance = 1.0e-6;
        // In samples to either side, about 43 ms at 48 kHz. The time `findLag` takes grows in
        // proportion to it.
        int maxLag = 2048;
        // When unset, the reduction is still measured and printed but not judged.
        std::optional<double> minReductionDb, maxReductionDb;
        bool settingsMustMatter = false;
        bool mustEqualInput = false;
    };

    /** Collects failed checks and prints every measured figure. */
    class Report
    {
    public:
        void figure (const juce::String& what, const juce::String& value)
        {
            std::cout << "  " << what << ": " << value << "\n";
        }

        // A failure is recorded and the run goes on, so that one log shows every failed check with
        // all the figures. Once set, `failed` is not cleared.
        void expect (bool passed, const juce::String& failure)
        {
            if (! passed)
            {
                std::cout << "FAILED: " << failure << "\n";
                failed = true;
            }
        }

        int exitCode() const { return failed ? 1 : 0; }

    private:
        bool failed = false;
    };

    // Checks the render by itself first, then against the processor's own output at one common
    // lag, and last by its high-band level. Only unreadable files and a channel mismatch end it
    // early.
    int check (const CheckOptions& options)
    {
        Report report;
        double inputRate = 0.0, renderRate = 0.0;
        const auto input = readWav (options.input, inputRate);
        const auto render = readWav (options.render, renderRate);

        if (! input || ! render)
        {
            std::cout << "FAILED: cannot read " << (input ? options.render : options.input).getFullPathName()
                      << " as audio\n";
            return 1;
        }

        std::cout << "render " << options.render.getFullPathName() << "\n";
        report.figure ("frames (input, render)",
                       juce::String (input->getNumSamples()) + ", " + juce::String (render->getNumSamples()));
        report.expect (renderRate == inputRate, "the render's sample rate differs from the input's");
        report.expect (render->getNumChannels() == input->getNumChannels(),
                       "the render has " + juce::String (render->getNumChannels()) + " channels, the input "
                           + juce::String (input->getNumChannels()));
        report.expect (render->getNumSamples() == input->getNumSamples(),
                       "the render's length differs from the input's");
        report.expect (allFinite (*render), "the render holds non-finite samples");

        const auto renderRms = rms (*render);
        report.figure ("render RMS", juce::String (toDb (renderRms), 1) + " dBFS");
        // A silent render has to fail here because its high band would sit at the floor of `toDb`,
        // which looks like a huge reduction and would satisfy any ordinary minimum.
        report.expect (renderRms > silenceRms, "the render is silent");

        // `difference` reads the candidate at each of the reference's channel numbers, so going on
        // with a render that has fewer channels would read outside its buffer. Mismatched rates or
        // lengths do not stop the run.
        if (render->getNumChannels() != input->getNumChannels())
            return report.exitCode();

        const auto reference = processDirectly (*input, options.settings);

        // Written before the comparison, so that the reference is there to listen to or inspect
        // when the checks below fail.
        if (options.referenceOutput != juce::File())
            writeFloatWav (options.referenceOutput, reference);

        // The lag is reported but not judged, so a host may delay the audio by up to `maxLag`
        // samples. The same lag is used for the comparisons with the defaults and the input.
        const auto lag = findLag (reference, *render, options.maxLag);
        const auto diff = difference (reference, *render, lag);
        report.figure ("lag of the render behind the processor", juce::String (lag) + " samples");
        report.figure ("max |render - processor|",
                       juce::String (diff.maxAbs, 10) + " (" + juce::String (toDb (diff.maxAbs), 1)
                           + " dBFS) at channel " + juce::String (diff.worstChannel) + ", frame "
                           + juce::String (diff.worstSample));
        report.figure ("RMS of render - processor", juce::String (toDb (diff.rms), 1) + " dBFS");
        report.expect (diff.maxAbs <= options.tolerance,
                       "the render differs from the processor's own output by more than "
                           + juce::String (options.tolerance));

        if (options.settingsMustMatter)
        {
            // Proves the host's settings reached the plug-in: at default settings the processor's
            // output is far from the render.
            const auto defaults = processDirectly (*input, {});
            const auto fromDefaults = difference (defaults, *render, lag);
            report.figure ("max |render - processor at defaults|", juce::String (fromDefaults.maxAbs, 6));
            // The margin of 1000 makes the two outcomes clearly distinct: with the default
            // tolerance the render must be within 0.000001 of the reference and more than 0.001
            // away from the default output. The settings passed must therefore change the sound
            // audibly enough for that.
            report.expect (fromDefaults.maxAbs > 1000.0 * options.tolerance,
                           "the render is as close to the processor at default settings: the host's "
                           "settings did not reach the plug-in");
        }

        if (options.mustEqualInput)
        {
            // Uses the lag found against the processor's output, so a plain delay in the host is
            // accepted while a change to the samples is not.
            const auto fromInput = difference (*input, *render, lag);
            report.figure ("max |render - input|", juce::String (fromInput.maxAbs, 10));
            report.expect (fromInput.maxAbs <= options.tolerance,
                           "the render differs from the input by more than "
                               + juce::String (options.tolerance));
        }

        // Reduction is the input's level minus the output's, so positive means quieter: -20 dB in
        // and -26 dB out is a reduction of 6 dB. No lag is needed because these are levels over
        // the whole file. The checks below judge only the render's figure; the processor's is
        // printed for comparison.
        const auto inputHigh = highBandRms (*input);
        const auto renderReductionDb = toDb (inputHigh) - toDb (highBandRms (*render));
        const auto referenceReductionDb = toDb (inputHigh) - toDb (highBandRms (reference));
        report.figure ("reduction above 4 kHz (render, processor)",
                       juce::String (renderReductionDb, 3) + " dB, " + juce::String (referenceReductionDb, 3)
                           + " dB");

        if (options.minReductionDb)
            report.expect (renderReductionDb >= *options.minReductionDb,
                           "the render reduces the high band by less than "
                               + juce::String (*options.minReductionDb) + " dB");

        // Unlike the minimum, this limit applies in both directions: with a limit of 0.1 dB, a
        // render whose high band became 0.5 dB louder fails as well.
        if (options.maxReductionDb)
            report.expect (std::abs (renderReductionDb) <= *options.maxReductionDb,
                           "the render changes the high band by more than "
                               + juce::String (*options.maxReductionDb) + " dB");

        std::cout << (report.exitCode() == 0 ? "all checks passed\n" : "");
        return report.exitCode();
    }

    //==============================================================================
    int usage()
    {
        std::cerr << "usage: HostReference generate OUT.wav\n"
                     "       HostReference check --input IN.wav --render HOST.wav [--set ID=VALUE]...\n"
                     "                           [--tolerance T] [--max-lag N] [--min-reduction-db D]\n"
                     "                           [--max-reduction-db D] [--settings-must-matter]\n"
                     "                           [--must-equal-input] [--write-reference OUT.wav]\n";
        // Differs from the 1 of a failed check, so a calling script can tell a wrong command line
        // from a bad render.
        return 2;
    }

    // Expects the arguments after the word `check`. An unknown option, a missing value or a
    // missing required file gives an empty result, which `main` answers with the usage text.
    std::optional<CheckOptions> parseCheckOptions (const juce::StringArray& args)
    {
        CheckOptions options;

        for (auto i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];
            const auto hasValue = i + 1 < args.size();
            const auto value = hasValue ? args[i + 1] : juce::String();

            // The two options without a value are handled before the test for a following
            // argument, so either may come last on the command line.
            if (arg == "--settings-must-matter")
            {
                options.settingsMustMatter = true;
                continue;
            }

            if (arg == "--must-equal-input")
            {
                options.mustEqualInput = true;
                continue;
            }

            if (! hasValue)
                return std::nullopt;

            // Steps over the value, and the loop's own increment then moves to the next option. In
            // `--max-lag 64 --must-equal-input`, i goes from 0 to 1 here and to 2 in the loop.
            ++i;

            // `getChildFile` returns an absolute path unchanged, so relative and absolute paths
            // both work. `--set` splits its value at the first equals sign, a repeated ID keeps
            // the last value, and a `--set` without an equals sign falls through to the final
            // refusal.
            if (arg == "--input")
                options.input = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            else if (arg == "--render")
                options.render = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            else if (arg == "--write-reference")
                options.referenceOutput = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            else if (arg == "--tolerance")
                options.tolerance = value.getDoubleValue();
            else if (arg == "--max-lag")
                options.maxLag = value.getIntValue();
            else if (arg == "--min-reduction-db")
                options.minReductionDb = value.getDoubleValue();
            else if (arg == "--max-reduction-db")
                options.maxReductionDb = value.getDoubleValue();
            else if (arg == "--set" && value.containsChar ('='))
                options.settings[value.upToFirstOccurrenceOf ("=", false, false)] =
                    value.fromFirstOccurrenceOf ("=", false, false).getFloatValue();
            else
                return std::nullopt;
        }

        if (options.input == juce::File() || options.render == juce::File())
            return std::nullopt;

        return options;
    }

    // Guards `processDirectly`, which uses the parameter pointers without testing them. It builds
    // a processor only to look up the IDs, and stops at the first unknown one after naming it.
    bool settingsAreKnown (const Settings& settings)
    {
        VASHORNAudioProcessor processor;
        for (const auto& entry : settings)
        {
            if (processor.parameters.getParameter (entry.first) == nullptr)
            {
                std::cerr << "unknown parameter ID " << entry.first << "\n";
                return false;
            }
        }
        return true;
    }
} // namespace

int main (int argc, char** argv)
{
    // The value-tree state needs the framework's message manager.
    juce::ScopedJuceInitialiser_GUI juce;

    // Built one by one so that the arguments are read as UTF-8 and paths with non-ASCII characters
    // survive. The program's own name is skipped.
    juce::StringArray args;
    for (auto i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.size() == 2 && args[0] == "generate")
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);
        const auto signal = makeTestSignal();

        if (! writeFloatWav (file, signal))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }

        // Standard output carries just these two numbers, `144000 48000`, so a script can read
        // them directly; the error above goes to the error stream.
        std::cout << signal.getNumSamples() << " " << sampleRate << "\n";
        return 0;
    }

    if (args.size() > 1 && args[0] == "check")
    {
        // Drops the command word, so that the parser starts at the first option.
        args.remove (0);
        const auto options = parseCheckOptions (args);

        // The order matters: the settings can be looked up only once parsing has produced options,
        // and the short-circuit keeps an empty result from being dereferenced.
        if (! options || ! settingsAreKnown (options->settings))
            return usage();

        return check (*options);
    }

    return usage();
}
