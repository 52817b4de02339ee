#include "platform/memory_pages.hpp"

#include <algorithm>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older kernels refuse it with EINVAL
#endif

namespace tessarin::platform {

namespace {

// The whole pages of `bytes` at `data`.
struct Pages {
    std::uintptr_t from;
    std::uintptr_t to;
};

Pages whole_pages(void* data, std::size_t bytes) noexcept {
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    return {(begin + page - 1) & ~(page - 1), (begin + bytes) & ~(page - 1)};
}

}  // namespace

void map_in_pages(void* data, std::size_t bytes) noexcept {
    auto [from, to] = whole_pages(data, bytes);
    // In steps: each holds the process's memory map for reading, which would
    // keep a thread that maps more (a growing heap) waiting for the whole range.
    constexpr std::uintptr_t kStep = std::uintptr_t{128} << 10;
    for (; from < to; from += kStep) {
        if (::madvise(reinterpret_cast<void*>(from), std::min(kStep, to - from), MADV_POPULATE_WRITE) != 0) return;
    }
}

void prefer_large_pages(void* data, std::size_t bytes) noexcept {
    const auto [from, to] = whole_pages(data, bytes);
    if (from < to) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace tessarin::platform
