#include "LiteralDeEsser.h"
#include "PluginProcessor.h"
#include "ThreadCpuClock.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

/*
    Cost of the de-esser per channel-sample (48 kHz stereo unless a benchmark's argument names
    another sample rate), beside two baselines timed in the same iterations:

    - the literal formulation (LiteralDeEsser): coefficients designed at every sample, exp, sqrt
      and logarithms per sample;
    - the floor: what the signal path cannot avoid, four second-order sections and one envelope
      step per channel-sample, written as plain scalar loops.

    Each iteration runs all three over the same stretch of audio, so machine load hits them
    alike; the figures that matter are the ratios.
*/

namespace
{
    constexpr double defaultSampleRate = 48000.0;
    constexpr int framesPerTiming = 16384; // audio per timed run, whatever the block size

    enum class Material
    {
        belowThreshold, // quiet hiss under the threshold: no reduction
        reducing        // loud hiss far above it: reduction at every sample
    };

    /** Stereo hiss tilted up 12 dB per octave, the kind of material sibilants are. */
    juce::AudioBuffer<float> makeMaterial (Material material)
    {
        juce::AudioBuffer<float> buffer (2, framesPerTiming);
        std::mt19937 random (7);
        std::uniform_real_distribution<float> white (-1.0f, 1.0f);
        const auto level = material == Material::reducing ? 0.4f : 0.002f;

        for (auto ch = 0; ch < 2; ++ch)
        {
            auto previous = 0.0f;
            for (auto i = 0; i < framesPerTiming; ++i)
            {
                const auto x = white (random);
                buffer.setSample (ch, i, level * (x - previous));
                previous = x;
            }
        }

        return buffer;
    }

    /** Four transposed-direct-form-II sections and a mean-square envelope per channel. */
    class Floor
    {
    public:
        explicit Floor (double sampleRate, float crossoverHz)
        {
            using Design = juce::dsp::IIR::ArrayCoefficients<float>;
            const auto low = Design::makeLowPass (sampleRate, crossoverHz);
            const auto high = Design::makeHighPass (sampleRate, crossoverHz);
            lowPass = { low[0], low[1], low[2], low[4], low[5] };
            highPass = { high[0], high[1], high[2], high[4], high[5] };
        }

        void process (juce::AudioBuffer<float>& buffer)
        {
            for (auto ch = 0; ch < 2; ++ch)
            {
                auto& c = channels[ch];
                auto* x = buffer.getWritePointer (ch);

                for (auto i = 0; i < buffer.getNumSamples(); ++i)
                {
                    const auto low = c.lowPass2.process (c.lowPass1.process (x[i], lowPass), lowPass);
                    const auto high = c.highPass2.process (c.highPass1.process (x[i], highPass), highPass);
                    const auto power = high * high;
                    c.envelope += (power > c.envelope ? 0.02f : 0.0004f) * (power - c.envelope);
                    x[i] = low + high;
                }
            }
        }

        float envelope() const { return channels[0].envelope + channels[1].envelope; }

    private:
        struct Coefficients
        {
            float b0, b1, b2, a1, a2;
        };

        struct Section
        {
            float s1 = 0.0f, s2 = 0.0f;

            float process (float x, const Coefficients& c)
            {
                const auto y = c.b0 * x + s1;
                s1 = c.b1 * x - c.a1 * y + s2;
                s2 = c.b2 * x - c.a2 * y;
                return y;
            }
        };

        struct Channel
        {
            Section lowPass1, lowPass2, highPass1, highPass2;
            float envelope = 0.0f;
        };

        Coefficients lowPass, highPass;
        Channel channels[2];
    };

    struct Scenario
    {
        Material material;
        int blockSize;
        bool rampsEveryBlock; // a new crossover frequency every block, so the crossover always glides
        float filterMode;     // 0 "Bandpass", 1 "Highpass"
        double sampleRate = defaultSampleRate;
    };

