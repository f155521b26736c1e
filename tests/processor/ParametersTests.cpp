/*
 * Pins down the parameters a host sees from VASHORNAudioProcessor: order, attributes, ranges,
 * defaults, the texts of their values and how typed text turns back into values. One table of
 * expected values drives the first two tests, matched by position in one and by ID in the other;
 * the rest carry their own cases. Each test builds its own processor, so a value set in one
 * doesn't reach another.
 */
#include "TestHelpers.h"

#include <gtest/gtest.h>
#include <locale>
#include <set>

using namespace testing_helpers;

namespace
{
    // Rows are matched to the host's parameter list by index, so their order matters. The
    // default's normalised position also pins the range's curve: a linear frequency range would
    // put 12000 Hz at 11000 / 19000, about 0.579, but 0.8488 is expected.
    struct ParameterCase
    {
        const char* id;
        const char* name;
        // normalisedHalf is a plain value, the one expected at position 0.5: for threshold,
        // halfway from -80 to -10 is -45. NAN leaves that check out.
        float start, end, defaultValue, normalisedDefault, normalisedHalf;
        const char* defaultText;
    };

    // The seven parameters in host order, with their ranges and the texts of their defaults.
    const ParameterCase parameterTable[] = {
        { "threshold", "Threshold", -80.0f, -10.0f, -38.0f, 0.6f, -45.0f, "-38.0 dB" },
        { "frequency", "Frequency", 1000.0f, 20000.0f, 12000.0f, 0.8488f, NAN, "12000 Hz" },
        { "attack", "Attack", 0.1f, 100.0f, 1.0f, 0.2434f, NAN, "1.0 ms" },
        { "release", "Release", 1.0f, 1000.0f, 50.0f, 0.4048f, NAN, "50 ms" },
        { "ratio", "Ratio", 1.0f, 50.0f, 8.0f, 0.1429f, 25.5f, "8.0:1" },
        { "bypass", "Bypass", 0.0f, 1.0f, 0.0f, 0.0f, NAN, "Off" },
        { "filterMode", "Filter Mode", 0.0f, 1.0f, 0.0f, 0.0f, NAN, "Bandpass" },
    };

    // A locale's number format under which a stream writes 25.5 as 25,5 and, grouping digits in
    // threes, 12000 as 12.000.
    class CommaDecimalPoint : public std::numpunct<char>
    {
    protected:
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
} // namespace

TEST (Parameters, AreSevenInTableOrderWithUniqueIdsAndPlainAttributes)
{
    VASHORNAudioProcessor processor;
    const auto& params = processor.getParameters();
    // Ends the test on a wrong count, since the loop below indexes parameterTable by positions in
    // this list.
    ASSERT_EQ (params.size(), 7);

    std::set<juce::String> ids;

    for (auto i = 0; i < params.size(); ++i)
    {
        SCOPED_TRACE (parameterTable[i].id);
        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), parameterTable[i].id);
        EXPECT_EQ (withId->getParameterID(), parameterIds[static_cast<size_t> (i)])
            << "the tests' shared list of IDs";
        EXPECT_EQ (withId->getVersionHint(), 0);
        EXPECT_EQ (withId->getName (100), parameterTable[i].name);
        EXPECT_EQ (withId->getLabel(), "");
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_FALSE (withId->isMetaParameter());
        EXPECT_FALSE (withId->isOrientationInverted());
        EXPECT_EQ (withId->getCategory(), juce::AudioProcessorParameter::genericParameter);
        ids.insert (withId->getParameterID());
    }

    EXPECT_EQ (ids.size(), 7u);
    // To the host, bypass is an ordinary parameter, not the plug-in's designated bypass control.
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
}

TEST (Parameters, StartAtTheirDefaultsAndSpanTheirRanges)
{
    VASHORNAudioProcessor processor;

    for (const auto& c : parameterTable)
    {
        SCOPED_TRACE (c.id);
        auto* parameter = processor.parameters.getParameter (c.id);
        ASSERT_NE (parameter, nullptr);

        EXPECT_FLOAT_EQ (parameterValue (processor, c.id), c.defaultValue);
        // The table rounds to four decimals, so the tolerance is half a unit of the last: ratio's
        // 7 / 49 is 0.142857 against 0.1429.
        EXPECT_NEAR (parameter->getValue(), c.normalisedDefault, 5.0e-5f);
        EXPECT_NEAR (parameter->getDefaultValue(), c.normalisedDefault, 5.0e-5f);
        EXPECT_EQ (parameter->getCurrentValueAsText(), c.defaultText);

        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (0.0f), c.start);
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (1.0f), c.end);

        if (! std::isnan (c.normalisedHalf))
        {
            EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (0.5f), c.normalisedHalf);
        }
    }
}

