/*
 * Rounds memory ranges to 2 MiB boundaries and asks the kernel to back them with huge pages, as a
 * hint whose failure is ignored.
 */
#include "platform/LargePages.h"

#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>

namespace platform {

namespace {
constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
}

void adviseHugePages(void* data, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    // The start rounds up and the end down, so a range holding no whole huge page gives no call.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHugePage - 1);
    if (data && end > begin)
        (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data, (void)bytes;
#endif
}

char* allocateInHugePages(size_t bytes)
{
    // aligned_alloc wants a multiple of the alignment: 3 MiB becomes 4 MiB. Zero bytes yield null.
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    char* p = rounded ? static_cast<char*>(std::aligned_alloc(kHugePage, rounded)) : nullptr;
    adviseHugePages(p, rounded);
    return p;
}

} // namespace platform
