/*
 * Synthesises a repeatable recording whose content is known frame by frame, and measures
 * recordings for the tests. makeSpeechFixture lays a fixed pattern of parts end to end, writes
 * each vowel and burst into its own stretch, scales the stretches to their levels and only then
 * mixes in the optional hiss. The labels come from the pattern's boundaries and not from the
 * audio, so they are an independent truth to hold the classifier against. One seeded generator
 * supplies all phases and noise, so the order of the calls decides the sound.
 */
#include "SpeechFixture.h"

#include <cmath>
#include <vector>

namespace learn_testing
{
    namespace
    {
        /** One vowel: harmonics of a fundamental shaped by three formant resonances and the
            glottal roll-off of 12 dB per octave, as in a voiced sound. */
        void addVowel (juce::AudioBuffer<float>& audio, int start, int length, double sampleRate,
                       double fundamentalHz, const double (&formantsHz)[3], juce::Random& random)
        {
            const double bandwidthsHz[] = { 90.0, 120.0, 180.0 };
            const double formantGains[] = { 1.0, 0.6, 0.25 };
            std::vector<double> amplitudes, phases;

            // Stops below half the sample rate, since a higher harmonic would fold back as a false
            // tone. At 48 kHz the 8 kHz limit rules: a 120 Hz voice gets 66 harmonics, up to 7920
            // Hz.
            for (auto k = 1; k * fundamentalHz < std::min (8000.0, sampleRate / 2); ++k)
            {
                const auto f = k * fundamentalHz;
                auto envelope = 0.0;

                for (auto i = 0; i < 3; ++i)
                {
                    // Distance from the formant in bandwidths: a harmonic on it gets the full
                    // gain, one at 820 Hz against a 730 Hz formant 90 Hz wide gets 1 / sqrt 2 of
                    // it.
                    const auto detuning = (f - formantsHz[i]) / bandwidthsHz[i];
                    envelope += formantGains[i] / std::sqrt (1.0 + detuning * detuning);
                }

                // The roll-off halves a harmonic at 300 Hz and leaves about 1/101 at 3 kHz. The
                // constant factor 3 has no lasting effect, because setLevel rescales the whole
                // vowel.
                amplitudes.push_back (envelope / (1.0 + (f / 300.0) * (f / 300.0)) * 300.0 / 100.0);
                phases.push_back (random.nextDouble() * 2.0 * testing_helpers::pi);
            }

            const auto fade = static_cast<int> (0.02 * sampleRate);

            for (auto i = 0; i < length; ++i)
            {
                const auto t = i / sampleRate;
                auto sample = 0.0;

                // Entry k belongs to harmonic k + 1, as the loop above started at 1.
                for (size_t k = 0; k < amplitudes.size(); ++k)
                    sample += amplitudes[k]
                              * std::sin (2.0 * testing_helpers::pi * fundamentalHz
                                              * static_cast<double> (k + 1) * t
                                          + phases[k]);

                // Rises from 0 over 20 ms and falls back to 0 on the last sample; a hard edge
                // would click and spread energy above 4 kHz, where a vowel should have little.
                const auto edge = std::min (
                    { 1.0, static_cast<double> (i) / fade, static_cast<double> (length - 1 - i) / fade });
                // Replaces what the buffer held, so stretches must not overlap.
                audio.setSample (0, start + i, static_cast<float> (sample * edge));
            }
        }

        /** White noise through a fourth-order 4 kHz high-pass and a fourth-order 10 kHz low-pass. */
        void addSibilant (juce::AudioBuffer<float>& audio, int start, int length, double sampleRate,
                          juce::Random& random)
        {
            using Coefficients = juce::dsp::IIR::Coefficients<float>;
            // Two equal second-order sections in series make each fourth-order slope. The filters
            // are local, so no burst carries over the ringing of the one before. The 10 kHz corner
            // needs a sample rate of at least 20 kHz.
            juce::dsp::IIR::Filter<float> filters[] = {
                { Coefficients::makeHighPass (sampleRate, 4000.0f) },
                { Coefficients::makeHighPass (sampleRate, 4000.0f) },
                { Coefficients::makeLowPass (sampleRate, 10000.0f) },
                { Coefficients::makeLowPass (sampleRate, 10000.0f) },
            };
            const auto fade = static_cast<int> (0.01 * sampleRate);

            for (auto i = 0; i < length; ++i)
            {
                auto sample = 2.0f * random.nextFloat() - 1.0f;

                for (auto& filter : filters)
                    sample = filter.processSample (sample);

                const auto edge = std::min (
                    { 1.0f, static_cast<float> (i) / fade, static_cast<float> (length - 1 - i) / fade });
                audio.setSample (0, start + i, sample * edge);
            }
        }

        // Reads the first channel over the whole stretch, fades included, so a vowel's steady
        // middle lies slightly above its nominal level.
        float rmsOf (const juce::AudioBuffer<float>& audio, int start, int length)
        {
            return audio.getRMSLevel (0, start, length);
        }
    } // namespace

