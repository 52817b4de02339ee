#include "platform/secret_mask.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/cpu_features.hpp"
#include "platform/terminal_safe.hpp"
#include "platform/utf8_text.hpp"

namespace tessarin::platform {

std::string secret_mask(std::string_view secret) {
    std::string mask(secret.size() >= SECRET_MASK_SHOWN ? secret.substr(0, SECRET_MASK_SHOWN) : std::string_view());
    mask += "\u2026";
    return mask;
}

namespace {

/// The most bytes of what does not show between two characters of an
/// occurrence: it bounds what a stream holds back and the work per place.
constexpr std::size_t kMaxGap = 4096;

/// The fewest characters of the secret, from anywhere in it, that are an
/// occurrence: fewer are too likely to stand in a text by chance.
constexpr std::size_t kLeastRun = 12;

/// From this many bytes on, a text masked on its own is searched with a
/// whole table of followers: setting it up costs what the search saves on
/// about as many. A `SecretMask` has it for every text.
constexpr std::size_t kLongText = 512;

/// The most digits of a character reference ("&#0095;") that are read.
constexpr std::size_t kMaxRefDigits = 16;

/// Characters that take no room on a terminal (Unicode's default-ignorable
/// code points).
bool is_invisible(char32_t c) {
    return c == 0x00AD || c == 0x034F || c == 0x061C || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 ||
           (c >= 0x180B && c <= 0x180F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || c == 0xFFA0 ||
           (c >= 0xFFF0 && c <= 0xFFF8) || (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A) ||
           (c >= 0xE0000 && c <= 0xE0FFF);
}

enum class Skip { none, unit, more };

bool is_punctuation(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b > 0x20 && b < 0x7F && !(b >= '0' && b <= '9') && !(b >= 'a' && b <= 'z') && !(b >= 'A' && b <= 'Z');
}

bool in(unsigned char b, unsigned char low, unsigned char high) { return b >= low && b <= high; }

/// A character that shows and is nothing but itself: no blank, no control,
/// no escape of another (a backslash, a percent-escape or a character
/// reference), nothing outside ASCII.
constexpr bool is_plain(unsigned char b) { return b > 0x20 && b < 0x7F && b != '\\' && b != '%' && b != '&'; }

/// The body of a control string (OSC, DCS, SOS, PM, APC) from `at`, up to and
/// with its terminator (BEL, ESC and a backslash, or ST), or up to the escape that starts
/// something else. A string that does not end (within the widest gap) is
/// its introducer alone: a terminal hides what follows, the cleaning shows it.
Skip skip_string(std::string_view text, std::size_t at, std::size_t start, bool final, std::size_t& end) {
    std::size_t j = at;
    for (; j < text.size() && j - start <= kMaxGap; ++j) {
        const auto b = static_cast<unsigned char>(text[j]);
        if (b == 0x07 || (b == 0xC2 && j + 1 < text.size() && static_cast<unsigned char>(text[j + 1]) == 0x9C)) {
            end = j + (b == 0x07 ? 1 : 2);
            return Skip::unit;
        }
        if (b == 0x1B) {
            if (j + 1 == text.size() && !final) return Skip::more;
            end = j + 1 < text.size() && text[j + 1] == '\\' ? j + 2 : j;
            return Skip::unit;
        }
    }
    if (j == text.size() && !final) return Skip::more;
    end = at;
    return Skip::unit;
}

/// An escape sequence whose introducer (ESC, or a C1 CSI or string
/// introducer) runs from `start` to `at`, read as a terminal reads it. Where
/// a character of it is the secret's next one, the sequence stops before it:
/// the cleaned text shows that character, so it counts for the occurrence.
Skip skip_sequence(std::string_view text, std::size_t start, std::size_t at, char32_t intro, char expected, bool final,
                   std::size_t& end) {
    if (at >= text.size()) {
        if (!final) return Skip::more;
        end = at;
        return Skip::unit;
    }
    if (text[at] == expected) {
        end = at;
        return Skip::unit;
    }
    const auto final_at = [&](std::size_t f) {
        end = text[f] == expected ? f : f + 1;
        return Skip::unit;
    };
    // Bytes in 0x20..`high` (parameters, intermediates), then one final byte
    // in `first`..0x7E; without a final the sequence ends where they do.
    const auto with_final = [&](std::size_t i, unsigned char high, unsigned char first) {
        while (i < text.size() && in(static_cast<unsigned char>(text[i]), 0x20, high) && i - start <= kMaxGap) ++i;
        if (i - start > kMaxGap) return Skip::none;
        if (i == text.size() && !final) return Skip::more;
        if (i < text.size() && in(static_cast<unsigned char>(text[i]), first, 0x7E)) return final_at(i);
        end = i;
        return Skip::unit;
    };
    if (intro == 0x9B) return with_final(at, 0x3F, 0x40);
    if (intro != 0x1B) return skip_string(text, at, start, final, end);
    const auto next = static_cast<unsigned char>(text[at]);
    if (next == '[') return with_final(at + 1, 0x3F, 0x40);
    if (next == ']' || next == 'P' || next == 'X' || next == '^' || next == '_')
        return skip_string(text, at + 1, start, final, end);
    if (in(next, 0x20, 0x2F)) return with_final(at, 0x2F, 0x30);
    if (in(next, 0x30, 0x7E)) return final_at(at);
    end = at;
    return Skip::unit;
}

/// What stands at `at` that may lie inside an occurrence whose next
/// character is `expected`, and where it ends. `more` when the text ends
/// before that is known (a stream whose next piece decides).
Skip skip_unit(std::string_view text, std::size_t at, char expected, bool final, std::size_t& end) {
    const auto b = static_cast<unsigned char>(text[at]);
    if (b == '\\' && is_punctuation(expected)) {
        // Markdown and TeX escape punctuation ("tsk\_live"): the backslash does not show once rendered.
        if (at + 1 == text.size()) return final ? Skip::none : Skip::more;
        if (text[at + 1] != expected) return Skip::none;
        end = at + 1;
        return Skip::unit;
    }
    if (b > 0x20 && b < 0x7F) return Skip::none;  // what shows, the common case
    if (b == 0x20) {
        end = at + 1;
        return Skip::unit;
    }
    std::size_t next = at;
    const auto c = platform::decode_utf8(text, next);
    if (!c) return !final && platform::utf8_scan(text, at).truncated ? Skip::more : Skip::none;
    if (*c == 0x1B || *c == 0x9B || *c == 0x90 || *c == 0x98 || *c == 0x9D || *c == 0x9E || *c == 0x9F)
        return skip_sequence(text, at, next, *c, expected, final, end);
    if (!terminal_safe_removes(*c) && !platform::is_white_space(*c) && !is_invisible(*c)) return Skip::none;
    end = next;
    return Skip::unit;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// A byte written as a percent-escape ("%5F", "%5f") or as a decimal or
/// hexadecimal character reference ("&#95;", "&#x5F;", the semicolon
/// optional as browsers read it) at `at`: the byte it stands for and where
/// it ends. A reference stands for ASCII characters only.
struct Encoded {
    int byte = -1;
    std::size_t end = 0;
    bool more = false;
};

Encoded read_percent(std::string_view text, std::size_t at, bool final) {
    if (at + 2 >= text.size()) {
        const bool hexes = (at + 1 >= text.size() || hex_value(text[at + 1]) >= 0);
        return {-1, 0, !final && hexes};
    }
    const int high = hex_value(text[at + 1]);
    const int low = hex_value(text[at + 2]);
    if (high < 0 || low < 0) return {};
    return {high * 16 + low, at + 3, false};
}

Encoded read_reference(std::string_view text, std::size_t at, bool final) {
    std::size_t i = at + 1;
    if (i == text.size()) return {-1, 0, !final};
    if (text[i] != '#') return {};
    ++i;
    if (i == text.size()) return {-1, 0, !final};
    const bool hex = text[i] == 'x' || text[i] == 'X';
    if (hex) ++i;
    const std::size_t digits = i;
    std::uint32_t value = 0;
    for (; i < text.size() && i - digits <= kMaxRefDigits; ++i) {
        const int d = hex ? hex_value(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (d < 0) break;
        value = value < 0x80 ? value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d) : value;
    }
    if (i - digits > kMaxRefDigits) return {};
    // Digits may go on, and a semicolon may still end the reference.
    if (i == text.size() && !final) return {-1, 0, true};
    if (i == digits || value >= 0x80) return {};
    return {static_cast<int>(value), i < text.size() && text[i] == ';' ? i + 1 : i, false};
}

Encoded read_encoded(std::string_view text, std::size_t at, bool final) {
    if (text[at] == '%') return read_percent(text, at, final);
    if (text[at] == '&') return read_reference(text, at, final);
    return {};
}

/// A set of small numbers (bytes, slots) as bits.
template <std::size_t N>
using Bits = std::array<std::uint64_t, N / 64>;

template <std::size_t W>
constexpr void set_bit(std::array<std::uint64_t, W>& bits, std::size_t i) {
    bits[i >> 6] |= std::uint64_t{1} << (i & 63);
}

template <std::size_t W>
constexpr bool test_bit(const std::array<std::uint64_t, W>& bits, std::size_t i) {
    return ((bits[i >> 6] >> (i & 63)) & 1) != 0;
}

/// The bit of a byte that may follow another in an occurrence: what
/// shows, on one of 63 bits (Fibonacci hashing spreads neighbouring bytes);
/// all else on the last bit, which every byte of the secret has, for what
/// does not show, escapes or encodes may lie between two of its characters.
/// A space has none: what follows it decides.
constexpr std::array<std::uint64_t, 256> kFollowerBit = [] {
    std::array<std::uint64_t, 256> bits{};
    for (unsigned b = 0; b < 256; ++b) {
        if (b == ' ') continue;
        bits[b] = std::uint64_t{1} << (is_plain(static_cast<unsigned char>(b)) ? ((b * 0x9E3779B1U) >> 26) % 63 : 63);
    }
    return bits;
}();

/// What the vector scan looks up, tables of 16 bytes indexed by a byte's
/// low half, twice over for the two halves of a vector. Each place of the
/// secret that has a byte after it takes a slot of its byte's low half: in
/// the slot, its byte, the byte after it and the one after that (0 for
/// none). Places whose three bytes are alike share a slot; a low half's
/// unused slots hold 0.
constexpr std::size_t kWideSlots = 16;
/// Up to this many slots the scan is compiled for their number, its lookups
/// unrolled; a secret that needs more loops over its slots.
constexpr std::size_t kUnrolledSlots = 8;

struct WideTables {
    using Table = std::array<std::uint8_t, 32>;
    /// For each low half: a bit per high half (0 to 7) whose byte may start an occurrence.
    alignas(32) Table starts{};
    alignas(32) std::array<Table, kWideSlots> first{};
    alignas(32) std::array<Table, kWideSlots> next{};
    alignas(32) std::array<Table, kWideSlots> after{};
    /// The most slots that a low half has.
    std::size_t slots = 0;
};

/// The tables for `secret`, or none when the vector scan cannot stand in for
/// the byte-by-byte one: a secret with a byte outside printable ASCII (a
/// space included, which lets an occurrence start anywhere), of fewer than
/// three bytes, or with more places to a low half than there are slots.
std::optional<WideTables> wide_tables(std::string_view secret) {
    if (secret.size() < 3) return std::nullopt;
    auto wide = std::make_optional<WideTables>();
    const auto put = [](WideTables::Table& table, unsigned char c, unsigned char value) {
        table[c & 15] = table[16 + (c & 15)] = value;
    };
    for (const char byte : secret) {
        const auto c = static_cast<unsigned char>(byte);
        if (!(c > 0x20 && c < 0x7F)) return std::nullopt;
        wide->starts[c & 15] = wide->starts[16 + (c & 15)] |= static_cast<std::uint8_t>(1U << (c >> 4));
    }
    for (const unsigned char c : {'%', '&'})
        wide->starts[c & 15] = wide->starts[16 + (c & 15)] |= static_cast<std::uint8_t>(1U << (c >> 4));
    std::array<std::size_t, 16> taken{};
    for (std::size_t i = 0; i + 1 < secret.size(); ++i) {
        const std::string_view three = secret.substr(i, 3);
        // The last pair, with no byte after it, is alike no other place.
        if (three.size() == 3 && secret.substr(0, i + 2).find(three) != std::string_view::npos) continue;
        const auto c = static_cast<unsigned char>(three[0]);
        const std::size_t slot = taken[c & 15]++;
        if (slot == kWideSlots) return std::nullopt;
        wide->slots = std::max(wide->slots, slot + 1);
        put(wide->first[slot], c, c);
        put(wide->next[slot], c, static_cast<unsigned char>(three[1]));
        // No byte after the last two: 0, which no byte that shows is.
        if (three.size() == 3) put(wide->after[slot], c, static_cast<unsigned char>(three[2]));
    }
    return wide;
}

#if defined(__x86_64__)
#define TESSARIN_WIDE __attribute__((target("avx2"), always_inline)) inline

TESSARIN_WIDE __m256i wide_load(const WideTables::Table& table) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(table.data()));
}

TESSARIN_WIDE __m256i wide_load(const unsigned char* bytes) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

/// The lanes of what may encode a character: a percent sign or an ampersand.
TESSARIN_WIDE __m256i wide_encoding(__m256i v) {
    return _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('%')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('&')));
}

