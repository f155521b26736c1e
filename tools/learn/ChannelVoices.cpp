/*
 * Judges in one pass whether the two channels of a stereo recording hold one voice or two.
 * `measure` feeds sample pairs to a Correlator, which averages, high-passes and cuts them into 10
 * ms frames, and adds each whole frame to sums binned by level. The loud level, and with it which
 * bins count as speech, is known only once the recording has ended; `measuredFrom` then pools
 * those bins into a correlation and a level difference, and `decide` turns these into a verdict.
 * ChannelReader stands apart from this and presents one channel of a reader as a mono reader.
 */
#include "ChannelVoices.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ChannelVoices
{
    namespace
    {
        // The correlation is taken at about 12 kHz, after averaging groups of samples (a low-pass
        // to the voice's band), where a 5 ms lag is some 60 samples either way.
        constexpr double analysisRateHz = 12000.0;
        constexpr double frameSeconds = 0.01;

        // A high-pass at 100 Hz (one pole) keeps an offset or a rumble common to both channels
        // from passing for a shared voice.
        constexpr double highPassHz = 100.0;

        // Frame levels in 1 dB bins from -120 dB full scale to 0 dB; left-minus-right differences
        // in 0.5 dB bins from -60 dB to +60 dB.
        constexpr int lowestLevelDb = -120;
        constexpr int levelBins = 121;
        constexpr double differenceBinDb = 0.5;
        constexpr double largestDifferenceDb = 60.0;
        // 2 × 60 / 0.5 + 1 = 241 bins, so index 120 is a difference of 0 dB.
        constexpr int differenceBins = static_cast<int> (2.0 * largestDifferenceDb / differenceBinDb) + 1;

        // As SpeechFrames labels them: below -80 dB is silence, and so is a frame more than 40 dB
        // below the loud frames' level (the 95th percentile).
        constexpr double silenceBelowDb = -80.0;
        constexpr double speechWithinDb = 40.0;
        constexpr double loudFramesPercentile = 0.95;

        // A channel whose loud frames stay below this (dB full scale) carries no voice of its own.
        constexpr double voiceAboveDb = -60.0;

        double levelDb (double energy, int numSamples)
        {
            // The floor of 1e-14 keeps the logarithm finite: a frame of zeros reads -140 dB.
            return 10.0 * std::log10 (std::max (energy / numSamples, 1.0e-14));
        }

        int levelBin (double db)
        {
            // Rounds down to a whole dB, then shifts: -33.4 dB gives -34 + 120 = bin 86. Levels
            // beyond either end fall into the end bins, so -140 dB lands in bin 0.
            return juce::jlimit (0, levelBins - 1, static_cast<int> (std::floor (db)) - lowestLevelDb);
        }

        /** The level (dB, a bin's lower edge) below which `fraction` of the counted frames lie. */
        double percentileOf (const std::array<int, levelBins>& histogram, int firstBin, double fraction)
        {
            // Bins below `firstBin` stay out of the total too, so long pauses do not pull the loud
            // level down.
            long total = 0;

            for (auto bin = firstBin; bin < levelBins; ++bin)
                total += histogram[static_cast<size_t> (bin)];

            long seen = 0;

            for (auto bin = firstBin; bin < levelBins; ++bin)
            {
                seen += histogram[static_cast<size_t> (bin)];

                if (total > 0 && static_cast<double> (seen) >= fraction * static_cast<double> (total))
                    return bin + lowestLevelDb;
            }

            // Reached when no frame was counted; the voice test in `measuredFrom` then fails, as
            // -120 dB is below its limit.
            return lowestLevelDb;
        }

        /** What every 10 ms frame adds, binned by the louder channel's level, so that the speech
            frames can be picked once the loud frames' level is known. */
        struct FrameSums
        {
            explicit FrameSums (int numLags)
                : crossProducts (static_cast<size_t> (levelBins),
                                 std::vector<double> (static_cast<size_t> (numLags)))
                , differences (static_cast<size_t> (levelBins),
                               std::vector<int> (static_cast<size_t> (differenceBins)))
            {
            }

            // `framesAt` and the sums below go by the louder channel's level, while the left and
            // right counts go by each channel's own, which tells whether that channel has a voice.
            // The storage depends on the lags and bins, not on the recording's length.
            std::array<int, levelBins> framesAt {}, leftFramesAt {}, rightFramesAt {};
            std::array<double, levelBins> leftEnergy {}, rightEnergy {};
            std::vector<std::vector<double>> crossProducts; // per level bin, per lag
            std::vector<std::vector<int>> differences;      // per level bin, per difference bin
        };

        /** The 12 kHz signal of both channels, its frames summed as enough lookahead arrives. */
        class Correlator
        {
        public:
            // At 48 kHz the factor is 4, so the rate is 12 kHz, a frame is 120 samples and the
            // largest lag 60, which makes 121 lags. At 44.1 kHz the factor is again 4 (3.675
            // rounded), giving 11,025 Hz, frames of 110 samples and a largest lag of 56.
            Correlator (double sampleRate)
                : factor (std::max (1, juce::roundToInt (sampleRate / analysisRateHz)))
                , rate (sampleRate / factor)
                , frameLength (std::max (1, juce::roundToInt (rate * frameSeconds)))
                , maxLag (static_cast<int> (std::ceil (maximumLagSeconds * rate)))
                , highPass (std::exp (-2.0 * juce::MathConstants<double>::pi * highPassHz / rate))
                , sums (2 * maxLag + 1)
            {
                // Lags before the first sample read silence.
                left.assign (static_cast<size_t> (maxLag), 0.0f);
                right.assign (static_cast<size_t> (maxLag), 0.0f);
                next = static_cast<size_t> (maxLag);
            }

            void push (float leftSample, float rightSample)
            {
                accumulated[0] += leftSample;
                accumulated[1] += rightSample;

                // An average is taken when its group is full; a group still short when the
                // recording ends is left out.
                if (++inGroup < factor)
                    return;

                left.push_back (filter (0, accumulated[0] / factor));
                right.push_back (filter (1, accumulated[1] / factor));
                accumulated = {};
                inGroup = 0;
                sumReadyFrames();
            }

            /** The last frames, with silence after the end for the lags past it. */
            void finish()
            {
                // Both channels must grow alike, as `sumReadyFrames` looks at the left one's size
                // alone. A remainder shorter than a frame is not summed.
                left.resize (left.size() + static_cast<size_t> (maxLag), 0.0f);
                right.resize (right.size() + static_cast<size_t> (maxLag), 0.0f);
                sumReadyFrames();
            }

            const FrameSums& frameSums() const noexcept { return sums; }
            int numLags() const noexcept { return 2 * maxLag + 1; }

        private:
            // The state carries over from call to call, so samples must come in order. At 12 kHz
            // the coefficient is about 0.949: a constant input of 1 gives 0.949, 0.901, 0.855 and
            // fades away.
            float filter (int channel, double sample)
            {
                // y[n] = a (y[n-1] + x[n] - x[n-1])
                auto& [previousIn, previousOut] = highPassState[static_cast<size_t> (channel)];
                const auto out = highPass * (previousOut + sample - previousIn);
                previousIn = sample;
                previousOut = out;
                return static_cast<float> (out);
            }

            void sumReadyFrames()
            {
                const auto length = static_cast<size_t> (frameLength);
                const auto lag = static_cast<size_t> (maxLag);

                // A frame needs `maxLag` samples past its end for the later lags. At 48 kHz the
                // first one covers indices 60 to 179 and waits until 240 samples are held, the 60
                // of padding included.
                while (next + length + lag <= left.size())
                {
                    sumFrame (next);
                    next += length;
                }

                // Only the lags' history before the next frame is kept.
                if (next > 4 * length + lag)
                {
                    // This comes up once in five frames, which spares moving the vectors' contents
                    // after each one. At 12 kHz `next` is then 660: 600 samples go and it returns
                    // to 60.
                    const auto drop = static_cast<std::ptrdiff_t> (next - lag);
                    left.erase (left.begin(), left.begin() + drop);
                    right.erase (right.begin(), right.begin() + drop);
                    next = lag;
                }
            }

            void sumFrame (size_t start)
            {
                auto leftEnergy = 0.0, rightEnergy = 0.0;
                std::vector<double>& products = scratch;
                products.assign (static_cast<size_t> (numLags()), 0.0);

                for (auto i = start; i < start + static_cast<size_t> (frameLength); ++i)
                {
                    const double l = left[i];
                    leftEnergy += l * l;
                    rightEnergy += static_cast<double> (right[i]) * right[i];
                    // Points `maxLag` samples before this one, so `r[k]` lies at a lag of k -
                    // maxLag: with 60, k = 0 is 60 samples earlier, k = 60 the same instant and k
                    // = 120 is 60 later.
                    const auto* r = right.data() + i - static_cast<size_t> (maxLag);

                    for (auto k = 0; k < numLags(); ++k)
                        products[static_cast<size_t> (k)] += l * r[k];
                }

                const auto leftDb = levelDb (leftEnergy, frameLength);
                const auto rightDb = levelDb (rightEnergy, frameLength);
                // The louder channel decides, so a frame in which just one side speaks still
                // counts as speech.
                const auto bin = static_cast<size_t> (levelBin (std::max (leftDb, rightDb)));
                ++sums.framesAt[bin];
                ++sums.leftFramesAt[static_cast<size_t> (levelBin (leftDb))];
                ++sums.rightFramesAt[static_cast<size_t> (levelBin (rightDb))];
                sums.leftEnergy[bin] += leftEnergy;
                sums.rightEnergy[bin] += rightEnergy;

                for (size_t k = 0; k < products.size(); ++k)
                    sums.crossProducts[bin][k] += products[k];

                // With the left 6 dB louder, (6 + 60) / 0.5 = bin 132. The clamp keeps the index
                // inside the table when one channel is silent.
                const auto difference =
                    juce::jlimit (-largestDifferenceDb, largestDifferenceDb, leftDb - rightDb);
                ++sums.differences[bin][static_cast<size_t> (
                    juce::roundToInt ((difference + largestDifferenceDb) / differenceBinDb))];
            }

            // Members are initialised in the order they are declared, and the rate needs the
            // factor, the lengths need the rate and `sums` needs `maxLag`, so this order must
            // stay.
            const int factor;
            const double rate;
            const int frameLength, maxLag;
            const double highPass;
            std::array<double, 2> accumulated {};
            int inGroup = 0;
            std::array<std::pair<double, double>, 2> highPassState {};
            std::vector<float> left, right;
            size_t next = 0;
            std::vector<double> scratch;
            FrameSums sums;
        };

        /** The difference (dB) below which `fraction` of the counted frames' differences lie. */
        double differencePercentile (const std::vector<int>& histogram, double fraction)
        {
            long total = 0;

            for (const auto count : histogram)
                total += count;

            long seen = 0;

            for (size_t bin = 0; bin < histogram.size(); ++bin)
            {
                seen += histogram[bin];

                // Differences were rounded to the nearest bin, so this is a bin's centre, not its
                // lower edge as in `percentileOf`: bin 132 gives 66 - 60 = 6 dB.
                if (total > 0 && static_cast<double> (seen) >= fraction * static_cast<double> (total))
                    return static_cast<double> (bin) * differenceBinDb - largestDifferenceDb;
            }

            return 0.0;
        }

        Measured measuredFrom (const FrameSums& sums, int numLags)
        {
            Measured measured;
            const auto firstAudibleBin = levelBin (silenceBelowDb);
            const auto loudDb = percentileOf (sums.framesAt, firstAudibleBin, loudFramesPercentile);
            // A loud level of -22 dB puts the limit at -62 dB, bin 58. One of -50 dB would put it
            // at -90 dB, so the silence limit, bin 40, holds instead.
            const auto firstSpeechBin = std::max (firstAudibleBin, levelBin (loudDb - speechWithinDb));
            measured.leftCarriesSpeech =
                percentileOf (sums.leftFramesAt, firstAudibleBin, loudFramesPercentile) > voiceAboveDb;
            measured.rightCarriesSpeech =
                percentileOf (sums.rightFramesAt, firstAudibleBin, loudFramesPercentile) > voiceAboveDb;

            auto leftEnergy = 0.0, rightEnergy = 0.0;
            std::vector<double> products (static_cast<size_t> (numLags));
            std::vector<int> differences (static_cast<size_t> (differenceBins));

            for (auto bin = static_cast<size_t> (firstSpeechBin); bin < static_cast<size_t> (levelBins);
                 ++bin)
            {
                measured.speechFrames += sums.framesAt[bin];
                leftEnergy += sums.leftEnergy[bin];
                rightEnergy += sums.rightEnergy[bin];

                for (size_t k = 0; k < products.size(); ++k)
                    products[k] += sums.crossProducts[bin][k];

                for (size_t d = 0; d < differences.size(); ++d)
                    differences[d] += sums.differences[bin][d];
            }

            // A channel of zeros would make the divisor 0; the correlation then keeps its default
            // of 0.
            if (leftEnergy > 0.0 && rightEnergy > 0.0)
            {
                // Either polarity: one channel wired the wrong way round still carries the voice.
                auto peak = 0.0;

                // The products are already added up over all the speech frames, so a high peak
                // needs one lag and one polarity that fit throughout, as for a voice at a fixed
                // place.
                for (const auto product : products)
                    peak = std::max (peak, std::abs (product));

                measured.correlation = peak / std::sqrt (leftEnergy * rightEnergy);
            }

            measured.levelDifferenceDb = differencePercentile (differences, 0.5);
            // Leaving out a tenth at each end ignores stray frames. If the left leads by 20 dB in
            // half the frames and the right by 20 dB in the rest, the spread is 20 - (-20) = 40
            // dB; a steady 6 dB pan gives a spread of 0.
            measured.levelDifferenceSpreadDb =
                differencePercentile (differences, 0.9) - differencePercentile (differences, 0.1);
            return measured;
        }
    } // namespace

    std::optional<Measured> measure (juce::AudioFormatReader& reader,
                                     const std::atomic<bool>& cancelRequested, juce::String& error)
    {
        jassert (reader.numChannels == 2);
        constexpr int blockSize = 8192;
        juce::AudioBuffer<float> block (2, blockSize);
        Correlator correlator (reader.sampleRate);

        for (juce::int64 position = 0; position < reader.lengthInSamples; position += blockSize)
        {
            if (cancelRequested.load())
            {
                error = "interrupted";
                return {};
            }

            const auto numSamples =
                static_cast<int> (std::min<juce::int64> (blockSize, reader.lengthInSamples - position));

            if (! reader.read (&block, 0, numSamples, position, true, true))
            {
                error = "cannot read it past " + juce::String (position) + " samples";
                return {};
            }

            const auto* left = block.getReadPointer (0);
            const auto* right = block.getReadPointer (1);

            for (auto i = 0; i < numSamples; ++i)
                correlator.push (left[i], right[i]);
        }

        // Must come before the sums are read, as the last frames still wait for their lookahead.
        correlator.finish();
        return measuredFrom (correlator.frameSums(), correlator.numLags());
    }

    Decision decide (const Measured& measured)
    {
        const auto figures = "correlation " + juce::String (measured.correlation, 2) + ", levels "
                             + juce::String (std::abs (measured.levelDifferenceDb), 1)
                             + " dB apart, swinging " + juce::String (measured.levelDifferenceSpreadDb, 1)
                             + " dB, over " + juce::String (measured.speechFrames) + " speech frames";

        // Tested first, because a channel without a voice correlates poorly with the other and
        // could pass for a second speaker.
        if (! measured.leftCarriesSpeech || ! measured.rightCarriesSpeech)
            return { false, juce::String ("only the ") + (measured.leftCarriesSpeech ? "left" : "right")
                                + " channel carries a voice (" + figures + "): learned together" };

        // Either sign is enough: a correlation of 0.7 with a spread of 30 dB means apart, while
        // exactly 0.4 and 24 dB mean together.
        if (measured.correlation < differentVoicesBelowCorrelation
            || measured.levelDifferenceSpreadDb > differentVoicesAboveSpreadDb)
            return { true, "the two channels carry different voices (" + figures + "): learned apart" };

        return { false, "the two channels carry one voice (" + figures + "): learned together" };
    }

    juce::String channelName (int channel)
    {
        return channel == 0 ? "left" : channel == 1 ? "right" : "channel " + juce::String (channel + 1);
    }

    // The base class deletes the stream it is given, so it gets none: the stream stays with the
    // source.
    ChannelReader::ChannelReader (juce::AudioFormatReader& sourceReader, int channelIndex)
        : juce::AudioFormatReader (nullptr, sourceReader.getFormatName())
        , source (sourceReader)
        , channel (channelIndex)
    {
        sampleRate = source.sampleRate;
        bitsPerSample = source.bitsPerSample;
        lengthInSamples = source.lengthInSamples;
        numChannels = 1;
        // `readSamples` hands on the source's raw bits, and this flag tells a caller whether they
        // are floats or integers.
        usesFloatingPointData = source.usesFloatingPointData;
    }

    bool ChannelReader::readSamples (int* const* destChannels, int numDestChannels,
                                     int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                                     int numSamples)
    {
        // With no destination for the one channel there is nothing to fill, so this succeeds
        // without reading the source.
        if (numDestChannels < 1 || destChannels[0] == nullptr)
            return true;

        // Every channel of the source into the scratch, then the one asked for into place (the
        // samples' bits as they are, whether integers or floats).
        const auto sourceChannels = static_cast<int> (source.numChannels);
        scratch.resize (static_cast<size_t> (sourceChannels) * static_cast<size_t> (numSamples));
        std::vector<int*> planes (static_cast<size_t> (sourceChannels));

        for (auto c = 0; c < sourceChannels; ++c)
            planes[static_cast<size_t> (c)] =
                scratch.data() + static_cast<size_t> (c) * static_cast<size_t> (numSamples);

        if (! source.readSamples (planes.data(), sourceChannels, 0, startSampleInFile, numSamples))
            return false;

        // The caller's offset applies only here, as the planes are filled from 0. `channel` is
        // used as an index directly, so it must be below the source's channel count.
        std::copy_n (planes[static_cast<size_t> (channel)], numSamples,
                     destChannels[0] + startOffsetInDestBuffer);
        return true;
    }
} // namespace ChannelVoices
