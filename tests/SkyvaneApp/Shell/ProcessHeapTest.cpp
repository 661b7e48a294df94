#include "SkyvaneApp/Shell/ProcessHeap.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SKYVANE_SANITIZED_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SKYVANE_SANITIZED_HEAP 1
#endif

namespace skyvane {
namespace {

// Left to itself, glibc serves a large buffer from the heap once a larger one was freed, and the heap
// keeps its pages; tuned, each is a mapping of its own, returned when freed.
TEST(ProcessHeap, EveryLargeBufferIsItsOwnMappingAfterLargerOnesWereFreed) {
#if !defined(__GLIBC__) || defined(SKYVANE_SANITIZED_HEAP)
    GTEST_SKIP() << "the C library's own allocator is not the one in use";
#else
    tuneProcessHeap();
    // Larger than all the free space the earlier tests left, as a freshly started app has none.
    const std::size_t free = mallinfo2().fordblks;
    for (const std::size_t mib : {16, 8, 4}) {
        SCOPED_TRACE(mib);
        const std::size_t bytes = free + (mib << 20);
        const struct mallinfo2 before = mallinfo2();
        void* block = std::malloc(bytes);
        ASSERT_NE(block, nullptr);
        std::memset(block, 1, bytes);
        const struct mallinfo2 held = mallinfo2();
        EXPECT_EQ(held.hblks, before.hblks + 1);
        EXPECT_GE(held.hblkhd, before.hblkhd + bytes);
        std::free(block);
        EXPECT_EQ(mallinfo2().hblks, before.hblks);
    }
#endif
}

} // namespace
} // namespace skyvane