    /** The steady crossover frequency, and the two a moving one alternates between, in Hz: 6, 5
        and 9 kHz at 48 kHz; below it, fractions of the rate (2, 1.5 and 3 kHz at 8 kHz), where
        9 kHz lies beyond what the crossover can reach. */
    float steadyHz (double sampleRate)
    {
        return static_cast<float> (std::min (6000.0, sampleRate / 4.0));
    }
    float lowerMovingHz (double sampleRate)
    {
        return static_cast<float> (std::min (5000.0, sampleRate * 0.1875));
    }
    float upperMovingHz (double sampleRate)
    {
        return static_cast<float> (std::min (9000.0, sampleRate * 0.375));
    }

    /** Runs the plug-in's processor, the literal formulation and the floor over the same audio
        in blocks, timing each. */
    class Contest
    {
    public:
        explicit Contest (const Scenario& s)
            : scenario (s)
            , material (makeMaterial (s.material))
            , work (2, framesPerTiming)
            , floor (s.sampleRate, steadyHz (s.sampleRate))
        {
            const auto sampleRate = s.sampleRate;
            processor.setRateAndBufferSizeDetails (sampleRate, s.blockSize);
            settings.thresholdDb = s.material == Material::reducing ? -60.0f : -10.0f;
            settings.frequencyHz = steadyHz (sampleRate);
            settings.highBandDetector = s.filterMode > 0.5f;
            setParameter ("threshold", settings.thresholdDb);
            setParameter ("frequency", settings.frequencyHz);
            setParameter ("filterMode", s.filterMode);
            processor.prepareToPlay (sampleRate, s.blockSize);
            literal.prepare (sampleRate, 2, settings.frequencyHz);
        }

        double timeProcessor()
        {
            return timeBlocks (
                [this] (juce::AudioBuffer<float>& block, int index)
                {
                    if (scenario.rampsEveryBlock)
                        setParameter ("frequency", movingHz (index));
                    processor.processBlock (block, midi);
                });
        }

        double timeLiteral()
        {
            return timeBlocks (
                [this] (juce::AudioBuffer<float>& block, int index)
                {
                    if (scenario.rampsEveryBlock)
                        settings.frequencyHz = movingHz (index);
                    literal.process (block, settings);
                });
        }

        double timeFloor()
        {
            return timeBlocks ([this] (juce::AudioBuffer<float>& block, int) { floor.process (block); });
        }

        /** Something of each result, so the optimiser cannot drop the work. */
        float checksum() const
        {
            return processor.getFirstChannelGainReductionDb() + literal.gainReductionDb (0)
                   + floor.envelope();
        }

    private:
        float movingHz (int blockIndex) const
        {
            return blockIndex % 2 == 0 ? lowerMovingHz (scenario.sampleRate)
                                       : upperMovingHz (scenario.sampleRate);
        }

        void setParameter (const char* id, float value)
        {
            auto* parameter = processor.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        /** CPU time per channel-sample, in ns, of processing the material block by block. The
            blocks are views into one working copy, so nothing but the processing (and, where the
            scenario asks for it, a parameter change per block) happens inside the timing. */
        template <typename ProcessBlock>
        double timeBlocks (ProcessBlock&& processBlock)
        {
            work.makeCopyOf (material, true);
            const auto numBlocks = framesPerTiming / scenario.blockSize;

            const auto begin = threadCpuNanoseconds();

            for (auto index = 0; index < numBlocks; ++index)
            {
                float* channels[] = { work.getWritePointer (0, index * scenario.blockSize),
                                      work.getWritePointer (1, index * scenario.blockSize) };
                juce::AudioBuffer<float> block (channels, 2, scenario.blockSize);
                processBlock (block, index);
            }

            const auto elapsed = threadCpuNanoseconds() - begin;
            return elapsed / (2.0 * numBlocks * scenario.blockSize);
        }

        Scenario scenario;
        juce::AudioBuffer<float> material, work;
        juce::MidiBuffer midi;
        VASHORNAudioProcessor processor;
        LiteralDeEsser literal;
        LiteralDeEsser::Settings settings;
        Floor floor;
    };

