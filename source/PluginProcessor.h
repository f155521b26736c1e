#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <vector>

/** The string IDs by which every part of the plug-in reaches a parameter. */
namespace ParameterIDs
{
    inline constexpr const char* threshold = "threshold";
    inline constexpr const char* frequency = "frequency";
    inline constexpr const char* attack = "attack";
    inline constexpr const char* release = "release";
    inline constexpr const char* ratio = "ratio";
    inline constexpr const char* bypass = "bypass";
    inline constexpr const char* filterMode = "filterMode";
} // namespace ParameterIDs

/**
    The de-esser: a split-band processor that turns down the high band of each channel whenever
    that band's mean-square level lies above the threshold.

    Each channel is split by a fourth-order Linkwitz-Riley crossover (two cascaded Butterworth
    sections per band) into a low and a high band. The high band feeds a mean-square envelope
    follower with separate attack and release times, and a hard-knee gain computer turns the high
    band down by the ratio above the threshold. The bands are summed again, so with no reduction the
    output is the input through a second-order all-pass at the crossover frequency.
*/
class VASHORNAudioProcessor : public juce::AudioProcessor
{
public:
    /** One channel's de-esser state: the four crossover sections, the envelope and the published
        gain reduction. */
    class DeEsserChannel
    {
    public:
        DeEsserChannel();
        ~DeEsserChannel() = default;

        // Lives in a std::vector; the atomic member needs hand-written moves.
        DeEsserChannel (DeEsserChannel&& other) noexcept;
        DeEsserChannel& operator= (DeEsserChannel&& other) noexcept;

        /** Clears the filters' delay state, the envelope and the published reduction; the
            coefficients stay. */
        void reset();

        /** Designs both coefficient sets for a crossover frequency in Hz at a sample rate in Hz,
            in place (no allocation), unless they already hold that frequency. The delay state is
            kept. */
        void setCrossoverFrequency (float frequencyHz, double sampleRate) noexcept;

        juce::dsp::IIR::Filter<float> lowPass1, lowPass2, highPass1, highPass2;

        /** Mean-square level of the high band (linear power, not dB). */
        float envelope = 0.0f;

        /** Gain applied to the high band at the last processed sample, in dB: 0 is no reduction,
            never below -100. Written by the audio thread, read by the editor. */
        std::atomic<float> gainReductionDb { 0.0f };

    private:
        // Both sections of a band share one coefficient set, rewritten in place.
        juce::dsp::IIR::Coefficients<float>::Ptr lowPassCoefficients, highPassCoefficients;

        // The frequency (Hz) the coefficient sets were last designed for; negative when unknown.
        float designedFrequencyHz = -1.0f;
    };

    VASHORNAudioProcessor();
    ~VASHORNAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** The seven parameters, in the order the host sees them. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** The first channel's gain reduction in dB, for the editor. Unlike `channels`, this value is
        never resized, so it is safe to read from the message thread at any time. */
    float getFirstChannelGainReductionDb() const noexcept;

    /** Highest crossover frequency the filters use at a sample rate, in Hz: safely below half
        the sample rate, where the bilinear design breaks down. */
    static float maximumCrossoverFrequency (double sampleRate) noexcept;

    /** True when the RMS level of channel 0 of the last processed block exceeded 0.001. */
    std::atomic<bool> signalPresent { false };

    /** The crossover frequency actually used, in Hz; ramps linearly to a new parameter value. */
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> frequencySmoother;

    juce::AudioProcessorValueTreeState parameters;

    /** One de-esser state per input channel (at least two once prepared). */
    std::vector<DeEsserChannel> channels;

    double currentSampleRate = 44100.0;

private:
    /** The parameters' atomic raw values, looked up by ID once so that the audio thread never
        searches (or allocates) for them. */
    struct RawParameters
    {
        explicit RawParameters (juce::AudioProcessorValueTreeState& state);

        std::atomic<float>& threshold;
        std::atomic<float>& frequency;
        std::atomic<float>& attack;
        std::atomic<float>& release;
        std::atomic<float>& ratio;
        std::atomic<float>& bypass;
        std::atomic<float>& filterMode;
    };

    /** Settings of one block, derived once from the parameters. */
    struct BlockSettings
    {
        float thresholdDb;
        float slope;              // S = 1 - 1/R, dB of reduction per dB above the threshold
        float attackCoefficient;  // per-sample smoothing weight 1 - exp(-1 / (attack time in samples))
        float releaseCoefficient; // the same for the release time
        float maxCrossoverHz;
    };

    void sanitiseRestoredState (juce::ValueTree& state) const;
    void updateFrequencyTarget (float frequencyHz) noexcept;
    void processChannel (DeEsserChannel& channel, float* samples, int numSamples,
                         const BlockSettings& settings) noexcept;
    static bool computeSignalPresent (const float* samples, int numSamples) noexcept;

    RawParameters raw;
    std::atomic<float> firstChannelGainReductionDb { 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VASHORNAudioProcessor)
};
