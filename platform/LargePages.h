#pragma once
// Large buffers about to be filled, in large pages where the system gives them: written
// for the first time, such a buffer otherwise takes a page fault for every 4 KiB, which
// costs more than the filling on some machines.

#include <cstddef>

namespace platform {

// Asks for large pages for the whole large pages inside [data, data + bytes).
void adviseHugePages(void* data, size_t bytes);

// `bytes` rounded up to whole large pages, aligned to a large page and advised as above;
// null when there is no memory.  Freed with std::free.
char* allocateInHugePages(size_t bytes);

} // namespace platform
