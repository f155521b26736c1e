#include "PluginProcessor.h"

#include "PluginEditor.h"
#include "SavedState.h"
#include "lv2/ProcessorCreationCapture.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace
{
    // RMS level (linear full scale) of channel 0 above which a block counts as signal.
    constexpr float signalPresentRms = 0.001f;

    // Length of a crossover-frequency ramp, in seconds.
    constexpr double frequencyRampSeconds = 0.05;

    // Fraction of the sample rate the crossover may reach; 20 kHz at 44.1 kHz is 0.4535 fs, so the
    // whole frequency range stays usable at 44.1 kHz and above.
    constexpr double maximumCrossoverFraction = 0.48;

    // The framework compares with `==` in one version and with a relative tolerance in another;
    // a new frequency target counts as the same when it is within one float epsilon.
    bool isSameFrequency (float a, float b) noexcept
    {
        if (a == b)
            return true;

        if (! (std::isfinite (a) && std::isfinite (b)))
            return false;

        const auto difference = std::abs (a - b);
        return difference <= std::numeric_limits<float>::min()
               || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
    }

    // Value texts are written in the classic locale whatever the user's settings: a point as the
    // decimal separator and no digit grouping. With decimals the notation is fixed; without, it is
    // general with up to six significant digits, so whole numbers show no point.
    juce::String formatValue (float value, int decimalPlaces, const char* suffix)
    {
        std::ostringstream stream;
        stream.imbue (std::locale::classic());

        if (decimalPlaces > 0)
            stream << std::fixed << std::setprecision (decimalPlaces);

        stream << static_cast<double> (value) << suffix;
        return juce::String (stream.str());
    }

    std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const char* id, const char* name,
                                                                   juce::NormalisableRange<float> range,
                                                                   float defaultValue, int decimalPlaces,
                                                                   const char* suffix)
    {
        // The text ignores the host's maximum length: a host that asks for four characters of
        // "12000 Hz" gets all eight.
        auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction (
            [decimalPlaces, suffix] (float value, int)
            { return formatValue (value, decimalPlaces, suffix); });

        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, name, range,
                                                            defaultValue, attributes);
    }

    std::atomic<float>& rawValue (juce::AudioProcessorValueTreeState& state, const char* id)
    {
        auto* value = state.getRawParameterValue (id);
        jassert (value != nullptr);
        return *value;
    }
} // namespace

//==============================================================================
VASHORNAudioProcessor::RawParameters::RawParameters (juce::AudioProcessorValueTreeState& state)
    : threshold (rawValue (state, ParameterIDs::threshold))
    , frequency (rawValue (state, ParameterIDs::frequency))
    , attack (rawValue (state, ParameterIDs::attack))
    , release (rawValue (state, ParameterIDs::release))
    , ratio (rawValue (state, ParameterIDs::ratio))
    , bypass (rawValue (state, ParameterIDs::bypass))
    , filterMode (rawValue (state, ParameterIDs::filterMode))
{
}

VASHORNAudioProcessor::VASHORNAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , frequencySmoother (7500.0f)
    , parameters (*this, nullptr, juce::Identifier ("VASHORNParameters"), createParameterLayout())
    , raw (parameters)
{
    publishExactDefaults();
}

VASHORNAudioProcessor::~VASHORNAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout VASHORNAudioProcessor::createParameterLayout()
{
    using Range = juce::NormalisableRange<float>;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (makeFloatParameter (ParameterIDs::threshold, "Threshold", Range (-80.0f, -10.0f, 0.1f, 1.0f),
                                    -38.0f, 1, " dB"));
    layout.add (makeFloatParameter (ParameterIDs::frequency, "Frequency",
                                    Range (1000.0f, 20000.0f, 10.0f, 0.3f), 12000.0f, 0, " Hz"));
    layout.add (makeFloatParameter (ParameterIDs::attack, "Attack", Range (0.1f, 100.0f, 0.1f, 0.3f), 1.0f, 1,
                                    " ms"));
    layout.add (makeFloatParameter (ParameterIDs::release, "Release", Range (1.0f, 1000.0f, 1.0f, 0.3f),
                                    50.0f, 0, " ms"));
    layout.add (
        makeFloatParameter (ParameterIDs::ratio, "Ratio", Range (1.0f, 50.0f, 0.1f, 1.0f), 8.0f, 1, ":1"));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParameterIDs::bypass, 0 },
                                                            "Bypass", false));
    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { ParameterIDs::filterMode, 0 }, "Filter Mode",
        juce::StringArray { "Bandpass", "Highpass" }, 0));
    return layout;
}

//==============================================================================
const juce::String VASHORNAudioProcessor::getName() const
{
    return "VASH ORN";
}
double VASHORNAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}
bool VASHORNAudioProcessor::acceptsMidi() const
{
    return false;
}
bool VASHORNAudioProcessor::producesMidi() const
{
    return false;
}
bool VASHORNAudioProcessor::isMidiEffect() const
{
    return false;
}

bool VASHORNAudioProcessor::hasEditor() const
{
    return true;
}