    void runContest (benchmark::State& state, const Scenario& scenario)
    {
        Contest contest (scenario);
        double ours = 0.0, literal = 0.0, floor = 0.0;

        for (auto _ : state)
        {
            ours += contest.timeProcessor();
            literal += contest.timeLiteral();
            floor += contest.timeFloor();
        }

        benchmark::DoNotOptimize (contest.checksum());
        const auto n = static_cast<double> (state.iterations());
        state.counters["ours_ns"] = ours / n;
        state.counters["literal_ns"] = literal / n;
        state.counters["floor_ns"] = floor / n;
        state.counters["literal/ours"] = literal / ours;
        state.counters["ours/floor"] = ours / floor;
    }

    /** The processor with its crossover standing still and moving all the time (a new frequency
        every block), timed in the same iterations over the same audio: what a ramp costs. The
        benchmark's argument is the sample rate in Hz. */
    void runMovingAgainstStanding (benchmark::State& state, Material material, float filterMode)
    {
        const auto sampleRate = static_cast<double> (state.range (0));
        Contest standing ({ material, 512, false, filterMode, sampleRate });
        Contest moving ({ material, 512, true, filterMode, sampleRate });
        double standingNs = 0.0, movingNs = 0.0;

        for (auto _ : state)
        {
            standingNs += standing.timeProcessor();
            movingNs += moving.timeProcessor();
        }

        benchmark::DoNotOptimize (standing.checksum() + moving.checksum());
        const auto n = static_cast<double> (state.iterations());
        state.counters["standing_ns"] = standingNs / n;
        state.counters["moving_ns"] = movingNs / n;
        state.counters["moving/standing"] = movingNs / standingNs;
    }
} // namespace

#define VASHORN_CONTEST(name, material, block, ramps, mode)                                                  \
    static void name (benchmark::State& state)                                                               \
    {                                                                                                        \
        runContest (state, { material, block, ramps, mode });                                                \
    }                                                                                                        \
    BENCHMARK (name)->Unit (benchmark::kMillisecond)->MinTime (0.5)

VASHORN_CONTEST (DeEsser_Steady_BelowThreshold_HighBand, Material::belowThreshold, 512, false, 1.0f);
VASHORN_CONTEST (DeEsser_Steady_Reducing_HighBand, Material::reducing, 512, false, 1.0f);
VASHORN_CONTEST (DeEsser_Steady_BelowThreshold_BandPass, Material::belowThreshold, 512, false, 0.0f);
VASHORN_CONTEST (DeEsser_Steady_Reducing_BandPass, Material::reducing, 512, false, 0.0f);
VASHORN_CONTEST (DeEsser_RampEveryBlock_Reducing_BandPass, Material::reducing, 512, true, 0.0f);
VASHORN_CONTEST (DeEsser_Block1_Reducing_BandPass, Material::reducing, 1, false, 0.0f);
VASHORN_CONTEST (DeEsser_Block32_Reducing_BandPass, Material::reducing, 32, false, 0.0f);
VASHORN_CONTEST (DeEsser_Block512_Reducing_BandPass, Material::reducing, 512, false, 0.0f);

#define VASHORN_MOVING_AGAINST_STANDING(name, material, mode)                                                \
    static void name (benchmark::State& state)                                                               \
    {                                                                                                        \
        runMovingAgainstStanding (state, material, mode);                                                    \
    }                                                                                                        \
    BENCHMARK (name)                                                                                         \
        ->Unit (benchmark::kMillisecond)                                                                     \
        ->MinTime (0.5)                                                                                      \
        ->Arg (8000)                                                                                         \
        ->Arg (16000)                                                                                        \
        ->Arg (22050)                                                                                        \
        ->Arg (48000)

VASHORN_MOVING_AGAINST_STANDING (DeEsser_MovingAgainstStanding_Reducing_BandPass, Material::reducing, 0.0f);
VASHORN_MOVING_AGAINST_STANDING (DeEsser_MovingAgainstStanding_Reducing_HighBand, Material::reducing, 1.0f);
VASHORN_MOVING_AGAINST_STANDING (DeEsser_MovingAgainstStanding_BelowThreshold_BandPass,
                                 Material::belowThreshold, 0.0f);
