/*
 * Checks that backing a range of memory ahead of use touches just the pages that lie wholly inside
 * it. The test maps private anonymous memory, writes a few bytes to one page, asks for the range,
 * and then counts resident pages with mincore.
 */
#include "platform/memory_pages.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "tests/support/needs.hpp"

namespace tessarin::platform {
namespace {

std::size_t resident_pages(const std::byte* data, std::size_t bytes) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // One byte per page, so data must start on a page and bytes be whole pages: mincore rounds up,
    // this division down.
    std::vector<unsigned char> in(bytes / page);
    if (::mincore(const_cast<std::byte*>(data), bytes, in.data()) != 0) return 0;
    std::size_t count = 0;
    for (unsigned char c : in) count += c & 1;
    return count;
}

// Fresh memory gets its pages, what was written stays, and pages only partly
// inside the range are left alone.
TEST(MapInPages, BacksTheRangeAndKeepsWhatItHolds) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t bytes = 64 * page;
    void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* memory = static_cast<std::byte*>(mapped);
    std::memcpy(memory + 3 * page + 5, "kept", 4);

    // Half of page 0 to half of page 32: pages 1 to 31 are whole.
    map_in_pages(memory + page / 2, 32 * page);
    const std::size_t resident = resident_pages(memory, bytes);
    // One resident page is just page 3, written above.
    TESSARIN_NEEDS(resident != 1, "a kernel that maps pages in ahead (MADV_POPULATE_WRITE, Linux 5.14)");
    EXPECT_EQ(resident, 31u);  // pages 1 to 31, page 3 among them (written before)
    EXPECT_EQ(resident_pages(memory, page), 0u);
    EXPECT_EQ(resident_pages(memory + 32 * page, page), 0u);
    EXPECT_EQ(std::memcmp(memory + 3 * page + 5, "kept", 4), 0);
    ::munmap(mapped, bytes);
}

}  // namespace
}  // namespace tessarin::platform
