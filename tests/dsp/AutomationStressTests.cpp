#include "AllocationCounter.h"
#include "LiteralDeEsser.h"
#include "TestHelpers.h"
#include "TestSignals.h"

#include <array>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <random>

using namespace testing_helpers;

namespace
{
    constexpr double sampleRates[] = { 8000.0,  11025.0, 22050.0,  32000.0,  44100.0, 48000.0,
                                       88200.0, 96000.0, 176400.0, 192000.0, 384000.0 };
    constexpr int blockSizes[] = { 0, 1, 2, 3, 31, 64, 511, 512, 4096, 8192 };
    constexpr int maximumBlockSize = 8192;
    constexpr int numChannels = 2;

    /** How many blocks the stress run processes in all: VASHORN_STRESS_BLOCKS if set (the
        sanitizer builds run fewer), otherwise 100 000. */
    int stressBlockCount()
    {
        if (const auto* text = std::getenv ("VASHORN_STRESS_BLOCKS"))
            return std::max (1, std::atoi (text));

        return 100000;
    }

    /** Sum of the magnitudes of the impulse response of one crossover band: two cascaded copies of
        a second-order section (the framework's array of b0, b1, b2, a0, a1, a2), run in double
        precision until what is left in the state cannot add anything measurable. */
    double bandImpulseResponseL1 (const std::array<double, 6>& c)
    {
        const auto b0 = c[0] / c[3], b1 = c[1] / c[3], b2 = c[2] / c[3], a1 = c[4] / c[3], a2 = c[5] / c[3];
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0, sum = 0;

        for (auto n = 0; n < 10000000; ++n)
        {
            const auto x = n == 0 ? 1.0 : 0.0;
            const auto y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            const auto z = b0 * y + b1 * y1 + b2 * y2 - a1 * z1 - a2 * z2;
            x2 = x1, x1 = x, y2 = y1, y1 = y, z2 = z1, z1 = z;
            sum += std::abs (z);

            if (n > 8 && std::abs (y1) + std::abs (y2) + std::abs (z1) + std::abs (z2) < 1.0e-15 * sum)
                break;
        }

        return sum;
    }

    /** The output peak the summed bands allow for an input peak of 1 at a sample rate in Hz.

        The output is low + g * high with 0 <= g <= 1, so |output| <= |low| + |high|, and while the
        crossover stands still each band's magnitude is at most the L1 norm of its impulse response
        times the input peak. The bound is the largest sum over the crossover frequencies the processor
        can use at this rate (1000 Hz up to the lower of 20 kHz and its ceiling below Nyquist), on a
        fine logarithmic grid, for the bilinear Butterworth designs the crossover realises.

        A moving crossover is held to the same bound: its sections keep a state that means the same at
        every frequency, so a sweep must not add a peak that no standing crossover could produce. */
    double crossoverPeakGain (double sampleRate)
    {
        using Design = juce::dsp::IIR::ArrayCoefficients<double>;
        const auto lowest = 1000.0;
        const auto highest = std::min (
            20000.0, static_cast<double> (VASHORNAudioProcessor::maximumCrossoverFrequency (sampleRate)));
        constexpr int steps = 400;
        auto largest = 0.0;

        for (auto k = 0; k <= steps; ++k)
        {
            const auto f = lowest * std::pow (highest / lowest, k / double (steps));
            largest = std::max (largest, bandImpulseResponseL1 (Design::makeLowPass (sampleRate, f))
                                             + bandImpulseResponseL1 (Design::makeHighPass (sampleRate, f)));
        }

        return largest;
    }

    /** The test signals, switched every few blocks. */
    enum class SignalKind
    {
        silence,
        fullScaleNoise,
        dc,
        square,
        denormalNoise,
        numKinds
    };

    const char* describe (SignalKind kind)
    {
        switch (kind)
        {
            case SignalKind::silence:
                return "silence";
            case SignalKind::fullScaleNoise:
                return "full-scale noise";
            case SignalKind::dc:
                return "DC";
            case SignalKind::square:
                return "square wave";
            case SignalKind::denormalNoise:
                return "denormal noise";
            case SignalKind::numKinds:
                break;
        }

        return "?";
    }

    /** Writes blocks of one of the test signals, continuing across blocks. */
    class SignalSource
    {
    public:
        explicit SignalSource (std::mt19937& r) : random (r)
        {
            std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
            for (auto& v : noise)
                v = unit (random);
        }

