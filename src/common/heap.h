// How the process's heaps grow, set once at start-up by each program.
#pragma once

namespace velmora {

// The threads that index a sheet each grow a heap of their own, a row's cells at a time, and
// every step is a call into the kernel under the lock of the process's memory map, which
// every page fault of every thread takes too: hundreds of steps, with the threads waiting on
// each other. Grown in large steps instead, of pages that are not touched (nor resident) until
// used, they take a few dozen.
void GrowHeapsInLargeSteps();

} // namespace velmora
