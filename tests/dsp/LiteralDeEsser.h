#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

/**
    The de-esser written out sample by sample in the most direct way, kept as the reference that
    the plug-in's optimised path is measured and checked against.

    Every channel-sample designs its filter coefficients afresh (one tangent per design), takes an
    exponential for the envelope weight, a square root for the level, and above the threshold two
    base-10 logarithms and a power of ten. The coefficient sets are rewritten in place rather than
    allocated, so that the figures compare arithmetic, not the heap.
*/
class LiteralDeEsser
{
public:
    struct Settings
    {
        float thresholdDb = -38.0f, frequencyHz = 12000.0f, attackMs = 1.0f, releaseMs = 50.0f, ratio = 8.0f;
        bool bypass = false;
        bool highBandDetector = false; // filter mode "Highpass"; otherwise "Bandpass"
    };

    /** Prepares for a sample rate in Hz; the crossover starts at a frequency in Hz, without a ramp. */
    void prepare (double sampleRate, int numChannels, float frequencyHz);
    void process (juce::AudioBuffer<float>& buffer, const Settings& settings);

    float gainReductionDb (int channel) const
    {
        return channels[static_cast<size_t> (channel)].gainReductionDb;
    }
    bool signalPresent = false;

private:
    struct Channel
    {
        Channel();

        juce::dsp::IIR::Coefficients<float>::Ptr lowPassSet, highPassSet, detectorSet;
        juce::dsp::IIR::Filter<float> lowPass1, lowPass2, highPass1, highPass2, detector;
        float envelope = 0.0f, gainReductionDb = 0.0f;
    };

    void processChannel (Channel& channel, float* samples, int numSamples, const Settings& settings);

    double sampleRate = 44100.0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> frequency { 7500.0f };
    std::vector<Channel> channels;
};