TEST (Parameters, ValueTextsUseFixedDecimalsAndSuffixes)
{
    VASHORNAudioProcessor processor;

    struct TextCase
    {
        const char* id;
        float value;
        const char* text;
    };

    const TextCase cases[] = {
        { "threshold", -45.0f, "-45.0 dB" },
        { "threshold", -10.0f, "-10.0 dB" },
        { "threshold", -80.0f, "-80.0 dB" },
        { "frequency", 20000.0f, "20000 Hz" },
        { "frequency", 1000.0f, "1000 Hz" },
        { "frequency", 7540.0f, "7540 Hz" },
        { "attack", 0.1f, "0.1 ms" },
        { "attack", 100.0f, "100.0 ms" },
        { "release", 1000.0f, "1000 ms" },
        { "release", 1.0f, "1 ms" },
        { "ratio", 25.5f, "25.5:1" },
        { "ratio", 1.0f, "1.0:1" },
        { "bypass", 1.0f, "On" },
        { "filterMode", 1.0f, "Highpass" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.value));
        auto* parameter = processor.parameters.getParameter (c.id);
        // getText takes a normalised value, so each case also goes through the range and back:
        // 7540 Hz must survive the curve.
        EXPECT_EQ (parameter->getText (parameter->convertTo0to1 (c.value), 1024), c.text);
    }
}

// The lengths passed, 4 and 2, are shorter than the eight characters of each text, which must
// still come back whole.
TEST (Parameters, TextIgnoresTheHostsMaximumLength)
{
    VASHORNAudioProcessor processor;
    auto* frequency = processor.parameters.getParameter ("frequency");
    EXPECT_EQ (frequency->getText (frequency->convertTo0to1 (12000.0f), 4), "12000 Hz");

    auto* threshold = processor.parameters.getParameter ("threshold");
    EXPECT_EQ (threshold->getText (threshold->convertTo0to1 (-38.0f), 2), "-38.0 dB");
}

TEST (Parameters, TextIgnoresTheUsersLocale)
{
    // The new locale owns the facet and deletes it. It is made global before the processor is
    // built, so construction and formatting both run under it.
    const auto previous = std::locale::global (std::locale (std::locale::classic(), new CommaDecimalPoint));

    VASHORNAudioProcessor processor;
    auto* ratio = processor.parameters.getParameter ("ratio");
    auto* frequency = processor.parameters.getParameter ("frequency");
    const auto ratioText = ratio->getText (ratio->convertTo0to1 (25.5f), 0);
    const auto frequencyText = frequency->getText (frequency->convertTo0to1 (12000.0f), 0);

    // Restored before the checks, so that failure messages and later tests don't run under the
    // comma locale.
    std::locale::global (previous);

    EXPECT_EQ (ratioText, "25.5:1");
    EXPECT_EQ (frequencyText, "12000 Hz");
}

TEST (Parameters, TypedTextReadsTheLeadingNumberThenLimitsIt)
{
    VASHORNAudioProcessor processor;

    struct TypedCase
    {
        const char* id;
        const char* typed;
        float expected;
    };

    // The unit is not read: "3 kHz" gives 3, which is raised to the range's start, 1000. 12344
    // snaps to 12340, and 100 is cut to ratio's end, 50. Each expected value differs from its
    // parameter's default, so text without effect would fail.
    const TypedCase cases[] = {
        { "threshold", "-30 dB", -30.0f },  { "frequency", "3 kHz", 1000.0f },
        { "frequency", "12344", 12340.0f }, { "ratio", "100", 50.0f },
        { "bypass", "On", 1.0f },           { "filterMode", "Highpass", 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        auto* parameter = processor.parameters.getParameter (c.id);
        parameter->setValueNotifyingHost (parameter->getValueForText (c.typed));
        EXPECT_FLOAT_EQ (parameterValue (processor, c.id), c.expected);
    }
}
