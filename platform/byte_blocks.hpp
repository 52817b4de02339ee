#pragma once

// Tests of sixteen bytes side by side, for the scans that pass over long
// texts looking for a few byte values: a run of blocks without any of them
// is passed whole. The compiler's vector types make each test a handful of
// vector instructions where the machine has them (SSE2 on every x86-64) and
// plain code where it has none. A test such as `(block.bytes == '"') |
// (block.values < 0x20)` gives a lane mask: all ones in each lane whose byte
// qualifies.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tessarin::platform::byte_blocks {

/// Sixteen bytes compared as unsigned values (0 to 255).
using Bytes = unsigned char __attribute__((vector_size(16)));
/// The same bytes compared as signed values: every byte from 0x80 on is below
/// 0, so `values < 0x20` finds the controls and all that is not ASCII at once.
using Values = signed char __attribute__((vector_size(16)));

inline constexpr std::size_t kSize = sizeof(Bytes);

/// Sixteen bytes of a text, in memory order.
struct Block {
    Bytes bytes;
    Values values;
};

/// The sixteen bytes at `p`, which need no alignment.
inline Block load(const char* p) noexcept {
    Bytes bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    return {bytes, reinterpret_cast<Values>(bytes)};
}

/// Some lane of the mask `lanes` is set.
template <typename Lanes>
inline bool any(Lanes lanes) noexcept {
    static_assert(sizeof lanes == 2 * sizeof(std::uint64_t));
    std::uint64_t halves[2];
    std::memcpy(halves, &lanes, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

/// One bit for each set lane of the mask `lanes`, the first byte's lowest.
template <typename Lanes>
inline unsigned lane_bits(Lanes lanes) noexcept {
    static_assert(sizeof lanes == kSize);
#if defined(__SSE2__)
    using Chars = char __attribute__((vector_size(16)));
    return static_cast<unsigned>(__builtin_ia32_pmovmskb128(reinterpret_cast<Chars>(lanes)));
#else
    unsigned char bytes[kSize];
    std::memcpy(bytes, &lanes, sizeof bytes);
    unsigned bits = 0;
    for (std::size_t i = 0; i < kSize; ++i) bits |= static_cast<unsigned>(bytes[i] & 1U) << i;
    return bits;
#endif
}

/// The first position from `at` on where `test` (a block to its lane mask)
/// finds a byte of `text`, or where less than a block is left; the caller
/// reads on from there a byte at a time. The first block is tried alone, as
/// most scans stop within a few bytes; then four are tested together while
/// there are four.
template <typename Test>
inline std::size_t pass(std::string_view text, std::size_t at, Test test) noexcept {
    const char* data = text.data();
    const std::size_t n = text.size();
    if (at + kSize > n) return at;
    if (const unsigned bits = lane_bits(test(load(data + at))))
        return at + static_cast<std::size_t>(__builtin_ctz(bits));
    at += kSize;
    while (at + 4 * kSize <= n && !any(test(load(data + at)) | test(load(data + at + kSize)) |
                                       test(load(data + at + 2 * kSize)) | test(load(data + at + 3 * kSize))))
        at += 4 * kSize;
    for (; at + kSize <= n; at += kSize) {
        if (const unsigned bits = lane_bits(test(load(data + at))))
            return at + static_cast<std::size_t>(__builtin_ctz(bits));
    }
    return at;
}

}  // namespace tessarin::platform::byte_blocks
