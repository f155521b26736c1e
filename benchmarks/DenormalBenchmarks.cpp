// Silence after a loud passage must cost no more per block than silence from the start. After a
// loud passage the crossover memories and the envelope decay towards zero and pass through the
// denormal range, where arithmetic on x86 can be a hundred times slower, unless the processor
// flushes denormals for the whole block, as it does.
//
// The benchmark times both cases alternately on the same processor, in thread CPU time, and
// reports their ratio, so machine load affects both sides alike.

#include "PluginProcessor.h"
#include "ThreadCpuClock.h"

#include <benchmark/benchmark.h>
#include <random>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    // Two seconds of silence: the release below takes the envelope from the loud passage's level
    // down past the smallest normal float (about 87 release times) well within it, and the
    // crossover's tails get there within a few tens of milliseconds.
    constexpr int silentBlocks = static_cast<int> (2.0 * sampleRate) / blockSize;
    constexpr int loudBlocks = static_cast<int> (0.5 * sampleRate) / blockSize;

    void setParameter (VASHORNAudioProcessor& processor, const char* id, float realValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
    }

    /** Prepares afresh, optionally plays a loud passage (full-scale noise), then returns the CPU
        microseconds that `silentBlocks` blocks of silence take. */
    double timeSilence (VASHORNAudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                        bool afterLoudPassage)
    {
        juce::MidiBuffer midi;
        processor.prepareToPlay (sampleRate, blockSize);

        if (afterLoudPassage)
        {
            std::mt19937 random (7);
            std::uniform_real_distribution<float> unit (-1.0f, 1.0f);

            for (auto block = 0; block < loudBlocks; ++block)
            {
                for (auto ch = 0; ch < buffer.getNumChannels(); ++ch)
                    for (auto i = 0; i < blockSize; ++i)
                        buffer.setSample (ch, i, unit (random));

                processor.processBlock (buffer, midi);
            }
        }

        const auto start = threadCpuMicroseconds();

        for (auto block = 0; block < silentBlocks; ++block)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
        }

        benchmark::DoNotOptimize (buffer.getReadPointer (0)[blockSize - 1]);
        return threadCpuMicroseconds() - start;
    }
} // namespace

/** Silence after half a second of full-scale noise, against silence from the start. */
static void SilenceAfterALoudPassage (benchmark::State& state)
{
    VASHORNAudioProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);

    // The lowest crossover gives the longest filter tails, a 5 ms release an envelope that reaches
    // the denormal range within half a second, the lowest threshold the reduction path, and the
    // "Highpass" detector lets the envelope follow the whole high band.
    setParameter (processor, "frequency", 1000.0f);
    setParameter (processor, "release", 5.0f);
    setParameter (processor, "threshold", -80.0f);
    setParameter (processor, "filterMode", static_cast<float> (state.range (0)));

    juce::AudioBuffer<float> buffer (2, blockSize);
    auto afterLoud = 0.0, fromTheStart = 0.0;

    for (auto _ : state)
    {
        afterLoud += timeSilence (processor, buffer, true);
        fromTheStart += timeSilence (processor, buffer, false);
    }

    const auto blocks = static_cast<double> (state.iterations()) * silentBlocks;
    state.counters["after_loud_us_per_block"] = afterLoud / blocks;
    state.counters["from_start_us_per_block"] = fromTheStart / blocks;
    state.counters["ratio"] = afterLoud / fromTheStart;
}
BENCHMARK (SilenceAfterALoudPassage)
    ->ArgName ("filterMode")
    ->Arg (0)
    ->Arg (1)
    ->Unit (benchmark::kMillisecond);