juce::AudioProcessorEditor* VASHORNAudioProcessor::createEditor()
{
    return new VASHORNAudioProcessorEditor (*this);
}

int VASHORNAudioProcessor::getNumPrograms()
{
    return 1;
}
int VASHORNAudioProcessor::getCurrentProgram()
{
    return 0;
}
void VASHORNAudioProcessor::setCurrentProgram (int) {}
const juce::String VASHORNAudioProcessor::getProgramName (int)
{
    return {};
}
void VASHORNAudioProcessor::changeProgramName (int, const juce::String&) {}

bool VASHORNAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
           && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

//==============================================================================
void VASHORNAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    SavedState::write (parameters, destData);
}

void VASHORNAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A refused block leaves every parameter, and the next saved state, as they were.
    if (auto state = SavedState::read (data, sizeInBytes, parameters); state.isValid())
        parameters.replaceState (state);
}

void VASHORNAudioProcessor::publishExactDefaults()
{
    // The value-tree state starts each parameter's published value at its default taken to 0..1 and
    // back without snapping, which on a skewed range lands a rounding step off the value itself
    // (11999.999 Hz for 12000 Hz, 49.999996 ms for 50 ms). Connecting the state tree then sets the
    // snapped default again: a framework that compares with `==` publishes it, one that compares
    // within a relative tolerance keeps the value a step off, and the processor would run and save
    // that. Published value and state tree are set here to what the parameter itself holds, so a new
    // instance runs and saves its exact defaults with either.
    static const juce::Identifier idProperty ("id"), valueProperty ("value");

    for (auto* parameter : getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto value = ranged->convertFrom0to1 (ranged->getValue());
            parameters.getRawParameterValue (ranged->paramID)->store (value);
            parameters.state.getChildWithProperty (idProperty, ranged->paramID)
                .setProperty (valueProperty, value, nullptr);
        }
    }
}

//==============================================================================
float VASHORNAudioProcessor::maximumCrossoverFrequency (double sampleRate) noexcept
{
    return static_cast<float> (sampleRate * maximumCrossoverFraction);
}

float VASHORNAudioProcessor::getFirstChannelGainReductionDb() const noexcept
{
    return firstChannelGainReductionDb.load (std::memory_order_relaxed);
}

void VASHORNAudioProcessor::prepareToPlay (double sampleRate, int)
{
    currentSampleRate = sampleRate;

    channels.resize (static_cast<size_t> (std::max (2, getTotalNumInputChannels())));

    for (auto& channel : channels)
        channel.reset();

    spareChannel.reset();

    firstChannelGainReductionDb.store (0.0f, std::memory_order_relaxed);

    frequencySmoother.reset (sampleRate, frequencyRampSeconds);
    frequencySmoother.setCurrentAndTargetValue (raw.frequency.load (std::memory_order_relaxed));
}

void VASHORNAudioProcessor::releaseResources()
{
    for (auto& channel : channels)
        channel.reset();

    firstChannelGainReductionDb.store (0.0f, std::memory_order_relaxed);
}

void VASHORNAudioProcessor::updateFrequencyTarget (float frequencyHz) noexcept
{
    // A target equal to the running one neither restarts nor alters a ramp in progress.
    if (isSameFrequency (frequencyHz, frequencySmoother.getTargetValue()))
        return;

    frequencySmoother.setTargetValue (frequencyHz);
}

void VASHORNAudioProcessor::DerivedSettings::update (float newThresholdDb, float newAttackMs,
                                                     float newReleaseMs, float newRatio,
                                                     double newSampleRate) noexcept
{
    if (newThresholdDb == thresholdDb && newAttackMs == attackMs && newReleaseMs == releaseMs
        && newRatio == ratio && newSampleRate == sampleRate)
        return;

    thresholdDb = newThresholdDb;
    attackMs = newAttackMs;
    releaseMs = newReleaseMs;
    ratio = newRatio;
    sampleRate = newSampleRate;

    // Envelope weights per sample: 1 - exp (-1 / time constant in samples).
    const auto fs = static_cast<float> (sampleRate);
    attackWeight = 1.0f - std::exp (-1.0f / (attackMs * 0.001f * fs));
    releaseWeight = 1.0f - std::exp (-1.0f / (releaseMs * 0.001f * fs));

    // Levels at or below 0.0001 (-80 dB, a power of 1e-8) never cause reduction.
    thresholdPower = std::max (1.0e-8f, std::pow (10.0f, thresholdDb * 0.1f));

    // Above the threshold every dB of level gives S dB of reduction. The level in dB is
    // 10 log10 (envelope), so the gain is 10^(S T / 20) * envelope^(-S/2): worked out here in
    // log2 terms, the samples need no logarithm of their own.
    const auto slope = 1.0f - 1.0f / ratio;
    const auto log2Of10 = 3.32192809488736234787f;
    gainExponent = -0.5f * slope;
    gainLog2Offset = slope * thresholdDb * log2Of10 / 20.0f;
}

