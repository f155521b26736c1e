#pragma once

#include "RenderJob.h"
#include "RenderPlot.h"

/** What a rendered file's plot says of it, in the plot's own words: the file's name, the settings
    used, the crossover, what was learned (the target and the budget, whether it was reached, the
    trade-off table when it was not, the ride kept), and the ridden threshold to draw. */
RenderPlot::Labels plotLabelsFor (const RenderResult& result);

/** Which ride was kept, its number of changes and the threshold's range ("the threshold rides the
    voice's level syllable by syllable: 5470 changes, -57.3 dB to -33.3 dB"), as the summary and
    the plot say it; empty without a ride. */
juce::String rideDescription (const RenderResult& result);
