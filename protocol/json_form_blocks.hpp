#pragma once

// The bytes of a JSON text 64 at a time, for the check of a long text's
// written form: which of them are quotes, digits, or what that form may
// lack, so that most blocks of a long text are passed whole.

#include <cstdint>

namespace tessarin::protocol::json_blocks {

/// What a block of 64 bytes holds, one bit a byte, the first byte's lowest.
struct BlockMarks {
    std::uint64_t quotes = 0;
    std::uint64_t parity = 0;   ///< of the quotes up to each byte
    std::uint64_t unusual = 0;  ///< a backslash, a control, a byte past ASCII
    std::uint64_t loose = 0;    ///< a space, `.`, `E`, `+` or `-`
    std::uint64_t digits = 0;
    std::uint64_t small_e = 0;  ///< `e`
    std::uint64_t commas = 0;

    bool operator==(const BlockMarks&) const = default;
};

/// The marks of the 64 bytes at `p`, with the vector tests every x86-64 has.
BlockMarks block_marks(const char* p) noexcept;

#if defined(__x86_64__)
/// The same with the 32-byte tests, where `platform::has_wide_vectors()`.
BlockMarks wide_block_marks(const char* p) noexcept;
#endif

}  // namespace tessarin::protocol::json_blocks
