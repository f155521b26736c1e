#pragma once

#include "PlainVerdict.h"
#include "RenderEngine.h"

#include <vector>

/** The settings line: each setting by its name and value, "auto" for those the settings learn from
    each file, and what learning aims for. */
juce::String describeSettings (const std::vector<SettingValue>& settings, const RenderSettings& given);

/** The summary printed for one rendered file: the plain verdict (plainVerdict) first, then the
    setting a host is given and the files written; with `verbose`, the figures behind the verdict
    too (the frames, the percentiles, the search, its corrections and the trade-off). */
juce::String formatSummary (const RenderResult& result, bool verbose = false);