/// The lanes of the bytes that do not show, escape or encode another: all
/// but printable ASCII, a backslash, a percent sign and an ampersand.
TESSARIN_WIDE __m256i wide_hidden(__m256i v) {
    // Printable ASCII, 0x21 to 0x7E, moved to -128 to -35 as signed bytes, and all else above.
    const __m256i unprintable =
        _mm256_cmpgt_epi8(_mm256_add_epi8(v, _mm256_set1_epi8(0x5F)), _mm256_set1_epi8(static_cast<char>(-35)));
    return _mm256_or_si256(_mm256_or_si256(unprintable, _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\\'))),
                           wide_encoding(v));
}

/// The lanes of the bytes of `x` that may start an occurrence: a byte of the
/// secret, or what may encode one.
TESSARIN_WIDE __m256i wide_starting(const WideTables& wide, __m256i x) {
    const __m256i low_half = _mm256_set1_epi8(0x0F);
    // 1 << the high half, for the high halves 0 to 7; none for 8 to 15.
    const __m256i row_bit = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32,
                                             64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i bits =
        _mm256_and_si256(_mm256_shuffle_epi8(wide_load(wide.starts), _mm256_and_si256(x, low_half)),
                         _mm256_shuffle_epi8(row_bit, _mm256_and_si256(_mm256_srli_epi16(x, 4), low_half)));
    return _mm256_xor_si256(_mm256_cmpeq_epi8(bits, _mm256_setzero_si256()), _mm256_set1_epi8(-1));
}

/// Moves `at` to the first place from it on, of those with 64 bytes from
/// them, where an occurrence may start, 32 places a step (true); or, when
/// there is none, to the first place with fewer bytes from it (false).
/// A place may start one where a byte that starts (of the secret, or what
/// may encode one) is followed by what does not show, escapes or encodes;
/// or by a space and then its successor in the secret or one of those; or
/// by its successor and then, at once or after one byte that shows, the
/// byte after that or one of those: for a run needs its third character
/// there, and only two characters in may one that shows stand between.
/// What may encode a character starts whatever follows it. These are all
/// the places that the byte-by-byte scan takes and that may start one, and
/// fewer of those that do not. `kSlots` is the tables' number of slots, or
/// 0 for a number known only at run time.
///
/// Both tests take the byte after each place, or the one after that where
/// the byte after is a space: most blocks hold no place whose two bytes are
/// a pair of the secret, no byte that may encode and none after a place that
/// does not show, and are passed over before the third bytes are read.
template <std::size_t kSlots>
__attribute__((target("avx2"))) bool wide_scan(const WideTables& wide, const unsigned char* bytes, std::size_t& at,
                                               std::size_t size) {
    constexpr std::size_t kMost = kSlots == 0 ? kWideSlots : kSlots;
    const std::size_t slots = kSlots == 0 ? wide.slots : kSlots;
    // Kept here, not through `at`, whose writes the compiler cannot tell from the tables'.
    std::size_t from = at;
    for (; from + 64 <= size; from += 32) {
        const unsigned char* block = bytes + from;
        const __m256i x = wide_load(block);
        const __m256i y = wide_load(block + 1);
        const __m256i z = wide_load(block + 2);
        const __m256i y_space = _mm256_cmpeq_epi8(y, _mm256_set1_epi8(' '));
        const __m256i shown = _mm256_blendv_epi8(y, z, y_space);
        const __m256i loose = _mm256_or_si256(wide_encoding(x), wide_hidden(shown));
        // A byte past ASCII indexes no slot and is in none: the shuffle gives 0.
        __m256i pairs[kMost];
        __m256i any = loose;
#pragma GCC unroll 8
        for (std::size_t slot = 0; slot < slots; ++slot) {
            pairs[slot] =
                _mm256_and_si256(_mm256_cmpeq_epi8(x, _mm256_shuffle_epi8(wide_load(wide.first[slot]), x)),
                                 _mm256_cmpeq_epi8(shown, _mm256_shuffle_epi8(wide_load(wide.next[slot]), x)));
            any = _mm256_or_si256(any, pairs[slot]);
        }
        if (_mm256_testz_si256(any, any) != 0) continue;
        // A pair needs its third byte at once or after one byte, unless a
        // space stands between its first two or what does not show after them.
        const __m256i w = wide_load(block + 3);
        const __m256i past = _mm256_or_si256(y_space, _mm256_or_si256(wide_hidden(z), wide_hidden(w)));
        __m256i may = loose;
#pragma GCC unroll 8
        for (std::size_t slot = 0; slot < slots; ++slot) {
            const __m256i after = _mm256_shuffle_epi8(wide_load(wide.after[slot]), x);
            const __m256i third =
                _mm256_or_si256(_mm256_or_si256(past, _mm256_cmpeq_epi8(after, _mm256_setzero_si256())),
                                _mm256_or_si256(_mm256_cmpeq_epi8(z, after), _mm256_cmpeq_epi8(w, after)));
            may = _mm256_or_si256(may, _mm256_and_si256(pairs[slot], third));
        }
        const auto found =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(wide_starting(wide, x), may)));
        if (found != 0) {
            at = from + static_cast<std::size_t>(__builtin_ctz(found));
            return true;
        }
    }
    at = from;
    return false;
}

