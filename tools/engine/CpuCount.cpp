#include "CpuCount.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <vector>

#if JUCE_WINDOWS
#include <windows.h>
#elif JUCE_LINUX || JUCE_BSD
#include <sched.h>
#endif

namespace
{
    /** A cgroup file system as mountinfo lists it: where it is mounted, and which part of the
        cgroup tree appears there. */
    struct CgroupMount
    {
        juce::String root, mountPoint;
        bool isVersion2 = false;
    };

    /** A path as mountinfo writes it, with space, tab, newline and backslash as three octal
        digits after a backslash (a backslash and 040 for a space). */
    juce::String unescapeMountPath (const juce::String& text)
    {
        juce::String path;

        for (auto i = 0; i < text.length(); ++i)
        {
            const auto digits = text.substring (i + 1, i + 4);

            if (text[i] == '\\' && digits.length() == 3 && digits.containsOnly ("01234567"))
            {
                path += juce::String::charToString (static_cast<juce::juce_wchar> (
                    ((digits[0] - '0') << 6) | ((digits[1] - '0') << 3) | (digits[2] - '0')));
                i += 3;
            }
            else
            {
                path += juce::String::charToString (text[i]);
            }
        }

        return path;
    }

    /** The cgroup mounts that hold the CPU controller: every cgroup2 mount, and the cgroup (v1)
        mounts whose options name "cpu". */
    std::vector<CgroupMount> cpuCgroupMounts (const juce::String& mountInfo)
    {
        std::vector<CgroupMount> mounts;

        for (const auto& line : juce::StringArray::fromLines (mountInfo))
        {
            // "36 27 0:32 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu": the fields before
            // the " - " separator, then the file system type, its source and its options.
            const auto before =
                juce::StringArray::fromTokens (line.upToFirstOccurrenceOf (" - ", false, false), " ", {});
            const auto after =
                juce::StringArray::fromTokens (line.fromFirstOccurrenceOf (" - ", false, false), " ", {});

            if (before.size() < 5 || after.size() < 3)
                continue;

            const auto type = after[0];
            const auto options = juce::StringArray::fromTokens (after[2], ",", {});

            if (type == "cgroup2" || (type == "cgroup" && options.contains ("cpu")))
                mounts.push_back (
                    { unescapeMountPath (before[3]), unescapeMountPath (before[4]), type == "cgroup2" });
        }

        return mounts;
    }

    /** The process's cgroup path in a hierarchy: v2's line "0::/path", or the v1 line whose
        controllers include "cpu". */
    std::optional<juce::String> cgroupPath (const juce::String& cgroups, bool version2)
    {
        for (const auto& line : juce::StringArray::fromLines (cgroups))
        {
            const auto controllers =
                line.fromFirstOccurrenceOf (":", false, false).upToFirstOccurrenceOf (":", false, false);
            const auto path =
                line.fromFirstOccurrenceOf (":", false, false).fromFirstOccurrenceOf (":", false, false);

            if (path.isEmpty())
                continue;

            if (version2 ? (line.startsWith ("0:") && controllers.isEmpty())
                         : juce::StringArray::fromTokens (controllers, ",", {}).contains ("cpu"))
                return path;
        }

        return {};
    }

    /** Whole CPUs for a quota of `quota` microseconds of CPU time per `period`; nothing for none. */
    std::optional<int> wholeCpus (double quota, double period)
    {
        if (! (quota > 0.0) || ! (period > 0.0))
            return {};

        return std::max (1, static_cast<int> (std::ceil (quota / period)));
    }

    /** One cgroup folder's quota: v2 "cpu.max" ("max 100000" or "QUOTA PERIOD"), v1
        "cpu.cfs_quota_us" (-1 for none) over "cpu.cfs_period_us". */
    std::optional<int> quotaIn (const juce::File& folder, bool version2)
    {
        if (version2)
        {
            const auto fields = juce::StringArray::fromTokens (
                folder.getChildFile ("cpu.max").loadFileAsString().trim(), " ", {});

            if (fields.size() != 2 || fields[0] == "max")
                return {};

            return wholeCpus (fields[0].getDoubleValue(), fields[1].getDoubleValue());
        }

        const auto quota = folder.getChildFile ("cpu.cfs_quota_us").loadFileAsString().trim();
        const auto period = folder.getChildFile ("cpu.cfs_period_us").loadFileAsString().trim();

        if (quota.isEmpty() || period.isEmpty())
            return {};

        return wholeCpus (quota.getDoubleValue(), period.getDoubleValue());
    }