float VASHORNAudioProcessor::DerivedSettings::tangentOf (float frequencyHz, double newSampleRate) noexcept
{
    if (frequencyHz != tangentFrequencyHz || newSampleRate != tangentSampleRate)
    {
        tangentFrequencyHz = frequencyHz;
        tangentSampleRate = newSampleRate;
        // In single precision and in the framework's order of operations, so that the crossover's
        // designs equal its factory designs bit for bit.
        tangent =
            std::tan (juce::MathConstants<float>::pi * frequencyHz / static_cast<float> (newSampleRate));
    }

    return tangent;
}

VASHORNAudioProcessor::BlockSettings VASHORNAudioProcessor::makeBlockSettings (int numSamples) noexcept
{
    derived.update (raw.threshold.load (std::memory_order_relaxed),
                    raw.attack.load (std::memory_order_relaxed), raw.release.load (std::memory_order_relaxed),
                    raw.ratio.load (std::memory_order_relaxed), currentSampleRate);

    BlockSettings settings;
    settings.numSamples = numSamples;
    settings.detector = raw.filterMode.load (std::memory_order_relaxed) > 0.5f ? DetectorMode::highBand
                                                                               : DetectorMode::bandPass;
    settings.attackWeight = derived.attackWeight;
    settings.releaseWeight = derived.releaseWeight;
    settings.thresholdPower = derived.thresholdPower;
    settings.gainExponent = derived.gainExponent;
    settings.gainLog2Offset = derived.gainLog2Offset;
    settings.maxCrossoverHz = maximumCrossoverFrequency (currentSampleRate);
    settings.steadyFrequencyHz = std::min (frequencySmoother.getTargetValue(), settings.maxCrossoverHz);
    settings.steadyTangent = derived.tangentOf (settings.steadyFrequencyHz, currentSampleRate);
    settings.sampleRate = currentSampleRate;
    return settings;
}

void VASHORNAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto bufferChannels = buffer.getNumChannels();
    const auto ins = getTotalNumInputChannels();
    const auto outs = getTotalNumOutputChannels();

    for (auto ch = ins; ch < std::min (outs, bufferChannels); ++ch)
        buffer.clear (ch, 0, numSamples);

    if (ins == 0)
        return;

    if (raw.bypass.load (std::memory_order_relaxed) > 0.5f)
    {
        for (auto& channel : channels)
            channel.gainReductionDb.store (0.0f, std::memory_order_relaxed);

        firstChannelGainReductionDb.store (0.0f, std::memory_order_relaxed);
        return;
    }

    updateFrequencyTarget (raw.frequency.load (std::memory_order_relaxed));
    const auto settings = makeBlockSettings (numSamples);

    // A host that changed the channel count without preparing again gets its extra channels
    // passed through untouched rather than indexing past the prepared states.
    const auto numProcessed = std::min ({ ins, bufferChannels, static_cast<int> (channels.size()) });

    if (numProcessed > 0)
    {
        processChannels (buffer, numProcessed, settings);
        firstChannelGainReductionDb.store (channels.front().gainReductionDb.load (std::memory_order_relaxed),
                                           std::memory_order_relaxed);
    }

    // A host may hand over a buffer without channels; there is no signal in it.
    signalPresent.store (bufferChannels > 0 && computeSignalPresent (buffer.getReadPointer (0), numSamples),
                         std::memory_order_relaxed);
}

void VASHORNAudioProcessor::processChannels (juce::AudioBuffer<float>& buffer, int numChannels,
                                             const BlockSettings& settings) noexcept
{
    // The ramp advances once per channel-sample: channel 0 takes the first block length of
    // steps, channel 1 continues where channel 0 left it, and so on. Each channel gets its own
    // copy of the smoother, started at its stretch of the ramp.
    const auto ramping = frequencySmoother.isSmoothing();
    auto ramp = frequencySmoother;

    for (auto ch = 0; ch < numChannels; ch += 2)
    {
        const auto hasRight = ch + 1 < numChannels;
        auto& left = channels[static_cast<size_t> (ch)];
        auto& right = hasRight ? channels[static_cast<size_t> (ch + 1)] : spareChannel;

        const auto leftRamp = ramp;
        ramp.skip (settings.numSamples);
        const auto rightRamp = ramp;

        if (hasRight)
            ramp.skip (settings.numSamples);

        DeEsserChannel::processPair (left, right, buffer.getWritePointer (ch),
                                     hasRight ? buffer.getWritePointer (ch + 1) : nullptr, settings,
                                     ramping ? &leftRamp : nullptr, ramping ? &rightRamp : nullptr);
    }

    frequencySmoother = ramp;
}

bool VASHORNAudioProcessor::computeSignalPresent (const float* samples, int numSamples) noexcept
{
    if (numSamples <= 0)
        return false;

    auto sumOfSquares = 0.0f;

    for (auto i = 0; i < numSamples; ++i)
        sumOfSquares += samples[i] * samples[i];

    return std::sqrt (sumOfSquares / static_cast<float> (numSamples)) > signalPresentRms;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new VASHORNAudioProcessor();
    ProcessorCreationCapture::noteCreated (*processor);
    return processor;
}