        void pick()
        {
            kind = static_cast<SignalKind> (random() % static_cast<unsigned> (SignalKind::numKinds));
            polarity = (random() & 1u) != 0 ? 1.0f : -1.0f;
            halfPeriod = 1 + static_cast<int> (random() % 1000u);
        }

        SignalKind currentKind() const noexcept { return kind; }

        void fill (float* samples, int length)
        {
            switch (kind)
            {
                case SignalKind::silence:
                    std::fill (samples, samples + length, 0.0f);
                    break;
                case SignalKind::fullScaleNoise:
                case SignalKind::denormalNoise:
                {
                    // A denormal amplitude: every sample lies below the smallest normal float.
                    const auto scale = kind == SignalKind::denormalNoise ? 1.0e-39f : 1.0f;
                    auto offset = random() % noise.size();
                    for (auto i = 0; i < length; ++i, offset = (offset + 1) % noise.size())
                        samples[i] = noise[offset] * scale;
                    break;
                }
                case SignalKind::dc:
                    std::fill (samples, samples + length, polarity);
                    break;
                case SignalKind::square:
                    for (auto i = 0; i < length; ++i, ++phase)
                        samples[i] = (phase / halfPeriod) % 2 == 0 ? polarity : -polarity;
                    break;
                case SignalKind::numKinds:
                    break;
            }
        }

    private:
        std::mt19937& random;
        std::array<float, 1 << 16> noise {};
        SignalKind kind = SignalKind::silence;
        float polarity = 1.0f;
        int halfPeriod = 1;
        long long phase = 0;
    };

    /** Moves the parameters between blocks as a host's automation would: the five continuous ones
        now and then to anywhere in their range (often exactly to an end), bypass and filter mode
        flipping. The frequency moves less often than the rest, so that most blocks run with a
        steady crossover. */
    void automate (VASHORNAudioProcessor& processor, std::mt19937& random)
    {
        struct Automation
        {
            const char* id;
            unsigned oneIn; // the chance per block of a change, 1 in this many
            bool flips;
        };

        static const Automation automations[] = {
            { "threshold", 8, false },  { "frequency", 24, false }, { "attack", 8, false },
            { "release", 8, false },    { "ratio", 8, false },      { "bypass", 50, true },
            { "filterMode", 20, true },
        };

        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        for (const auto& a : automations)
        {
            if (random() % a.oneIn != 0)
                continue;

            auto* parameter = processor.parameters.getParameter (a.id);
            const auto choice = random() % 10u;
            const auto normalised = a.flips       ? (parameter->getValue() > 0.5f ? 0.0f : 1.0f)
                                    : choice == 0 ? 0.0f
                                    : choice == 1 ? 1.0f
                                                  : unit (random);
            parameter->setValueNotifyingHost (normalised);
        }
    }

    std::array<float, 7> normalisedParameters (VASHORNAudioProcessor& processor)
    {
        std::array<float, 7> values {};
        const auto& all = processor.getParameters();
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = all[static_cast<int> (i)]->getValue();
        return values;
    }

    /** Tells whether a block ran with the crossover standing still: it must not have moved during
        the block, nor within the time any transient of a ramp needs to die away before it (50 ms:
        more than 200 time constants of the slowest crossover pole). */
    class RampWatch
    {
    public:
        explicit RampWatch (double sampleRate) : settleSamples (static_cast<long long> (0.05 * sampleRate)) {}

        void beforeBlock (const VASHORNAudioProcessor& processor)
        {
            wasRamping = processor.frequencySmoother.isSmoothing();
            targetBefore = processor.frequencySmoother.getTargetValue();
        }

        /** Call after the block; true when the block counts as steady. */
        bool afterBlock (const VASHORNAudioProcessor& processor, int length)
        {
            const auto steady = blockStart - lastRampEnd >= settleSamples;
            blockStart += length;

            if (wasRamping || processor.frequencySmoother.isSmoothing()
                || processor.frequencySmoother.getTargetValue() != targetBefore)
            {
                lastRampEnd = blockStart;
                return false;
            }

            return steady;
        }

    private:
        const long long settleSamples;
        long long blockStart = 0, lastRampEnd = std::numeric_limits<int>::min();
        bool wasRamping = false;
        float targetBefore = 0.0f;
    };

