#pragma once

#include "RenderJob.h"

#include <vector>

/** A batch as JSON: the program that ran it (`tool`), the jobs it ran at once, the settings (those
    learned from each file as "auto", with the target and the budget) and one entry per input, in
    the inputs' order: what each file was written as and the figures of what was done to it, what
    was learned, the files written; a failed one with its error. */
juce::String formatJsonReport (const juce::String& tool, int jobs, const RenderSettings& settings,
                               const std::vector<RenderResult>& files);
