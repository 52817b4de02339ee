#pragma once

// Backing memory with pages ahead of its first write.

#include <cstddef>

namespace tessarin::platform {

/// Has the system back the writable memory at `data` (`bytes` long) with
/// pages now, as its first writes would, without changing what it holds: a
/// thread that writes there later takes no page fault. Only pages wholly
/// inside the range count; where the system cannot do this, nothing happens.
/// Safe while other threads read and write that memory.
void map_in_pages(void* data, std::size_t bytes) noexcept;

/// Asks the system to back the memory at `data` with large pages where it
/// can: a long buffer then takes far fewer faults to fill, misses to read and
/// work to give back. Where it cannot, nothing happens.
void prefer_large_pages(void* data, std::size_t bytes) noexcept;

}  // namespace tessarin::platform