    std::optional<int> smaller (std::optional<int> a, std::optional<int> b)
    {
        if (! a.has_value())
            return b;

        if (! b.has_value())
            return a;

        return std::min (*a, *b);
    }

    /** The least quota on the way from the process's cgroup up to the top of the mount: a
        cgroup's quota holds for every cgroup below it too. */
    std::optional<int> quotaAlong (const juce::File& root, const CgroupMount& mount, const juce::String& path)
    {
        const auto mountRoot = mount.root.trimCharactersAtEnd ("/");
        const auto top = root.getChildFile (mount.mountPoint.trimCharactersAtStart ("/"));

        // Inside a container the mount's root is the container's own cgroup; a path outside it
        // (a namespace that shows it from elsewhere) leaves the mount's top, the container's cgroup.
        auto relative = juce::String();

        if (mountRoot.isEmpty() || path == mountRoot || path.startsWith (mountRoot + "/"))
            relative = path.substring (mountRoot.length()).trimCharactersAtStart ("/");

        auto folder = relative.isEmpty() ? top : top.getChildFile (relative);
        std::optional<int> least;

        for (;;)
        {
            least = smaller (least, quotaIn (folder, mount.isVersion2));

            if (folder == top || ! folder.isAChildOf (top))
                break;

            folder = folder.getParentDirectory();
        }

        return least;
    }

    /** The CPUs in the process's affinity mask; nothing where the system has none to ask. */
    std::optional<int> affinityCpus()
    {
#if JUCE_WINDOWS
        DWORD_PTR processMask = 0, systemMask = 0;

        if (! ::GetProcessAffinityMask (::GetCurrentProcess(), &processMask, &systemMask))
            return {};

        auto count = 0;

        for (; processMask != 0; processMask &= processMask - 1)
            ++count;

        return count > 0 ? std::optional<int> (count) : std::nullopt;
#elif JUCE_LINUX
        // A set large enough for the machine: the kernel refuses one smaller than its own.
        for (auto size = 1024; size <= 1 << 16; size *= 2)
        {
            auto* set = CPU_ALLOC (static_cast<size_t> (size));
            const auto bytes = CPU_ALLOC_SIZE (static_cast<size_t> (size));
            CPU_ZERO_S (bytes, set);
            const auto ok = ::sched_getaffinity (0, bytes, set) == 0;
            const auto count = ok ? CPU_COUNT_S (bytes, set) : 0;
            CPU_FREE (set);

            if (ok)
                return count > 0 ? std::optional<int> (count) : std::nullopt;

            if (errno != EINVAL)
                return {};
        }

        return {};
#else
        return {};
#endif
    }
} // namespace

namespace CpuCount
{
    std::optional<int> cgroupQuota (const juce::File& root)
    {
        const auto cgroups = root.getChildFile ("proc/self/cgroup").loadFileAsString();
        const auto mountInfo = root.getChildFile ("proc/self/mountinfo").loadFileAsString();
        std::optional<int> least;

        for (const auto& mount : cpuCgroupMounts (mountInfo))
            if (const auto path = cgroupPath (cgroups, mount.isVersion2))
                least = smaller (least, quotaAlong (root, mount, *path));

        return least;
    }

    int usable()
    {
        auto count = std::max (1, juce::SystemStats::getNumCpus());
        count = smaller (count, affinityCpus()).value_or (count);
#if JUCE_LINUX
        count = smaller (count, cgroupQuota (juce::File ("/"))).value_or (count);
#endif
        return std::max (1, count);
    }
} // namespace CpuCount
