// The cgroup CPU quota that --jobs takes by default, read from the files a system has under /proc
// and /sys, laid out here in a scratch folder for each kind of system: cgroup v2 with and without
// a container's namespace, v1 as older container hosts mount it, both at once, and none.

#include "CpuCount.h"
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

using namespace render_testing;

namespace
{
    // The mountinfo lines of the file systems around the cgroups, as a system lists them.
    const juce::String rootMount = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
    // The fourth field is the part of the cgroup tree that is mounted, the fifth is where, and the
    // file system type follows the lone dash. With / mounted at /sys/fs/cgroup, the process's
    // cgroup path is simply appended to the mount point.
    const juce::String version2Mount =
        "35 22 0:30 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:9 - cgroup2 cgroup2 rw\n";

    struct QuotaCase
    {
        const char* name;
        // Paths have no leading slash because they are resolved against the scratch folder, while
        // the mount points inside mountinfo stay absolute, as on a real system.
        std::vector<std::pair<const char*, juce::String>> files; // path under the root, contents
        // Empty means that no quota applies, which is not the same as a count of 0.
        std::optional<int> expectedCpus;
    };

    // The count is quota over period, rounded up: 250000 / 100000 is 2.5, so 3, and 50000 / 100000
    // gives 1. The smallest limit on the way up through the parents holds: 1.5 on batch beats 8 on
    // step, so 2. Where the mount's root is /docker/4f1c, the process's path is that root itself,
    // so its cpu.max lies right at the mount point. In mountinfo, \040 stands for a space. The v1
    // memory files are a decoy: counted by mistake, they would give 1 instead of 3.
    const QuotaCase quotaCases[] = {
        { "v2: the process's own cgroup, 2.5 CPUs, rounded up",
          { { "proc/self/cgroup", "0::/system.slice/render.service\n" },
            { "proc/self/mountinfo", rootMount + version2Mount },
            { "sys/fs/cgroup/system.slice/cpu.max", "max 100000\n" },
            { "sys/fs/cgroup/system.slice/render.service/cpu.max", "250000 100000\n" } },
          3 },
        { "v2: a parent's quota holds below it",
          { { "proc/self/cgroup", "0::/batch/job/step\n" },
            { "proc/self/mountinfo", rootMount + version2Mount },
            { "sys/fs/cgroup/batch/cpu.max", "150000 100000\n" },
            { "sys/fs/cgroup/batch/job/cpu.max", "max 100000\n" },
            { "sys/fs/cgroup/batch/job/step/cpu.max", "800000 100000\n" } },
          2 },
        { "v2: a container with its own cgroup namespace (docker --cpus 0.5)",
          { { "proc/self/cgroup", "0::/\n" },
            { "proc/self/mountinfo", rootMount + version2Mount },
            { "sys/fs/cgroup/cpu.max", "50000 100000\n" } },
          1 },
        { "v2: a container that sees the host's path, its cgroup mounted as the root",
          { { "proc/self/cgroup", "0::/docker/4f1c\n" },
            { "proc/self/mountinfo",
              rootMount + "35 22 0:30 /docker/4f1c /sys/fs/cgroup ro,relatime - cgroup2 cgroup rw\n" },
            { "sys/fs/cgroup/cpu.max", "400000 100000\n" } },
          4 },
        { "v2: no quota",
          { { "proc/self/cgroup", "0::/user.slice\n" },
            { "proc/self/mountinfo", rootMount + version2Mount },
            { "sys/fs/cgroup/user.slice/cpu.max", "max 100000\n" } },
          std::nullopt },
        { "v1: the cpu controller mounted with cpuacct, in a folder whose name has a space",
          { { "proc/self/cgroup", "5:memory:/k8s/pod\n4:cpu,cpuacct:/k8s/pod\n1:name=systemd:/k8s/pod\n" },
            { "proc/self/mountinfo",
              rootMount
                  + "40 22 0:34 / /sys/fs/cgroup/cpu\\040and\\040acct rw,relatime - cgroup cgroup "
                    "rw,cpu,cpuacct\n"
                  + "41 22 0:35 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n" },
            { "sys/fs/cgroup/cpu and acct/k8s/pod/cpu.cfs_quota_us", "300000\n" },
            { "sys/fs/cgroup/cpu and acct/k8s/pod/cpu.cfs_period_us", "100000\n" },
            { "sys/fs/cgroup/memory/k8s/pod/cpu.cfs_quota_us", "100000\n" }, // not the cpu controller's
            { "sys/fs/cgroup/memory/k8s/pod/cpu.cfs_period_us", "100000\n" } },
          3 },
        { "v1: no quota (-1)",
          { { "proc/self/cgroup", "2:cpu:/\n" },
            { "proc/self/mountinfo",
              rootMount + "40 22 0:34 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n" },
            { "sys/fs/cgroup/cpu/cpu.cfs_quota_us", "-1\n" },
            { "sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n" } },
          std::nullopt },
        { "v1 and v2 together: the smaller quota",
          { { "proc/self/cgroup", "3:cpu:/job\n0::/job\n" },
            { "proc/self/mountinfo", rootMount + "40 22 0:34 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"
                                         + "46 22 0:42 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n" },
            { "sys/fs/cgroup/cpu/job/cpu.cfs_quota_us", "600000\n" },
            { "sys/fs/cgroup/cpu/job/cpu.cfs_period_us", "100000\n" },
            { "sys/fs/cgroup/unified/job/cpu.max", "200000 100000\n" } },
          2 },
        { "no cgroup files at all (another system, or /proc not mounted)", {}, std::nullopt },
    };
} // namespace

TEST (CpuCount, ReadsTheCgroupQuotaOfTheProcess)
{
    for (const auto& testCase : quotaCases)
    {
        SCOPED_TRACE (testCase.name);
        // Each case gets its own folder, as a cpu.max left by another could change the answer; the
        // last case relies on finding no files at all.
        ScratchFolder root;

        for (const auto& [path, contents] : testCase.files)
        {
            const auto file = root / path;
            // Makes missing parents too, and succeeds where an earlier file of the case already
            // made the folder. A failed setup ends the whole test, since a missing file could pass
            // for a system without a quota.
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithText (contents));
        }

        // The optionals are compared as a whole, so a count where none is expected fails too. A
        // mismatch is recorded and the remaining cases still run.
        EXPECT_EQ (CpuCount::cgroupQuota (root.get()), testCase.expectedCpus);
    }
}
