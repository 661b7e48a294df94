#include "SkyvaneApp/Shell/ProcessHeap.h"

#include <cstdlib> // defines __GLIBC__ where glibc is the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace skyvane {

void tuneProcessHeap() {
#if defined(__GLIBC__)
    // Setting either threshold turns off their growth; trimming follows at the same size.
    mallopt(M_MMAP_THRESHOLD, kHeapMappedFrom);
    mallopt(M_TRIM_THRESHOLD, kHeapMappedFrom);
    mallopt(M_ARENA_MAX, 2);
#endif
}

} // namespace skyvane
