#pragma once

#include <juce_core/juce_core.h>

#include <ctime>

/** CPU time of the calling thread, in nanoseconds. Other engineers build on the same cores, so
    wall-clock time would mostly measure the scheduler; this counts only what the benchmark's own
    thread ran. (Windows has no such clock in this form: wall-clock time there.) */
inline double threadCpuNanoseconds()
{
#if JUCE_WINDOWS
    return juce::Time::getMillisecondCounterHiRes() * 1.0e6;
#else
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) * 1.0e9 + static_cast<double> (now.tv_nsec);
#endif
}

/** The same in microseconds. */
inline double threadCpuMicroseconds()
{
    return threadCpuNanoseconds() * 1.0e-3;
}
