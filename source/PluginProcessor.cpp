#include "PluginProcessor.h"

#include "PluginEditor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string_view>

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
    //==============================================================================
    // Saved state comes from outside: a host's project file, which may be damaged or crafted. The
    // framework's XML parser misbehaves on a few inputs that our own states never contain, so
    // those blocks are refused before they reach it:
    // - text that is not well-formed UTF-8: the framework keeps it byte for byte; the parser,
    //   stepping over a truncated multi-byte character, reads past the end of the text, and an
    //   overlong encoding in a name loses characters each time the state is saved again;
    // - a document type declaration: the parser expands the entities it declares recursively and
    //   without limit, so an entity that names itself overflows the stack;
    // - a processing instruction inside the root element: the parser loops for ever when text
    //   follows one;
    // - an '&' that does not start one of XML's five named references ("&amp;", "&lt;", "&gt;",
    //   "&quot;", "&apos;") or a numeric character reference closed by a semicolon ("&#65;",
    //   "&#x41;"): at the end of a text the parser steps over the terminating zero after an
    //   unclosed numeric reference and reads on past it, and any other name up to the next ';' is
    //   taken as an entity whose text, when it starts with '<', is parsed as elements in turn, so a
    //   reference cut short can hide inside it;
    // - elements nested tens of thousands deep: parsing, converting and deleting them recurse once
    //   per level and overflow the stack. The parser opens a level only at a '<' followed by a name,
    //   so the count of those bounds the depth; it is limited to 256, far above the eight elements
    //   of a state we write (the framework's tree teardown also takes time growing with the
    //   square of the depth).
    // None of these is well-formed XML as our states are written; refusing them leaves everything
    // as it was, as for any block that does not parse. A parsed state of more than 250 elements
    // (counting those the restore adds for missing parameters) is refused too, so that every state
    // we save passes the limit on '<' above when it is restored.

    /** The text of a state block as the framework takes it: after the magic number and the stored
        length, that many bytes or as many as there are, up to the first zero byte. Empty when the
        framework refuses the block before reading any text. */
    std::string_view stateText (const void* data, int sizeInBytes) noexcept
    {
        if (data == nullptr || sizeInBytes <= 8)
            return {};

        const auto* bytes = static_cast<const char*> (data);
        const auto storedLength = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));

        if (storedLength <= 0)
            return {};

        const std::string_view text (bytes + 8,
                                     static_cast<size_t> (std::min (sizeInBytes - 8, storedLength)));
        return text.substr (0, text.find ('\0'));
    }

    bool containsIgnoringCase (std::string_view text, std::string_view word) noexcept
    {
        const auto sameLetter = [] (char a, char b) {
            return std::tolower (static_cast<unsigned char> (a))
                   == std::tolower (static_cast<unsigned char> (b));
        };
        return std::search (text.begin(), text.end(), word.begin(), word.end(), sameLetter) != text.end();
    }

    constexpr size_t maximumElementOpenings = 256;
    constexpr int maximumStateElements = 250;

    /** True when `text` is well-formed UTF-8: no stray continuation byte, no truncated or overlong
        sequence, no surrogate, nothing above U+10FFFF. */
    bool isWellFormedUtf8 (std::string_view text) noexcept
    {
        static constexpr juce::uint32 smallestOfLength[] = { 0, 0, 0x80, 0x800, 0x10000 };

        for (size_t i = 0; i < text.size();)
        {
            const auto lead = static_cast<unsigned char> (text[i]);

            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            const size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;

            if (length == 0 || lead > 0xf4 || i + length > text.size())
                return false;

            auto codePoint = static_cast<juce::uint32> (lead & (0x7f >> length));

            for (size_t k = 1; k < length; ++k)
            {
                const auto next = static_cast<unsigned char> (text[i + k]);

                if ((next & 0xc0) != 0x80)
                    return false;

                codePoint = (codePoint << 6) | (next & 0x3fu);
            }

            if (codePoint < smallestOfLength[length] || codePoint > 0x10ffff
                || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                return false;

            i += length;
        }

        return true;
    }

    /** True when every '&' starts "amp;", "lt;", "gt;", "quot;" or "apos;" (in any letter case, as
        the parser compares them), or '#' and decimal digits, or "#x" and hexadecimal digits,
        closed by a semicolon. */
    bool referencesAreWellFormed (std::string_view text) noexcept
    {
        static constexpr std::string_view namedReferences[] = { "amp;", "lt;", "gt;", "quot;", "apos;" };

        const auto startsWithIgnoringCase = [] (std::string_view t, std::string_view prefix)
        { return t.size() >= prefix.size() && containsIgnoringCase (t.substr (0, prefix.size()), prefix); };

        for (auto at = text.find ('&'); at != std::string_view::npos; at = text.find ('&', at + 1))
        {
            const auto rest = text.substr (at + 1);

            if (std::any_of (std::begin (namedReferences), std::end (namedReferences),
                             [&] (std::string_view name) { return startsWithIgnoringCase (rest, name); }))
                continue;

            if (rest.empty() || rest[0] != '#')
                return false;

            size_t i = 1;
            const auto hexadecimal = i < rest.size() && (rest[i] == 'x' || rest[i] == 'X');
            const auto isDigit = [hexadecimal] (char c) {
                return hexadecimal ? std::isxdigit (static_cast<unsigned char> (c)) != 0
                                   : (c >= '0' && c <= '9');
            };

            if (hexadecimal)
                ++i;

            const auto firstDigit = i;

            while (i < rest.size() && isDigit (rest[i]))
                ++i;

            if (i == firstDigit || i >= rest.size() || rest[i] != ';')
                return false;
        }

        return true;
    }

    /** The number of '<' that open an element: followed by neither '/', '?' nor '!'. */
    size_t countElementOpenings (std::string_view text) noexcept
    {
        size_t count = 0;

        for (size_t i = 0; i + 1 < text.size(); ++i)
            if (text[i] == '<' && text[i + 1] != '/' && text[i + 1] != '?' && text[i + 1] != '!')
                ++count;

        return count;
    }

    /** The number of elements in a tree, root included. */
    int countElements (const juce::ValueTree& root)
    {
        auto count = 0;
        std::vector<juce::ValueTree> pending { root };

        while (! pending.empty())
        {
            const auto tree = pending.back();
            pending.pop_back();
            ++count;

            for (const auto& child : tree)
                pending.push_back (child);
        }

        return count;
    }

    bool isSafeToParse (const void* data, int sizeInBytes) noexcept
    {
        const auto text = stateText (data, sizeInBytes);

        if (! isWellFormedUtf8 (text))
            return false;

        if (countElementOpenings (text) > maximumElementOpenings)
            return false;

        if (containsIgnoringCase (text, "<!DOCTYPE") || ! referencesAreWellFormed (text))
            return false;

        // The root element starts at the first '<' that opens neither a declaration, a processing
        // instruction nor a comment.
        for (size_t i = 0; i + 1 < text.size(); ++i)
            if (text[i] == '<' && text[i + 1] != '?' && text[i + 1] != '!')
                return text.find ("<?", i) == std::string_view::npos;

        return true;
    }

    /** An XML element may repeat an attribute; the tree made from it keeps every copy, reading a
        property finds the first, but writing the tree out keeps the last. Keeping only the first
        makes what is saved agree with what was read. */
    void keepFirstOfRepeatedProperties (juce::ValueTree& tree)
    {
        juce::NamedValueSet firstOfEach;

        for (auto i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto name = tree.getPropertyName (i);

            if (! firstOfEach.contains (name))
                firstOfEach.set (name, tree.getProperty (name));
        }

        if (firstOfEach.size() == tree.getNumProperties())
            return;

        tree.removeAllProperties (nullptr);

        for (const auto& property : firstOfEach)
            tree.setProperty (property.name, property.value, nullptr);
    }

    /** A number's text with the digits of its exponent capped at 99999999. The framework reads an
        exponent into an int without a bound, so one of ten digits or more overflows; a capped
        exponent gives the same infinity or zero. */
    juce::String withBoundedExponent (const juce::String& text)
    {
        auto digits = text.toStdString();
        const auto exponentMark = digits.find_first_of ("eE");

        if (exponentMark == std::string::npos)
            return text;

        auto first = exponentMark + 1;

        if (first < digits.size() && (digits[first] == '+' || digits[first] == '-'))
            ++first;

        const auto significant = std::min (digits.find_first_not_of ('0', first), digits.size());
        const auto end = std::min (digits.find_first_not_of ("0123456789", significant), digits.size());

        if (end - significant <= 8)
            return text;

        return juce::String (digits.replace (significant, end - significant, "99999999"));
    }

    /** The real value a parameter takes when a restored state gives it `restored`: limited to its
        range and snapped to its interval. A value that is not a number reads as 0 first; the text
        "nan" would otherwise parse as a NaN and reach the audio thread. */
    double legalValue (const juce::RangedAudioParameter& parameter, const juce::var& restored)
    {
        const auto number = restored.isString() ? withBoundedExponent (restored.toString()).getDoubleValue()
                                                : static_cast<double> (restored);
        auto value = static_cast<float> (number);

        if (std::isnan (value))
            value = 0.0f;

        return static_cast<double> (parameter.convertFrom0to1 (parameter.convertTo0to1 (value)));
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
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void VASHORNAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! isSafeToParse (data, sizeInBytes))
        return;

    auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    auto state = juce::ValueTree::fromXml (*xml);
    sanitiseRestoredState (state);

    if (countElementsOnceRestored (state) > maximumStateElements)
        return;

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

int VASHORNAudioProcessor::countElementsOnceRestored (const juce::ValueTree& state) const
{
    // The value-tree state adds a child for each parameter that has none.
    static const juce::Identifier idProperty ("id");
    auto missing = 0;

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (! state.getChildWithProperty (idProperty, ranged->paramID).isValid())
                ++missing;

    return countElements (state) + missing;
}

void VASHORNAudioProcessor::sanitiseRestoredState (juce::ValueTree& state) const
{
    static const juce::Identifier idProperty ("id"), valueProperty ("value");
    juce::StringArray seen;
    keepFirstOfRepeatedProperties (state);

    for (auto i = 0; i < state.getNumChildren();)
    {
        auto child = state.getChild (i);
        keepFirstOfRepeatedProperties (child);
        const auto id = child.getProperty (idProperty).toString();

        if (parameters.getParameter (id) == nullptr)
        {
            ++i; // not ours: kept, and saved again with the next state
            continue;
        }

        // When a block holds two children for one parameter, the first one counts. Later ones
        // are dropped, because some framework versions would connect the last one.
        if (seen.contains (id))
        {
            state.removeChild (i, nullptr);
            continue;
        }

        seen.add (id);

        if (child.hasProperty (valueProperty))
            child.setProperty (valueProperty,
                               legalValue (*parameters.getParameter (id), child[valueProperty]), nullptr);

        ++i;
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
    return new VASHORNAudioProcessor();
}