    SpeechFixture makeSpeechFixture (double sampleRate, float vowelRmsDb, bool withSibilants,
                                     std::optional<float> vowelHissDb)
    {
        struct Part
        {
            FixturePart kind;
            double seconds;
        };

        // Syllables like "sa", "ous", "as-s" with pauses between words; vowels long enough that the
        // voice has frames far (over 100 ms) from any sibilant.
        const Part pattern[] = {
            { FixturePart::pause, 0.25 }, { FixturePart::sibilant, 0.12 }, { FixturePart::vowel, 0.42 },
            { FixturePart::pause, 0.15 }, { FixturePart::vowel, 0.36 },    { FixturePart::sibilant, 0.15 },
            { FixturePart::pause, 0.2 },  { FixturePart::vowel, 0.3 },     { FixturePart::sibilant, 0.1 },
            { FixturePart::vowel, 0.45 }, { FixturePart::pause, 0.3 },     { FixturePart::sibilant, 0.18 },
            { FixturePart::vowel, 0.5 },  { FixturePart::pause, 0.12 },
        };
        const double fundamentalsHz[] = { 120.0, 180.0, 110.0, 220.0, 150.0, 135.0 };
        const double formantSets[][3] = { { 730.0, 1090.0, 2440.0 }, { 270.0, 2290.0, 3010.0 },
                                          { 570.0, 840.0, 2410.0 },  { 660.0, 1720.0, 2410.0 },
                                          { 490.0, 1350.0, 1690.0 }, { 300.0, 870.0, 2240.0 } };

        // The fixed seed makes equal arguments give equal audio. Leaving the bursts out draws
        // fewer numbers, so the vowels then get other phases.
        juce::Random random (2024);
        std::vector<std::pair<Part, int>> parts; // with start samples
        auto totalSamples = 0;

        // One pass lasts 3.6 s, so three give 10.8 s: 518400 samples and 1080 frames at 48 kHz.
        for (auto repeat = 0; repeat < 3; ++repeat)
            for (const auto& part : pattern)
            {
                parts.push_back ({ part, totalSamples });
                totalSamples += static_cast<int> (std::lround (part.seconds * sampleRate));
            }

        SpeechFixture fixture;
        fixture.audio.setSize (1, totalSamples);
        fixture.audio.clear();
        std::vector<std::pair<int, int>> vowels, sibilants;
        auto vowelIndex = 0;

        for (const auto& [part, start] : parts)
        {
            // Must round exactly as the running total above does, or parts would leave gaps or
            // overlap.
            const auto length = static_cast<int> (std::lround (part.seconds * sampleRate));

            if (part.kind == FixturePart::vowel)
            {
                // Five vowels a pass against six voices: the second pass starts with the sixth
                // voice, so each place in the pattern meets a different voice every time.
                const auto which = static_cast<size_t> (vowelIndex++ % 6);
                addVowel (fixture.audio, start, length, sampleRate, fundamentalsHz[which], formantSets[which],
                          random);
                vowels.push_back ({ start, length });
            }
            else if (part.kind == FixturePart::sibilant && withSibilants)
            {
                addSibilant (fixture.audio, start, length, sampleRate, random);
                sibilants.push_back ({ start, length });
            }
        }

        // Every vowel at the level asked for, every burst 10 dB below it.
        const auto setLevel = [&] (const std::vector<std::pair<int, int>>& stretches, float rmsDb)
        {
            // Target gain over measured RMS, stretch by stretch, so all vowels end equally loud
            // whatever their formants. For -18 dB the target is about 0.126.
            for (const auto& [start, length] : stretches)
                fixture.audio.applyGain (0, start, length,
                                         juce::Decibels::decibelsToGain (rmsDb)
                                             / rmsOf (fixture.audio, start, length));
        };
        setLevel (vowels, vowelRmsDb);
        setLevel (sibilants, vowelRmsDb - 10.0f);

        // Comes after the levels are set, so that the hiss neither counts in the vowel's RMS nor
        // is scaled with it; its draws come last and leave the vowels and bursts unchanged.
        if (vowelHissDb.has_value())
        {
            juce::AudioBuffer<float> hiss (1, totalSamples);
            hiss.clear();

            for (const auto& [start, length] : vowels)
            {
                // Needs a buffer of its own because addSibilant would overwrite the vowel.
                addSibilant (hiss, start, length, sampleRate, random);
                hiss.applyGain (0, start, length,
                                juce::Decibels::decibelsToGain (vowelRmsDb + *vowelHissDb)
                                    / rmsOf (hiss, start, length));
                fixture.audio.addFrom (0, start, hiss, 0, start, length);
            }
        }

        // Each frame's label: the part that fills most of it.
        const auto hop = static_cast<int> (std::lround (0.01 * sampleRate));

        // A last frame that runs past the end still gets a label.
        for (auto frameStart = 0; frameStart < totalSamples; frameStart += hop)
        {
            auto label = FixturePart::pause;
            auto mostSamples = 0;

            for (const auto& [part, start] : parts)
            {
                const auto end = start + static_cast<int> (std::lround (part.seconds * sampleRate));
                // Negative when the part and the frame do not meet, which can't beat the starting
                // 0. At 48 kHz the first pause ends at 12000, where frame 25 starts: it overlaps
                // the pause by 0 samples and the burst by 480.
                const auto overlap = std::min (end, frameStart + hop) - std::max (start, frameStart);
                // A burst left out is a cleared stretch, so its frames must count as pause.
                const auto kind =
                    part.kind == FixturePart::sibilant && ! withSibilants ? FixturePart::pause : part.kind;

                // On a tie the earlier part keeps the frame.
                if (overlap > mostSamples)
                {
                    mostSamples = overlap;
                    label = kind;
                }
            }

            fixture.frameLabels.push_back (label);
        }

        return fixture;
    }

    FrameKind kindOf (FixturePart part)
    {
        return part == FixturePart::vowel      ? FrameKind::speech
               : part == FixturePart::sibilant ? FrameKind::sibilant
                                               : FrameKind::silence;
    }

    std::vector<FrameBandPowers> framePowers (const juce::AudioBuffer<float>& audio, double sampleRate)
    {
        // A new meter for each call, so no recording's frames mix with another's; the whole
        // recording goes in as one block.
        FrameBandMeter meter (sampleRate, audio.getNumChannels());
        meter.push (audio, audio.getNumSamples());
        meter.finish();
        return meter.getFrames();
    }
} // namespace learn_testing