    /** What went wrong first, and how often; reported once at the end instead of per block. */
    struct Failures
    {
        int count = 0;
        std::string first;

        void note (bool failed, const std::function<std::string()>& what)
        {
            if (! failed)
                return;

            if (count++ == 0)
                first = what();
        }
    };
} // namespace

TEST (AutomationStress,
      RandomAutomationNeverAllocatesAndStaysFiniteAndWithinTheCrossoverBoundEvenWhileItMoves)
{
    const auto totalBlocks = stressBlockCount();
    const auto numRates = static_cast<int> (std::size (sampleRates));
    const auto blocksPerRate = (totalBlocks + numRates - 1) / numRates;

    std::mt19937 random (20261213);
    SignalSource source (random);
    VASHORNAudioProcessor processor;
    juce::AudioBuffer<float> buffer (numChannels, maximumBlockSize);
    std::vector<float> input (static_cast<size_t> (numChannels * maximumBlockSize));
    juce::MidiBuffer midi;

    std::size_t blocksProcessed = 0, steadyBlocks = 0, movingBlocks = 0, samplesProcessed = 0,
                allocations = 0, deallocations = 0;
    auto largestSteadyPeak = 0.0, largestRampPeak = 0.0; // output peaks as fractions of the bound
    std::string peaksPerRate;
    Failures nonFinite, overBound, bypassChanged, badPublished, parametersMoved;

    for (const auto sampleRate : sampleRates)
    {
        processor.setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
        processor.prepareToPlay (sampleRate, maximumBlockSize);

        const auto peakGain = crossoverPeakGain (sampleRate);
        auto rateSteadyPeak = 0.0, rateRampPeak = 0.0;
        std::array<float, numChannels> inputPeak {}; // since prepareToPlay: the filters remember
        RampWatch rampWatch (sampleRate);

        for (auto block = 0; block < blocksPerRate; ++block)
        {
            automate (processor, random);

            if (block % 40 == 0)
                source.pick();

            const auto length = blockSizes[random() % std::size (blockSizes)];
            for (auto ch = 0; ch < numChannels; ++ch)
            {
                auto* in = input.data() + ch * maximumBlockSize;
                source.fill (in, length);
                std::copy (in, in + length, buffer.getWritePointer (ch));
                for (auto i = 0; i < length; ++i)
                    inputPeak[(size_t)ch] = std::max (inputPeak[(size_t)ch], std::abs (in[i]));
            }

            const auto bypassed = parameterValue (processor, "bypass") > 0.5f;
            const auto parametersBefore = normalisedParameters (processor);
            rampWatch.beforeBlock (processor);
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), numChannels, length);

            {
                ScopedAllocationCounter counter;
                processor.processBlock (view, midi);
                allocations += counter.allocations();
                deallocations += counter.deallocations();
            }

            const auto steady = rampWatch.afterBlock (processor, length);
            ++blocksProcessed;
            steadyBlocks += steady ? 1 : 0;
            movingBlocks += ! steady && ! bypassed && length > 0 ? 1 : 0;
            samplesProcessed += static_cast<size_t> (length);
            const auto where = [&]
            {
                return "at " + std::to_string (sampleRate) + " Hz, block " + std::to_string (block) + " of "
                       + std::to_string (length) + " samples, " + describe (source.currentKind())
                       + (bypassed ? ", bypassed" : "");
            };

            for (auto ch = 0; ch < numChannels; ++ch)
            {
                const auto* out = view.getReadPointer (ch);
                const auto* in = input.data() + ch * maximumBlockSize;
                auto outputPeak = 0.0f;
                auto finite = true, unchanged = true;

                for (auto i = 0; i < length; ++i)
                {
                    finite = finite && std::isfinite (out[i]);
                    unchanged = unchanged && out[i] == in[i];
                    outputPeak = std::max (outputPeak, std::abs (out[i]));
                }

                const auto allowed = peakGain * inputPeak[(size_t)ch];
                nonFinite.note (! finite, where);
                bypassChanged.note (bypassed && ! unchanged, where);

                if (inputPeak[(size_t)ch] > 0.0f)
                {
                    auto& largest = steady ? rateSteadyPeak : rateRampPeak;
                    largest = std::max (largest, outputPeak / allowed);
                }

                overBound.note (outputPeak > allowed,
                                [&]
                                {
                                    return std::to_string (outputPeak) + " > " + std::to_string (allowed)
                                           + " " + where() + (steady ? "" : ", crossover moving");
                                });

                const auto reduction = processor.channels[(size_t)ch].gainReductionDb.load();
                badPublished.note (! (reduction >= -100.0f && reduction <= 0.0f), where);
            }

            const auto firstReduction = processor.getFirstChannelGainReductionDb();
            badPublished.note (! (firstReduction >= -100.0f && firstReduction <= 0.0f), where);
            parametersMoved.note (normalisedParameters (processor) != parametersBefore, where);
        }

        largestSteadyPeak = std::max (largestSteadyPeak, rateSteadyPeak);
        largestRampPeak = std::max (largestRampPeak, rateRampPeak);
        peaksPerRate += "  " + std::to_string (static_cast<int> (sampleRate))
                        + " Hz: " + std::to_string (rateSteadyPeak) + " steady, "
                        + std::to_string (rateRampPeak) + " moving\n";
    }

    EXPECT_GE (blocksProcessed, static_cast<size_t> (totalBlocks));
    EXPECT_GT (steadyBlocks, blocksProcessed / 2);
    EXPECT_GT (movingBlocks, blocksProcessed / 20);
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (deallocations, 0u);
    EXPECT_EQ (nonFinite.count, 0) << nonFinite.first;
    EXPECT_EQ (overBound.count, 0) << overBound.first;
    EXPECT_EQ (bypassChanged.count, 0) << bypassChanged.first;
    EXPECT_EQ (badPublished.count, 0) << badPublished.first;
    EXPECT_EQ (parametersMoved.count, 0) << parametersMoved.first;

    std::cout << "stress: " << blocksProcessed << " blocks (" << steadyBlocks << " with a steady crossover, "
              << movingBlocks << " moving or just moved), " << samplesProcessed << " sample frames, "
              << allocations << " allocations; largest output peak " << largestSteadyPeak
              << " of the bound with a steady crossover, " << largestRampPeak
              << " while it moves; per rate:\n"
              << peaksPerRate;
}