template <std::size_t... kSlots>
constexpr auto wide_scans(std::index_sequence<kSlots...>) {
    return std::array{&wide_scan<kSlots>...};
}

bool wide_next_start(const WideTables& wide, const unsigned char* bytes, std::size_t& at, std::size_t size) {
    static constexpr auto scans = wide_scans(std::make_index_sequence<kUnrolledSlots + 1>());
    return scans[wide.slots <= kUnrolledSlots ? wide.slots : 0](wide, bytes, at, size);
}

#undef TESSARIN_WIDE

#endif

}  // namespace

/// What is known of the secret before a text is searched: the mask, the
/// bytes it holds and which of them follow which, so that the common place
/// (a character of the secret followed by one that never follows it there)
/// is settled by two lookups.
class SecretSearch {
public:
    /// For many texts or a long one (`long_text`) every byte gets its
    /// followers, none for most: the search then needs no test of which
    /// bytes start. With `wide`, where the processor has the vector
    /// instructions, most places are passed over 32 at a time.
    SecretSearch(std::string_view secret, bool long_text, bool wide = false)
        : secret(secret),
          mask(secret_mask(secret)),
          least(std::min(secret.size(), SECRET_MASK_SHOWN + 1)),
          shown(secret.size() >= SECRET_MASK_SHOWN ? SECRET_MASK_SHOWN : 0) {
        // A secret of one byte, or one with a space, is sought everywhere it may start.
        const bool everywhere = secret.size() < 2 || secret.find(' ') != std::string_view::npos;
        const std::uint64_t start = everywhere ? ~std::uint64_t{0} : std::uint64_t{1} << 63;
        // Else only the bytes that may start an occurrence have followers; the others are never read.
        if (long_text) followers_.fill(0);
        whole_ = long_text;
        for (std::size_t i = 0; i < secret.size(); ++i) {
            const auto c = static_cast<unsigned char>(secret[i]);
            if (!test_bit(starts_, c)) {
                set_bit(starts_, c);
                set_bit(held_, c);
                followers_[c] = start;
            }
            if (i + 1 < secret.size()) followers_[c] |= kFollowerBit[static_cast<unsigned char>(secret[i + 1])];
        }
        for (const unsigned char c : {'%', '&'}) {
            set_bit(starts_, c);
            followers_[c] = ~std::uint64_t{0};
        }
#if defined(__x86_64__)
        if (wide && !everywhere && has_wide_vectors()) wide_ = wide_tables(secret);
#else
        (void)wide;
#endif
    }

