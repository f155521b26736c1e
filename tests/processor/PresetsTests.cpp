#include "Presets.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

// Setting a preset's value must land exactly on it: inside the range and on the interval, so the
// parameter neither clamps nor snaps it to something else.
TEST (Presets, HoldValuesThatTheParametersTakeUnchanged)
{
    VASHORNAudioProcessor processor;

    for (const auto& preset : presets)
    {
        SCOPED_TRACE (std::string (preset.name));
        setParameter (processor, ParameterIDs::frequency, preset.frequencyHz);
        setParameter (processor, ParameterIDs::threshold, preset.thresholdDb);
        EXPECT_FLOAT_EQ (parameterValue (processor, ParameterIDs::frequency), preset.frequencyHz);
        EXPECT_FLOAT_EQ (parameterValue (processor, ParameterIDs::threshold), preset.thresholdDb);
    }
}

TEST (Presets, AreFoundByTheirExactNamesOnly)
{
    EXPECT_EQ (findPreset ("LM"), 0);
    EXPECT_EQ (findPreset ("L"), 1);
    EXPECT_EQ (findPreset ("H"), 2);
    EXPECT_EQ (findPreset ("HM"), 3);
    EXPECT_EQ (findPreset ("lm"), -1);
    EXPECT_EQ (findPreset (""), -1);
    EXPECT_EQ (findPreset ("M"), -1);
}