namespace
{
    /** Runs a stereo processor at a sample rate in blocks over a signal (the same on both channels)
        while the frequency parameter is set anew every 50 ms, to the next of `frequencies` in turn,
        so the crossover is always on its way; returns both channels' output. */
    std::vector<std::vector<float>> runWhileTheFrequencyMoves (VASHORNAudioProcessor& processor,
                                                               double sampleRate, int blockSize,
                                                               const Signal& signal, int numSamples,
                                                               const std::vector<float>& frequencies)
    {
        const auto fiftyMilliseconds = static_cast<int> (0.05 * sampleRate);
        auto nextChange = 0;
        size_t nextFrequency = 0;

        BlockHooks hooks;
        hooks.beforeBlock = [&] (int start, juce::AudioBuffer<float>&)
        {
            if (start >= nextChange)
            {
                setParameter (processor, "frequency", frequencies[nextFrequency++ % frequencies.size()]);
                nextChange += fiftyMilliseconds;
            }
        };

        return processChannels (
            processor, [&signal] (int, int n) { return signal (n); }, numSamples, blockSize, 2, hooks);
    }

    float peakOf (const std::vector<std::vector<float>>& channels, size_t from)
    {
        auto peak = 0.0f;
        for (const auto& channel : channels)
            for (auto i = from; i < channel.size(); ++i)
                peak = std::max (peak, std::abs (channel[i]));
        return peak;
    }
} // namespace

