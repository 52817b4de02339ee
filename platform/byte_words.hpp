#pragma once

// Tests of eight bytes at a time, for the scans that pass over long texts
// looking for a few byte values (terminators, quotes, controls): a word
// without any of them is passed whole. Each test is exact: non-zero if and
// only if some byte of the word qualifies.

#include <cstdint>
#include <cstring>

namespace tessarin::platform::byte_words {

inline constexpr std::uint64_t kOnes = 0x0101010101010101u;
inline constexpr std::uint64_t kHigh = 0x8080808080808080u;

/// The eight bytes at `p`, in memory order whatever the machine's.
inline std::uint64_t load(const char* p) noexcept {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

/// Some byte of `word` is `c`.
constexpr std::uint64_t has_byte(std::uint64_t word, unsigned char c) noexcept {
    const std::uint64_t v = word ^ (kOnes * c);
    return (v - kOnes) & ~v & kHigh;
}

/// Some byte of `word` is below `n` (at most 128).
constexpr std::uint64_t has_below(std::uint64_t word, unsigned char n) noexcept {
    return (word - kOnes * n) & ~word & kHigh;
}

/// Some byte of `word` is above `n` (at most 127).
constexpr std::uint64_t has_above(std::uint64_t word, unsigned char n) noexcept {
    return ((word + kOnes * (127u - n)) | word) & kHigh;
}

}  // namespace tessarin::platform::byte_words
