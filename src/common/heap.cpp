/*
 * Raises malloc's top padding to 8 MiB (8 << 20 bytes) process-wide.
 */
#include "common/heap.h"

#include <malloc.h>

namespace velmora {

void GrowHeapsInLargeSteps()
{
    constexpr int kStep = 8 << 20;
    mallopt(M_TOP_PAD, kStep);
}

} // namespace velmora