TEST (AutomationStress, FullScaleSquareWavesStayWithinTheBoundWhileTheFrequencySweepsEndToEnd)
{
    struct Setting
    {
        const char* name;
        float thresholdDb, ratio, attackMs, releaseMs;
    };

    // No reduction (the plain sum of the bands), and a hard, fast gain that moves all the time.
    const Setting settings[] = { { "no reduction", -10.0f, 1.0f, 1.0f, 50.0f },
                                 { "hard and fast", -60.0f, 50.0f, 0.1f, 1.0f } };

    for (const auto sampleRate : { 8000.0, 22050.0 })
    {
        const auto bound = crossoverPeakGain (sampleRate);
        auto largest = 0.0f;

        // Blocks shorter and longer than a ramp (at 8 kHz, 400 steps of the stereo pair's ramp).
        for (const auto blockSize : { 64, 512 })
        {
            for (const auto& setting : settings)
            {
                for (const auto halfPeriod : { 1, 2, 3, 5, 8, 13, 21, 40, 100 })
                {
                    SCOPED_TRACE (juce::String (sampleRate) + " Hz, blocks of " + juce::String (blockSize)
                                  + ", " + setting.name + ", square of half period "
                                  + juce::String (halfPeriod));
                    auto processor = makePreparedProcessor (sampleRate, blockSize);
                    setParameter (*processor, "threshold", setting.thresholdDb);
                    setParameter (*processor, "ratio", setting.ratio);
                    setParameter (*processor, "attack", setting.attackMs);
                    setParameter (*processor, "release", setting.releaseMs);

                    const auto square = [halfPeriod] (int n)
                    { return (n / halfPeriod) % 2 == 0 ? 1.0f : -1.0f; };
                    const auto output =
                        runWhileTheFrequencyMoves (*processor, sampleRate, blockSize, square,
                                                   static_cast<int> (sampleRate / 2), { 20000.0f, 1000.0f });
                    const auto peak = peakOf (output, 0);
                    largest = std::max (largest, peak);
                    EXPECT_LE (peak, bound);
                }
            }
        }

        std::cout << "square sweeps at " << sampleRate << " Hz: largest output peak " << largest / bound
                  << " of the bound (" << largest << " for a full-scale input, bound " << bound << ")\n";
    }
}

TEST (AutomationStress, DcPassesUnchangedWhileTheFrequencyMoves)
{
    constexpr float dc = 0.5f;
    const std::vector<float> frequencies { 20000.0f, 1000.0f, 7500.0f, 1200.0f, 15000.0f, 3000.0f };

    for (const auto sampleRate : { 8000.0, 48000.0, 384000.0 })
    {
        auto largest = 0.0f;

        for (const auto blockSize : { 32, 4096 })
        {
            for (const auto filterMode : { 0.0f, 1.0f })
            {
                SCOPED_TRACE (juce::String (sampleRate) + " Hz, blocks of " + juce::String (blockSize)
                              + ", filter mode " + juce::String (filterMode));
                auto processor = makePreparedProcessor (sampleRate, blockSize);
                setParameter (*processor, "filterMode", filterMode);

                // A quarter second to settle at the starting frequency, then a second of moves.
                const auto settle = static_cast<int> (sampleRate / 4);
                process (
                    *processor, [] (int) { return dc; }, settle, blockSize);
                const auto output = runWhileTheFrequencyMoves (
                    *processor, sampleRate, blockSize, [] (int) { return dc; }, static_cast<int> (sampleRate),
                    frequencies);

                auto worst = 0.0f;
                for (const auto& channel : output)
                    for (const auto x : channel)
                        worst = std::max (worst, std::abs (x - dc));

                EXPECT_LE (worst, 0.01f * dc);
                largest = std::max (largest, worst);
            }
        }

        // For comparison, the literal formulation (direct-form sections redesigned every sample)
        // over the same moves, in blocks of 32.
        LiteralDeEsser literal;
        literal.prepare (sampleRate, 2, 12000.0f);
        LiteralDeEsser::Settings settings;
        juce::AudioBuffer<float> buffer (2, 32);
        const auto fiftyMilliseconds = static_cast<int> (0.05 * sampleRate);
        const auto settle = static_cast<int> (sampleRate / 4);
        auto literalWorst = 0.0f;

        for (auto start = 0; start < settle + static_cast<int> (sampleRate); start += 32)
        {
            if (start >= settle)
                settings.frequencyHz = frequencies[static_cast<size_t> ((start - settle) / fiftyMilliseconds)
                                                   % frequencies.size()];

            for (auto ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), dc, 32);

            literal.process (buffer, settings);

            if (start >= settle)
                for (auto ch = 0; ch < 2; ++ch)
                    for (auto i = 0; i < 32; ++i)
                        literalWorst = std::max (literalWorst, std::abs (buffer.getSample (ch, i) - dc));
        }

        std::cout << "DC of " << dc << " at " << sampleRate << " Hz while the crossover moves: largest error "
                  << largest / dc * 100.0f << " % (the literal formulation: " << literalWorst / dc * 100.0f
                  << " %)\n";
    }
}

