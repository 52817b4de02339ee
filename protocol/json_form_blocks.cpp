/*
 * Sorts 64 bytes of text into bit masks, one per class of byte, so that a caller can judge a whole
 * block with a few integer tests. The plain route joins four vector blocks and the wide route two
 * halves of 32 bytes; both must give equal marks for equal bytes. Each reads all 64 bytes without
 * a length, so the caller must have that many readable at `p`.
 */
#include "protocol/json_form_blocks.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/byte_blocks.hpp"

namespace tessarin::protocol::json_blocks {

namespace blocks = platform::byte_blocks;

BlockMarks block_marks(const char* p) noexcept {
    BlockMarks m;
    for (unsigned k = 0; k < 4; ++k) {
        const blocks::Block b = blocks::load(p + k * blocks::kSize);
        const unsigned at = k * blocks::kSize;
        const auto mark = [at](auto lanes) { return std::uint64_t{blocks::lane_bits(lanes)} << at; };
        m.quotes |= mark(b.bytes == '"');
        m.unusual |= mark((b.values < 0x20) | (b.bytes == '\\'));
        m.loose |= mark((b.bytes == ' ') | (b.bytes == '.') | (b.bytes == 'E') | (b.bytes == '+') | (b.bytes == '-'));
        // The subtraction wraps, so a byte below `0` becomes a large unsigned number and one
        // comparison covers both ends of the range.
        m.digits |= mark(static_cast<blocks::Bytes>(b.bytes - static_cast<unsigned char>('0')) < 10);
        m.small_e |= mark(b.bytes == 'e');
        m.commas |= mark(b.bytes == ',');
    }
    m.parity = m.quotes;
    // Each round doubles the reach of the running XOR. With quotes at bytes 2 and 5, bits 2, 3 and
    // 4 end up set: the opening quote counts as inside, the closing one does not.
    for (unsigned shift = 1; shift < 64; shift <<= 1) m.parity ^= m.parity << shift;
    return m;
}

#if defined(__x86_64__)
#define TESSARIN_WIDE __attribute__((target("avx2,pclmul"), always_inline)) inline

namespace {

TESSARIN_WIDE __m256i wide_is(__m256i v, char c) { return _mm256_cmpeq_epi8(v, _mm256_set1_epi8(c)); }

TESSARIN_WIDE std::uint64_t wide_mark(__m256i lanes, unsigned half) {
    // Without the unsigned 32-bit step, a set top lane would sign-extend and fill the upper half.
    return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(lanes))} << (32 * half);
}

}  // namespace

// 32 bytes a test, and the parity one carry-less product by all ones.
__attribute__((target("avx2,pclmul"))) BlockMarks wide_block_marks(const char* p) noexcept {
    BlockMarks m;
    for (unsigned k = 0; k < 2; ++k) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
        m.quotes |= wide_mark(wide_is(v, '"'), k);
        m.unusual |= wide_mark(_mm256_or_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), v), wide_is(v, '\\')), k);
        const __m256i loose =
            _mm256_or_si256(_mm256_or_si256(wide_is(v, ' '), wide_is(v, '.')),
                            _mm256_or_si256(_mm256_or_si256(wide_is(v, 'E'), wide_is(v, '+')), wide_is(v, '-')));
        m.loose |= wide_mark(loose, k);
        const __m256i from_zero = _mm256_sub_epi8(v, _mm256_set1_epi8('0'));
        m.digits |= wide_mark(_mm256_cmpeq_epi8(_mm256_min_epu8(from_zero, _mm256_set1_epi8(9)), from_zero), k);
        m.small_e |= wide_mark(wide_is(v, 'e'), k);
        m.commas |= wide_mark(wide_is(v, ','), k);
    }
    const __m128i all = _mm_set1_epi8(static_cast<char>(0xFF));
    m.parity = static_cast<std::uint64_t>(
        _mm_cvtsi128_si64(_mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(m.quotes)), all, 0)));
    return m;
}

#undef TESSARIN_WIDE
#endif

}  // namespace tessarin::protocol::json_blocks
