#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/**
    How many CPUs this process may keep busy, for a batch's jobs at once by default: the least of
    the machine's logical CPUs, the CPUs its affinity mask lets it run on (taskset, a batch
    system's CPU set; on Windows the process affinity mask), and, in a container or a cgroup with a
    CPU quota, that quota in whole CPUs (cgroup v2 `cpu.max`, v1 `cpu.cfs_quota_us` over
    `cpu.cfs_period_us`, of the process's own cgroup and those above it).
*/
namespace CpuCount
{
    /** The CPUs this process may use, at least 1. */
    int usable();

    /** The CPU quota of the process's cgroup in whole CPUs (rounded up), read from the files
        under `root`, "/" on a running system: proc/self/cgroup, proc/self/mountinfo, and the quota
        files of the cgroup file systems mounted where mountinfo says. Nothing when no quota
        applies or the files are not there. */
    std::optional<int> cgroupQuota (const juce::File& root);
} // namespace CpuCount