    bool holds(int b) const { return b >= 0 && b < 256 && test_bit(held_, static_cast<std::size_t>(b)); }

    /// The first place from `from` on where an occurrence may start: a byte
    /// of the secret, or what may encode one. A byte of the secret followed
    /// by a character that shows and never follows it in the secret (after
    /// at most one space) starts none: that settles most places at once.
    /// With `final`, a lone byte at the end starts none when one character
    /// is no occurrence (`lone` false).
    std::size_t next_start(std::string_view text, std::size_t from, bool final, bool lone) const {
        return whole_ ? next_start<true>(text, from, final, lone) : next_start<false>(text, from, final, lone);
    }

    std::string_view secret;
    std::string mask;
    /// The fewest of the secret's leading characters that are an occurrence.
    std::size_t least;
    /// How many of its characters the mask shows.
    std::size_t shown;

private:
    template <bool kWhole>
    std::size_t next_start(std::string_view text, std::size_t from, bool final, bool lone) const {
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t size = text.size();
        std::size_t at = from;
#if defined(__x86_64__)
        // The last places, whose bytes after them a vector would overrun, are read one by one.
        if (wide_ && at + 64 <= size && wide_next_start(*wide_, bytes, at, size)) return at;
#endif
        for (; at + 2 < size; ++at) {
            const unsigned c = bytes[at];
            if constexpr (!kWhole) {
                if (!test_bit(starts_, c)) continue;
            }
            const std::uint64_t followers = followers_[c];
            const unsigned next = bytes[at + 1];
            if ((followers & kFollowerBit[next]) != 0) return at;
            if (next == ' ' && followers != 0) {
                const unsigned after = bytes[at + 2];
                if (after == ' ' || (followers & kFollowerBit[after]) != 0) return at;
            }
        }
        for (; at < size; ++at) {
            const unsigned c = bytes[at];
            if (!test_bit(starts_, c)) continue;
            if (at + 1 == size) return final && !lone ? size : at;
            const unsigned next = bytes[at + 1];
            if (next == ' ' || (followers_[c] & kFollowerBit[next]) != 0) return at;
        }
        return size;
    }

