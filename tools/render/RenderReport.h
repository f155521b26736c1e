#pragma once

#include "RenderEngine.h"

#include <vector>

/** The settings line: each setting by its name and value, "auto" for those the settings learn from
    each file, and what learning aims for. */
juce::String describeSettings (const std::vector<SettingValue>& settings, const RenderSettings& given);

/** The summary lines printed for one rendered file. */
juce::String formatSummary (const RenderResult& result);
