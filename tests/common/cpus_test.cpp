/*
 * Narrows the calling thread's affinity mask to one CPU, then to two where it has them, and checks
 * that UsableCpuCount follows each change and returns to the full count with the original mask.
 */
#include "common/cpus.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <vector>

namespace velmora {
namespace {

// The calling thread's affinity narrowed to some of the CPUs it had, and restored after.
TEST(UsableCpuCount, FollowsTheAffinityNotTheMachine)
{
    cpu_set_t original;
    ASSERT_EQ(::sched_getaffinity(0, sizeof original, &original), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &original))
            allowed.push_back(cpu);
    EXPECT_EQ(UsableCpuCount(), allowed.size());

    for (std::size_t wanted : {std::size_t(1), std::size_t(2)}) {
        if (wanted > allowed.size())
            continue;
        cpu_set_t narrowed;
        CPU_ZERO(&narrowed);
        // CPUs come from the end of the ascending list: with 0 to 7 allowed, the second pass sets
        // 7 and 6.
        for (std::size_t i = 0; i < wanted; ++i)
            CPU_SET(allowed[allowed.size() - 1 - i], &narrowed);
        ASSERT_EQ(::sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
        EXPECT_EQ(UsableCpuCount(), wanted);
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof original, &original), 0);
    EXPECT_EQ(UsableCpuCount(), allowed.size());
}

} // namespace
} // namespace velmora
