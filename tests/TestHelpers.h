#pragma once

#include "PluginProcessor.h"

#include <cmath>
#include <functional>
#include <vector>

namespace testing_helpers
{
    constexpr double pi = 3.14159265358979323846;

    /** The seven parameters' IDs, in the order the host sees them. */
    inline constexpr auto parameterIds = ParameterIDs::all;

    /** The number the framework writes at the start of every state block ("VC2!" read as a
        little-endian 32-bit integer). */
    inline constexpr juce::uint32 stateMagic = 0x21324356;

    /** Sets a parameter to a real value (dB, Hz, ms, ratio, 0/1, index) as a host would. */
    inline void setParameter (VASHORNAudioProcessor& processor, const char* id, float realValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
    }

    inline float parameterValue (VASHORNAudioProcessor& processor, const char* id)
    {
        return processor.parameters.getRawParameterValue (id)->load();
    }

    inline juce::MemoryBlock savedState (VASHORNAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    /** A stereo processor prepared at a sample rate in Hz for blocks of a maximum size. */
    inline std::unique_ptr<VASHORNAudioProcessor> makePreparedProcessor (double sampleRate, int blockSize)
    {
        auto processor = std::make_unique<VASHORNAudioProcessor>();
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        return processor;
    }

    /** A processor whose layout check accepts anything, to play a host that forces other channel
        counts on it. */
    struct AnyLayoutProcessor : public VASHORNAudioProcessor
    {
        bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
    };

    inline bool setLayout (juce::AudioProcessor& processor, const juce::AudioChannelSet& in,
                           const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        return processor.setBusesLayout (layout);
    }

    /** A signal as a function of the sample index. */
    using Signal = std::function<float (int)>;

    inline Signal sine (double frequencyHz, double sampleRate, float amplitude)
    {
        return [=] (int n)
        { return amplitude * static_cast<float> (std::sin (2.0 * pi * frequencyHz * n / sampleRate)); };
    }

    /** A signal as a function of the channel and the sample index. */
    using ChannelSignal = std::function<float (int, int)>;

    /** What a block runner does around each block, given the block's first frame: `beforeBlock`
        sees the block's input (and may move parameters), `afterBlock` its output. */
    struct BlockHooks
    {
        std::function<void (int start, juce::AudioBuffer<float>& block)> beforeBlock;
        std::function<void (int start, const juce::AudioBuffer<float>& block)> afterBlock;
    };

    /** Runs `numSamples` frames through the processor in blocks of `blockSize`, channel ch getting
        signal (ch, n), and returns every output channel. */
    inline std::vector<std::vector<float>> processChannels (VASHORNAudioProcessor& processor,
                                                            const ChannelSignal& signal, int numSamples,
                                                            int blockSize, int numChannels = 2,
                                                            const BlockHooks& hooks = {})
    {
        std::vector<std::vector<float>> output (static_cast<size_t> (numChannels));
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;

        for (auto start = 0; start < numSamples; start += blockSize)
        {
            const auto length = std::min (blockSize, numSamples - start);
            buffer.setSize (numChannels, length, false, false, true);

            for (auto ch = 0; ch < numChannels; ++ch)
                for (auto i = 0; i < length; ++i)
                    buffer.setSample (ch, i, signal (ch, start + i));

            if (hooks.beforeBlock)
                hooks.beforeBlock (start, buffer);

            processor.processBlock (buffer, midi);

            if (hooks.afterBlock)
                hooks.afterBlock (start, buffer);

            for (auto ch = 0; ch < numChannels; ++ch)
                output[(size_t)ch].insert (output[(size_t)ch].end(), buffer.getReadPointer (ch),
                                           buffer.getReadPointer (ch) + length);
        }

        return output;
    }

    /** Runs `numSamples` frames of `signal` (the same on every channel) through the processor in
        blocks of `blockSize`, and returns channel 0 of the output. */
    inline std::vector<float> process (VASHORNAudioProcessor& processor, const Signal& signal, int numSamples,
                                       int blockSize, int numChannels = 2)
    {
        return processChannels (
                   processor, [&signal] (int, int n) { return signal (n); }, numSamples, blockSize,
                   numChannels)
            .front();
    }

    inline double rms (const std::vector<float>& x, size_t from, size_t to)
    {
        double sum = 0.0;
        for (auto i = from; i < to; ++i)
            sum += static_cast<double> (x[i]) * x[i];
        return std::sqrt (sum / static_cast<double> (to - from));
    }

    inline double toDb (double gain)
    {
        return 20.0 * std::log10 (gain);
    }
} // namespace testing_helpers
