// How many processors this process may run on: its CPU affinity, which taskset, cgroups'
// cpusets and container runtimes narrow, where std::thread::hardware_concurrency() counts the
// machine's.
#pragma once

namespace velmora {

// At least 1.
unsigned UsableCpuCount();

} // namespace velmora