namespace
{
    /** A trapezoidal state-variable filter in double precision that keeps its band, low and high
        outputs when its cutoff gain g = tan (pi f / fs) changes: the filter the moving crossover
        is meant to be, section by section. */
    struct StateVariableSection
    {
        double band = 0.0, low = 0.0, high = 0.0;

        void process (double x, double g, double k)
        {
            const auto i1 = band + g * high, i2 = low + g * band;
            high = (x - (g + k) * i1 - i2) / (1.0 + g * (g + k));
            band = g * high + i1;
            low = g * band + i2;
        }
    };
} // namespace

TEST (AutomationStress, AMovingCrossoverIsAStateVariableCrossoverSteppedAlongTheRamp)
{
    // The crossover is redesigned every 8 frames at 48 kHz, to the value of the channel's
    // stretch of the ramp midway through them, and keeps still once both channels have arrived.
    // Without reduction the output is low + high; the reference runs the same steps in double
    // precision.
    constexpr double fs = 48000.0;
    constexpr int blockSize = 256, framesPerRedesign = 8, numSamples = 60 * blockSize;
    const auto maxHz = VASHORNAudioProcessor::maximumCrossoverFrequency (fs);
    const auto k = std::sqrt (2.0);

    auto processor = makePreparedProcessor (fs, blockSize);
    setParameter (*processor, "threshold", -10.0f);
    setParameter (*processor, "ratio", 1.0f);
    setParameter (*processor, "frequency", 2000.0f);
    processor->prepareToPlay (fs, blockSize);

    std::vector<float> input (numSamples);
    test_signals::Noise noise (5);
    for (auto& x : input)
        x = 0.25f * noise.next();

    // The ramp as each block reads it: where the left channel's stretch starts, and how many
    // steps the left and the right channel have left.
    VASHORNAudioProcessor::FrequencyRamp ramp;
    StateVariableSection split, lowSecond, highSecond;
    auto worst = 0.0;

    BlockHooks hooks;
    hooks.beforeBlock = [&] (int start, juce::AudioBuffer<float>&)
    {
        // Up to 15 kHz, back down before the ramp arrives, then to 3 kHz.
        const auto block = start / blockSize;
        if (block == 5 || block == 8 || block == 30)
            setParameter (*processor, "frequency", block == 5 ? 15000.0f : block == 8 ? 6000.0f : 3000.0f);

        ramp = processor->frequencySmoother;
        const auto frequency = parameterValue (*processor, "frequency");
        if (frequency != ramp.getTargetValue())
            ramp.setTargetValue (frequency);
    };

    hooks.afterBlock = [&] (int start, const juce::AudioBuffer<float>& block)
    {
        const auto leftStart = ramp.getCurrentValue(), target = ramp.getTargetValue();
        const auto leftSteps = ramp.getStepsLeft(), rightSteps = leftSteps - blockSize;
        const auto leftAfter = [&] (int steps)
        {
            const auto stepHz = (target - leftStart) / static_cast<float> (leftSteps);
            return std::min (steps < leftSteps ? leftStart + stepHz * static_cast<float> (steps) : target,
                             maxHz);
        };

        auto moving = ramp.isSmoothing();
        auto g = std::tan (pi * std::min (target, maxHz) / fs);

        for (auto i = 0; i < block.getNumSamples(); ++i)
        {
            if (moving && i % framesPerRedesign == 0)
            {
                g = std::tan (pi * 0.5f * (leftAfter (i + 1) + leftAfter (i + framesPerRedesign)) / fs);
                moving = ! (i + 1 >= leftSteps && i + 1 >= rightSteps);
            }

            split.process (input[static_cast<size_t> (start + i)], g, k);
            lowSecond.process (split.low, g, k);
            highSecond.process (split.high, g, k);
            worst = std::max (worst, std::abs (block.getSample (0, i) - (lowSecond.low + highSecond.high)));
        }
    };

    processChannels (
        *processor, [&input] (int, int n) { return input[static_cast<size_t> (n)]; }, numSamples, blockSize,
        2, hooks);

    std::cout << "moving crossover against the state-variable crossover stepped along the ramp: "
              << toDb (worst + 1.0e-12) << " dBFS at worst\n";
    EXPECT_LT (toDb (worst + 1.0e-12), -100.0);
}
