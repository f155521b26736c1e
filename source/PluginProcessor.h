#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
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

    /** All seven, in the order the host sees them. */
    inline constexpr std::array<const char*, 7> all { threshold, frequency, attack,    release,
                                                      ratio,     bypass,    filterMode };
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
    /** What the envelope follower listens to. */
    enum class DetectorMode
    {
        bandPass, // "Bandpass" (filter-mode index 0): the high band's part around the crossover frequency
        highBand  // "Highpass" (index 1): the crossover's whole high band
    };

    /** Settings of one block, derived once from the parameters. */
    struct BlockSettings
    {
        int numSamples;
        DetectorMode detector;
        float attackWeight;      // envelope smoothing weight 1 - exp(-1 / attack time in samples)
        float releaseWeight;     // the same for the release time
        float thresholdPower;    // envelope (linear power) above which the gain computer acts
        float gainExponent;      // -S/2 with S = 1 - 1/R: above the threshold,
        float gainLog2Offset;    //   log2 (gain) = gainExponent * log2 (envelope) + gainLog2Offset
        float maxCrossoverHz;    // the filters' frequency limit at this sample rate, in Hz
        float steadyFrequencyHz; // the crossover frequency of a block without a ramp, in Hz
        float steadyTangent; // tan (pi steadyFrequencyHz / sample rate), as the framework's designs take it
        double sampleRate;
    };

    /** The crossover frequency's linear ramp: the framework's smoother, which can also tell how
        many steps it has left, so that a block can read its stretch of the ramp without stepping
        through it. */
    class FrequencyRamp : public juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>
    {
    public:
        using SmoothedValue::SmoothedValue;

        int getStepsLeft() const noexcept { return this->countdown; }
    };

    /** One channel's de-esser state: the crossover sections, the "Bandpass" detector, the
        envelope and the published gain reduction. */
    class DeEsserChannel
    {
    public:
        /** Delay state of one second-order section in transposed direct form II, the form of the
            framework's IIR::Filter, and its last output. The delay state is meaningful only
            under the coefficients it was built with: when the crossover moves, the sections carry
            it over to each new design, which takes the last output too (see DeEsserChannel.cpp). */
        struct SectionState
        {
            float s1 = 0.0f, s2 = 0.0f, y = 0.0f;
        };

        /** Coefficients of one second-order section, normalised to a0 = 1. Every design used here
            has b2 = b0, so b2 is not kept. */
        struct SectionCoefficients
        {
            float b0 = 0.0f, b1 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        };

        /** The three designs at one frequency, the framework's bilinear designs exactly: the
            crossover's Butterworth low-pass and high-pass and the detector's low-pass. */
        struct Designs
        {
            float tangent = -1.0f; // tan (pi f / fs) they were made for; none yet while negative
            SectionCoefficients lowPass, highPass, detector;
        };

        DeEsserChannel() = default;
        ~DeEsserChannel() = default;

        // Lives in a std::vector; the atomic member needs hand-written moves.
        DeEsserChannel (DeEsserChannel&& other) noexcept;
        DeEsserChannel& operator= (DeEsserChannel&& other) noexcept;

        /** Clears every section, the envelope and the published reduction. */
        void reset();

        /** De-esses one block of two channels in place, together. With no right-hand samples the
            left channel is processed alone and `right` only lends its lanes. The ramps, when not
            null, stand where each channel's stretch of the crossover frequency's ramp begins;
            otherwise the block's steady frequency holds throughout. */
        static void processPair (DeEsserChannel& left, DeEsserChannel& right, float* leftSamples,
                                 float* rightSamples, const BlockSettings& settings,
                                 const FrequencyRamp* leftRamp, const FrequencyRamp* rightRamp) noexcept;

        /** The crossover: two cascaded sections per band, each band's first fed by the input. */
        SectionState lowPass1, highPass1, lowPass2, highPass2;

        /** The "Bandpass" detector's low-pass at the crossover frequency, fed by the high band.
            It runs in either mode, so a switch to it finds it settled. */
        SectionState bandPass;

        /** Mean-square level of the detector signal (linear power, not dB). */
        float envelope = 0.0f;

        /** Gain applied to the high band at the last processed sample, in dB: 0 is no reduction,
            never below -100. Written by the audio thread, read by the editor. */
        std::atomic<float> gainReductionDb { 0.0f };

        /** tan (pi f / fs) of the crossover frequency that the sections' states belong to; 0
            before the first block. */
        float tangent = 0.0f;

        /** The designs at the last steady crossover frequency, made again only when it changes. */
        Designs steady;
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
    FrequencyRamp frequencySmoother;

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

    /** The block settings that follow from the continuous parameters and the sample rate,
        worked out again only when one of those changes. */
    struct DerivedSettings
    {
        void update (float thresholdDb, float attackMs, float releaseMs, float ratio,
                     double sampleRate) noexcept;

        /** tan (pi f / fs) for a frequency and a sample rate in Hz, worked out again only when
            either changes. */
        float tangentOf (float frequencyHz, double sampleRate) noexcept;

        float thresholdDb = 0.0f, attackMs = 0.0f, releaseMs = 0.0f, ratio = 0.0f;
        double sampleRate = 0.0;
        float attackWeight = 0.0f, releaseWeight = 0.0f, thresholdPower = 0.0f, gainExponent = 0.0f,
              gainLog2Offset = 0.0f;
        float tangentFrequencyHz = -1.0f, tangent = 0.0f;
        double tangentSampleRate = 0.0;
    };

    BlockSettings makeBlockSettings (int numSamples) noexcept;

    /** Makes every parameter's published value and its value in the state tree exactly the value
        the parameter holds, as a new instance's saved state must show it. */
    void publishExactDefaults();
    void updateFrequencyTarget (float frequencyHz) noexcept;
    void processChannels (juce::AudioBuffer<float>& buffer, int numChannels,
                          const BlockSettings& settings) noexcept;
    static bool computeSignalPresent (const float* samples, int numSamples) noexcept;

    RawParameters raw;
    std::atomic<float> firstChannelGainReductionDb { 0.0f };
    DerivedSettings derived;

    // Lends its lanes to a channel processed alone (mono, or the last of an odd count).
    DeEsserChannel spareChannel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VASHORNAudioProcessor)
};
