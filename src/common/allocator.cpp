#include "common/allocator.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void setUpAllocator() {
#if defined(__GLIBC__)
    // A fixed threshold also keeps the heap's top trimmed at glibc's default, instead of one that grows
    // along with the threshold.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}
