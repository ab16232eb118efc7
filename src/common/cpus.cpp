#include "common/cpus.h"

#include <sched.h>

#include <cerrno>

#include <thread>

namespace velmora {

unsigned UsableCpuCount()
{
    // A set large enough for any machine: the kernel refuses one smaller than its own.
    for (int cpus = 1024; cpus <= (1 << 16); cpus *= 4) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (!set)
            break;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set);
        const bool read = ::sched_getaffinity(0, size, set) == 0;
        const int count = read ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (read)
            return count > 0 ? unsigned(count) : 1u;
        if (errno != EINVAL)
            break;
    }
    const unsigned all = std::thread::hardware_concurrency();
    return all > 0 ? all : 1u;
}

} // namespace velmora
