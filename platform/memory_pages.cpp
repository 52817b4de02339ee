#include "platform/memory_pages.hpp"

#include <algorithm>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older kernels refuse it with EINVAL
#endif

namespace tessarin::platform {

void map_in_pages(void* data, std::size_t bytes) noexcept {
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    std::uintptr_t from = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t to = (begin + bytes) & ~(page - 1);
    // In steps: each holds the process's memory map for reading, which would
    // keep a thread that maps more (a growing heap) waiting for the whole range.
    constexpr std::uintptr_t kStep = std::uintptr_t{128} << 10;
    for (; from < to; from += kStep) {
        if (::madvise(reinterpret_cast<void*>(from), std::min(kStep, to - from), MADV_POPULATE_WRITE) != 0) return;
    }
}

}  // namespace tessarin::platform
