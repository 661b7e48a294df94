#pragma once

namespace skyvane {

// Settles how the C library's allocator keeps memory the app has freed; called first in main.
//
// The app runs for days and its large buffers are brief: window icons converted for the display
// server, pictures decoded, whole files read. By default every large buffer freed raises the size
// below which later ones come from the heap, whose high-water mark then stays resident. A fixed
// threshold gives each buffer from 128 KiB up its own mapping, returned when freed. Two arenas
// serve the few threads that allocate now and then, instead of one per thread each keeping its
// freed memory. Elsewhere than glibc this does nothing.
void tuneProcessHeap();

// The threshold tuneProcessHeap() sets, in bytes.
inline constexpr int kHeapMappedFrom = 128 * 1024;

} // namespace skyvane