    std::optional<WideTables> wide_;
    Bits<256> starts_{};
    /// The bytes of the secret itself.
    Bits<256> held_{};
    bool whole_ = false;
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init): written for the bytes that start, read for those alone
    std::array<std::uint64_t, 256> followers_;
};

namespace {

/// The longest run of the secret's characters from its `first`-th on, where
/// the text's unit before `at` was that character: where it ends, how many
/// of the secret's characters it holds, and whether the text ended before
/// the run did.
struct Run {
    std::size_t end = 0;
    std::size_t matched = 0;
    bool cut = false;
    bool more = false;
};

/// Between two characters of a run may stand what does not show and, once
/// two of its characters are in, one character that does (a key cut in two
/// by it shows neither half). A character of the run is itself, or escaped
/// or encoded.
Run run_from(const SecretSearch& needle, std::string_view text, std::size_t at, std::size_t first, bool final) {
    const std::string_view secret = needle.secret;
    Run run{at, 1, false, false};
    std::size_t i = at;
    for (std::size_t next = first + 1; next < secret.size(); ++next) {
        const char expected = secret[next];
        const std::size_t gap = i;
        bool shown_taken = false;
        std::size_t end = i;
        while (true) {
            if (i >= text.size()) {
                run.cut = true;
                run.more = !final;
                return run;
            }
            // A mask already there is no part of a run: masking what is masked changes nothing.
            if (text[i] == needle.mask.front()) {
                const std::string_view rest = text.substr(i);
                if (rest.starts_with(needle.mask)) return run;
                if (!final && std::string_view(needle.mask).starts_with(rest)) {
                    run.cut = run.more = true;
                    return run;
                }
            }
            // A character that is the secret's next one counts as that, whatever else it could be.
            if (text[i] == expected) {
                end = i + 1;
                break;
            }
            const Encoded encoded = read_encoded(text, i, final);
            if (encoded.more) {
                run.cut = run.more = true;
                return run;
            }
            if (encoded.byte == static_cast<unsigned char>(expected)) {
                end = encoded.end;
                break;
            }
            const Skip skip = skip_unit(text, i, expected, final, end);
            if (skip == Skip::more) {
                run.cut = run.more = true;
                return run;
            }
            if (skip == Skip::none) {
                if (shown_taken || run.matched < 2) return run;
                std::size_t after = i;
                if (!platform::decode_utf8(text, after)) return run;
                shown_taken = true;
                end = after;
            }
            i = end;
            if (i - gap > kMaxGap) return run;
        }
        i = run.end = end;
        ++run.matched;
    }
    return run;
}

/// An occurrence that starts at a place: where it ends, or that the text
/// ends before it is known.
struct Found {
    bool found = false;
    std::size_t end = 0;
    bool more = false;
};

/// The occurrence that starts at `at`, where a byte of the secret or an
/// encoded character stands: a run of the secret's leading characters
/// longer than the mask shows, or one of 12 or more from anywhere in it.
/// Of the runs that start there, the first that runs to the secret's end,
/// else the one that reaches farthest.
Found occurrence_at(const SecretSearch& needle, std::string_view text, std::size_t at, bool final, bool at_cut) {
    const std::string_view secret = needle.secret;
    Found best;
    const auto try_from = [&](int byte, std::size_t after) {
        const char c = static_cast<char>(byte);
        for (auto first = secret.find(c); first != std::string_view::npos; first = secret.find(c, first + 1)) {
            const Run run = run_from(needle, text, after, first, final);
            if (run.more) return false;
            const bool leading =
                first == 0 && (run.matched >= needle.least || (at_cut && run.cut && run.matched > needle.shown));
            if ((leading || run.matched >= kLeastRun) && (!best.found || run.end > best.end)) {
                best = {true, run.end, false};
                if (first + run.matched == secret.size()) break;
            }
        }
        return true;
    };
    if (needle.holds(static_cast<unsigned char>(text[at])) && !try_from(static_cast<unsigned char>(text[at]), at + 1))
        return {false, 0, true};
    const Encoded encoded = read_encoded(text, at, final);
    if (encoded.more) return {false, 0, true};
    if (needle.holds(encoded.byte) && !try_from(encoded.byte, encoded.end)) return {false, 0, true};
    return best;
}

/// Where the first occurrence at or after `from` begins and ends; `begin`
/// is the text's size when there is none. With `more`, `begin` is the
/// place where the text ends before an occurrence there is settled.
struct Next {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool more = false;
};

/// Of the places before `to` alone, sought in `places`, which is the text
/// or its start up to a few bytes past `to` (they tell whether the last of
/// those places may start one); each place is tried in the whole text.
Next next_occurrence(const SecretSearch& needle, std::string_view text, std::size_t from, bool final, bool at_cut,
                     std::size_t to, std::string_view places) {
    // One character at the end of a text is an occurrence only of a secret of one, or at a cut of a short one.
    const bool lone = needle.least < 2 || (at_cut && needle.shown == 0);
    for (std::size_t at = needle.next_start(places, from, final, lone); at < to;
         at = needle.next_start(places, at + 1, final, lone)) {
        // A mask already there stays as it is (of a key of 8 it holds the key).
        if (needle.shown > 0 && text.substr(at).starts_with(needle.mask)) {
            at += needle.mask.size() - 1;
            continue;
        }
        const Found found = occurrence_at(needle, text, at, final, at_cut);
        if (found.more) return {at, at, true};
        if (found.found) return {at, found.end, false};
    }
    return {text.size(), text.size(), false};
}

Next next_occurrence(const SecretSearch& needle, std::string_view text, std::size_t from, bool final, bool at_cut) {
    return next_occurrence(needle, text, from, final, at_cut, text.size(), text);
}

/// Appends `text` with its occurrences masked to `out`. Unless `final`, stops
/// at the first place where the text ends before an occurrence is settled,
/// and returns it; else returns the text's size. With `at_cut`, a run the
/// end of the text cut is masked once it shows more than the mask.
std::size_t mask_occurrences(std::string_view text, const SecretSearch& needle, bool final, bool at_cut,
                             std::string& out) {
    std::size_t copied = 0;
    while (true) {
        const Next next = next_occurrence(needle, text, copied, final, at_cut);
        out.append(text.substr(copied, next.begin - copied));
        if (next.more) return next.begin;
        if (next.begin == text.size()) return text.size();
        out.append(needle.mask);
        copied = next.end;
    }
}

std::string masked(std::string_view text, const SecretSearch& search, bool at_cut) {
    // An occurrence holds at least that many characters, each a byte or more.
    if (!at_cut && text.size() < search.least) return std::string(text);
    std::string out;
    out.reserve(text.size());
    mask_occurrences(text, search, true, at_cut, out);
    return out;
}

bool holds_occurrence(std::string_view text, const SecretSearch& search) {
    return text.size() >= search.least && next_occurrence(search, text, 0, true, false).begin != text.size();
}

/// Whether an end of `text` is also its start.
bool overlaps_itself(std::string_view text) {
    for (std::size_t at = 1; at < text.size(); ++at)
        if (text.starts_with(text.substr(at))) return true;
    return false;
}

bool holds_occurrence_in(std::string_view text, const SecretSearch& search, std::size_t from, std::size_t to) {
    // Where masks may stand inside each other (the key's first characters
    // end as the mask does, in a byte past ASCII), which of them the search
    // from the start passes depends on all before: the range at the start
    // searches the whole text, and the others find none.
    if (search.shown > 0 && overlaps_itself(search.mask)) return from == 0 && holds_occurrence(text, search);
    to = std::min(to, text.size());
    if (text.size() < search.least || from >= to) return false;
    // A mask that stands across `from` is passed over, as the search from the
    // text's start passes it; no other starts inside it, as no end of this
    // mask is also its start.
    if (search.shown > 0 && from > 0) {
        const std::size_t back = std::min(from, search.mask.size() - 1);
        const std::size_t found = text.substr(from - back, back + search.mask.size() - 1).find(search.mask);
        if (found < back) from += found + search.mask.size() - back;
    }
    const std::string_view places = text.substr(0, to + std::min<std::size_t>(text.size() - to, 4));
    return next_occurrence(search, text, from, true, false, to, places).begin != text.size();
}

void masked_in_place(std::string& text, const SecretSearch& search) {
    if (holds_occurrence(text, search)) text = masked(text, search, false);
}

}  // namespace

