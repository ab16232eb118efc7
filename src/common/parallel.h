// Work split by index over the processors the process may use.
#pragma once

#include "common/cpus.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace velmora {

// Runs work(k) for k below count, on up to the processors the process may use (8 at most), the
// calling thread among them. False when a work item failed or threw, or a thread did not start
// (the threads that did start finish the work).
template <typename Work> bool InParallel(std::size_t count, bool parallel, Work&& work)
{
    const std::size_t threads = parallel ? std::min<std::size_t>({UsableCpuCount(), 8, count}) : 1;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> ok{true};
    auto run = [&]() noexcept {
        try {
            for (std::size_t k = next++; k < count; k = next++) {
                if (!work(k))
                    ok = false;
            }
        } catch (...) {
            ok = false;
        }
    };
    std::vector<std::thread> workers;
    try {
        for (std::size_t t = 1; t < threads; ++t)
            workers.emplace_back(run);
    } catch (...) {
        ok = false;
    }
    run();
    for (std::thread& worker : workers)
        worker.join();
    return ok;
}

} // namespace velmora
