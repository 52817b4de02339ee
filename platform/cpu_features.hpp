#pragma once

namespace tessarin::platform {

/// Whether the processor has the 32-byte vector instructions (AVX2) and the
/// carry-less product (PCLMUL), which every processor with AVX2 has: what
/// the wide scans of long texts take. False on any other architecture.
bool has_wide_vectors() noexcept;

}  // namespace tessarin::platform