SecretMask::SecretMask(std::string_view secret) {
    if (!secret.empty()) search_ = std::make_shared<const SecretSearch>(secret, true, true);
}

std::string SecretMask::operator()(std::string_view text) const {
    return search_ ? masked(text, *search_, false) : std::string(text);
}

void SecretMask::in_place(std::string& text) const {
    if (search_) masked_in_place(text, *search_);
}

std::string_view SecretMask::secret() const noexcept { return search_ ? search_->secret : std::string_view(); }

bool SecretMask::finds(std::string_view text) const { return search_ && holds_occurrence(text, *search_); }

bool SecretMask::finds_in(std::string_view text, std::size_t from, std::size_t to) const {
    return search_ && holds_occurrence_in(text, *search_, from, to);
}

std::string SecretMask::at_cut(std::string_view text) const {
    return search_ ? masked(text, *search_, true) : std::string(text);
}

std::string mask_secret(std::string_view text, std::string_view secret) {
    if (secret.empty()) return std::string(text);
    return masked(text, SecretSearch(secret, text.size() >= kLongText), false);
}

void mask_secret_in_place(std::string& text, std::string_view secret) {
    if (!secret.empty()) masked_in_place(text, SecretSearch(secret, text.size() >= kLongText));
}

std::string mask_secret_at_cut(std::string_view text, std::string_view secret) {
    if (secret.empty()) return std::string(text);
    return masked(text, SecretSearch(secret, text.size() >= kLongText), true);
}

std::string StreamMask::push(std::string_view piece) {
    std::string out;
    push(piece, out);
    return out;
}

void StreamMask::push(std::string_view piece, std::string& out) {
    if (mask_.empty()) {
        out.append(piece);
        return;
    }
    const SecretSearch& search = *mask_.search_;
    if (held_.empty()) {
        // Nothing held back: the piece is read where it stands, and only what
        // may begin an occurrence is kept.
        const std::size_t settled = mask_occurrences(piece, search, false, false, out);
        held_.assign(piece.substr(settled));
        return;
    }
    held_ += piece;
    const std::size_t settled = mask_occurrences(held_, search, false, false, out);
    held_.erase(0, settled);
}

std::string StreamMask::finish() {
    std::string out;
    finish(out);
    return out;
}

void StreamMask::finish(std::string& out) {
    out += mask_(held_);
    held_.clear();
}

}  // namespace tessarin::platform
