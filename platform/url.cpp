/*
 * Turns a string into a Url and back: input is trimmed, stripped of tabs and line breaks, made
 * valid UTF-8 and then read byte by byte by a state machine. A special scheme (http, https, ws,
 * wss, ftp, file) changes how backslashes, empty hosts and host names are treated. Host text goes
 * through parse_host, which tells apart bracketed IPv6, opaque names, IPv4 numbers and domains
 * passed through IDNA. Components are stored already percent-encoded and normalized, so
 * serializing mostly joins them with their delimiters. There is no base URL, so input that does
 * not begin with a scheme is an error.
 */
#include "platform/url.hpp"

#include <idn2.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>

#include "platform/split_dots.hpp"
#include "platform/utf8_text.hpp"
#include "platform/ascii.hpp"

namespace tessarin::platform {

// The switch has no default: a value that matches no enumerator leaves it and gets the general
// text at the end.
std::string_view url_error_message(UrlError error) noexcept {
    switch (error) {
        case UrlError::empty_host:
            return "empty host";
        case UrlError::invalid_idna:
            return "invalid international domain name";
        case UrlError::invalid_port:
            return "invalid port number";
        case UrlError::invalid_ipv4:
            return "invalid IPv4 address";
        case UrlError::invalid_ipv6:
            return "invalid IPv6 address";
        case UrlError::invalid_domain_character:
            return "invalid domain character";
        case UrlError::relative_without_base:
            return "relative URL without a base";
        case UrlError::overflow:
            return "URLs more than 4 GB are not supported";
    }
    return "invalid URL";
}

namespace {

// End of input as an int. Bytes are widened through unsigned char to 0..255, so -1 cannot be
// mistaken for one of them.
constexpr int kEof = -1;

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Requires is_hex(c): any character that is not a digit or a lower-case a-f is taken for an
// upper-case digit without a check.
int hex_value(int c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Percent-encode sets, each a superset of the one before it.
bool in_c0_set(unsigned char b) { return b < 0x20 || b > 0x7E; }
bool in_fragment_set(unsigned char b) {
    return in_c0_set(b) || b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
}
// '#' is encoded because a bare one in the serialized query would start the fragment; '`' stays as
// it is here, unlike in a fragment.
bool in_query_set(unsigned char b) { return in_c0_set(b) || b == ' ' || b == '"' || b == '#' || b == '<' || b == '>'; }
bool in_special_query_set(unsigned char b) { return in_query_set(b) || b == '\''; }
// '?' is encoded since it would end the path when the text is read again. '/' is left out because
// the parser splits on it before a segment gets here.
bool in_path_set(unsigned char b) {
    return in_query_set(b) || b == '?' || b == '^' || b == '`' || b == '{' || b == '}';
}
// Adds the delimiters of the authority, so a ':' or '@' inside a user name or password cannot move
// the border between credentials, host and port. The range '[' to '^' takes in the backslash and
// ']'.
bool in_userinfo_set(unsigned char b) {
    return in_path_set(b) || b == '/' || b == ':' || b == ';' || b == '=' || b == '@' || (b >= '[' && b <= '^') ||
           b == '|';
}

// Works byte by byte, so a character of several bytes becomes several escapes: U+00E9 is C3 A9 and
// comes out as "%C3%A9". Output is appended, which lets the parser feed one byte at a time into a
// component.
template <typename Set>
void percent_encode_into(std::string& out, std::string_view bytes, Set in_set) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (in_set(b)) {
            out += '%';
            out += digits[b >> 4];
            out += digits[b & 0x0F];
        } else {
            out += ch;
        }
    }
}

std::string percent_decode(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        // A '%' without two hex digits after it is copied literally: "%4" and "%zz" stay
        // unchanged, while "%41" gives "A". Decoding is one pass, so "%2541" gives "%41" and not
        // "A".
        if (input[i] == '%' && i + 2 < input.size() && is_hex(input[i + 1]) && is_hex(input[i + 2])) {
            out += static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2]));
            i += 2;
        } else {
            out += input[i];
        }
    }
    return out;
}

bool is_forbidden_host(unsigned char b) {
    switch (b) {
        case 0x00:
        case 0x09:
        case 0x0A:
        case 0x0D:
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}
// Applied to a domain after decoding and IDNA, so '%' is refused here: one that is left is a stray
// or doubly encoded escape. An opaque host keeps its escapes and is checked with is_forbidden_host
// instead.
bool is_forbidden_domain(unsigned char b) { return is_forbidden_host(b) || b <= 0x1F || b == '%' || b == 0x7F; }

// ---- IPv4 -------------------------------------------------------------------

// A number of an IPv4 part in decimal, octal ("0" prefix) or hexadecimal ("0x").
// Saturates far above any valid part instead of overflowing.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
    if (input.empty()) return std::nullopt;
    int radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    // Nothing is left after the "0x" prefix, which counts as zero. A lone "0" does not get here
    // empty, as the octal prefix needs two characters.
    if (input.empty()) return 0;
    // The largest value a valid address can hold is below 2^32, so a number stuck at 2^40 still
    // fails the range checks in parse_ipv4. One more step from the cap gives at most about 2^44,
    // far from overflowing 64 bits.
    constexpr std::uint64_t cap = std::uint64_t{1} << 40;
    std::uint64_t value = 0;
    for (const char ch : input) {
        int digit = -1;
        if (radix == 16 && is_hex(ch)) digit = hex_value(ch);
        if (radix == 10 && is_digit(ch)) digit = ch - '0';
        if (radix == 8 && ch >= '0' && ch <= '7') digit = ch - '0';
        if (digit < 0) return std::nullopt;
        value = std::min(cap, value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit));
    }
    return value;
}

bool ends_in_a_number(std::string_view domain) {
    auto parts = split_at_dots(domain);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (!last.empty() && std::all_of(last.begin(), last.end(), [](char c) { return is_digit(c); })) return true;
    return parse_ipv4_number(last).has_value();
}

// Accepts one to four parts, where the last one fills all bytes the others leave. "127.1" has two
// parts: 1 fills the low 24 bits and 127 goes to the top byte, giving 127.0.0.1. A lone "256"
// gives 0.0.1.0.
std::expected<std::uint32_t, UrlError> parse_ipv4(std::string_view input) {
    auto parts = split_at_dots(input);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::unexpected(UrlError::invalid_ipv4);
    std::vector<std::uint64_t> numbers;
    for (const auto part : parts) {
        auto n = parse_ipv4_number(part);
        if (!n) return std::unexpected(UrlError::invalid_ipv4);
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return std::unexpected(UrlError::invalid_ipv4);
    }
    // With n parts the last one may use 5 - n bytes: below 2^32 for one part, 2^24 for two, 2^8
    // for four. At least one number is present, since an empty part has already failed above.
    const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return std::unexpected(UrlError::invalid_ipv4);
    std::uint64_t ipv4 = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(ipv4);
}

// ---- IPv6 -------------------------------------------------------------------

std::expected<std::array<std::uint16_t, 8>, UrlError> parse_ipv6(std::string_view input) {
    const auto fail = std::unexpected(UrlError::invalid_ipv6);
    std::array<std::uint32_t, 8> address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    const auto at = [&](std::size_t i) -> int {
        return i < input.size() ? static_cast<unsigned char>(input[i]) : kEof;
    };
    // A leading colon is valid just as half of "::". Both colons are consumed here, and the piece
    // count moves on by one because "::" stands for at least one zero piece.
    if (at(p) == ':') {
        if (at(p + 1) != ':') return fail;
        p += 2;
        ++piece;
        compress = piece;
    }
    while (at(p) != kEof) {
        if (piece == 8) return fail;
        // A colon where a piece should start is the second half of "::", the first having been
        // consumed after the previous piece. A second "::" fails, as the split of zeros between
        // the two would be ambiguous.
        if (at(p) == ':') {
            if (compress) return fail;
            ++p;
            ++piece;
            compress = piece;
            continue;
        }
        std::uint32_t value = 0;
        std::size_t length = 0;
        while (length < 4 && is_hex(at(p))) {
            value = value * 0x10 + static_cast<std::uint32_t>(hex_value(at(p)));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0) return fail;
            // The digits just read as hex were the first decimal number of an embedded IPv4
            // address, so go back and read them again as decimal. The address fills two pieces,
            // hence the limit of 6 on the current one.
            p -= length;
            if (piece > 6) return fail;
            int numbers_seen = 0;
            while (at(p) != kEof) {
                std::optional<std::uint32_t> ipv4_piece;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4) {
                        ++p;
                    } else {
                        return fail;
                    }
                }
                if (!is_digit(at(p))) return fail;
                while (is_digit(at(p))) {
                    const auto number = static_cast<std::uint32_t>(at(p) - '0');
                    if (!ipv4_piece) {
                        ipv4_piece = number;
                    } else if (*ipv4_piece == 0) {
                        return fail;
                    } else {
                        ipv4_piece = *ipv4_piece * 10 + number;
                    }
                    if (*ipv4_piece > 255) return fail;
                    ++p;
                }
                address[piece] = address[piece] * 0x100 + *ipv4_piece;
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return fail;
            break;
        }
        if (at(p) == ':') {
            ++p;
            // A single colon at the end promises a piece that does not come, so "1:2:" fails. For
            // "1::" the next character is the second colon, and the loop handles it.
            if (at(p) == kEof) return fail;
        } else if (at(p) != kEof) {
            return fail;
        }
        address[piece] = value;
        ++piece;
    }
    // Moves the pieces after "::" to the end, last one first, leaving zeros in the gap. "1::2" is
    // read as address[0] = 1 and address[2] = 2 with compress = 2 and piece = 3; the single swap
    // exchanges address[7] with address[2]. Without "::" exactly eight pieces are required.
    if (compress) {
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return fail;
    }
    std::array<std::uint16_t, 8> out{};
    // Narrowing loses nothing: a piece is at most four hex digits or two numbers up to 255.
    for (std::size_t i = 0; i < 8; ++i) out[i] = static_cast<std::uint16_t>(address[i]);
    return out;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
    // The first longest run of two or more zero pieces is written as "::".
    std::optional<std::size_t> compress;
    // Starting at 1 keeps a lone zero piece from being compressed, and the strict comparison below
    // keeps the first of several runs of equal length.
    std::size_t best = 1;
    for (std::size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > best) {
            best = j - i;
            compress = i;
        }
        i = j;
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore_zero = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignore_zero && address[i] == 0) continue;
        ignore_zero = false;
        if (compress && *compress == i) {
            // After an earlier piece its own ':' is already written, so one more completes the
            // "::". For 1,0,0,0,0,0,0,2 the output grows as "1:", "1::", "1::2". A run at the
            // start has no such colon and writes both.
            out += i == 0 ? "::" : ":";
            ignore_zero = true;
            continue;
        }
        std::string piece;
        std::uint16_t value = address[i];
        do {
            piece.insert(piece.begin(), digits[value & 0xF]);
            value = static_cast<std::uint16_t>(value >> 4);
        } while (value != 0);
        out += piece;
        if (i != 7) out += ':';
    }
    out += ']';
    return out;
}

// ---- Domains ----------------------------------------------------------------

bool has_ace_label(std::string_view domain) {
    for (const auto label : split_at_dots(domain)) {
        if (label.size() >= 4 && ascii_lowercase(label.substr(0, 4)) == "xn--") return true;
    }
    return false;
}

// The deviation characters are the only ones whose handling differs between the
// transitional and the non-transitional processing.
bool has_deviation_character(std::string_view utf8) {
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const auto c = decode_utf8(utf8, pos);
        // Text that does not decode counts as having a deviation character, which keeps it from
        // the transitional second try.
        if (!c) return true;
        if (*c == 0xDF || *c == 0x3C2 || *c == 0x200C || *c == 0x200D) return true;
    }
    return false;
}

// Gives nullopt on any library error. The domain is passed as a C string and would be cut at an
// embedded NUL, so the caller has to refuse those first.
std::optional<std::string> idna_lookup(const std::string& domain, int flags) {
    char* out = nullptr;
    const int rc = idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(domain.c_str()),
                                  reinterpret_cast<std::uint8_t**>(&out), flags);
    // The library allocates the result, so it must be released with idn2_free; taking ownership
    // before the checks covers the early return too.
    std::unique_ptr<char, decltype(&idn2_free)> owned(out, &idn2_free);
    if (rc != IDN2_OK || out == nullptr) return std::nullopt;
    return std::string(out);
}

std::expected<std::string, UrlError> domain_to_ascii(const std::string& domain) {
    const bool ascii =
        std::all_of(domain.begin(), domain.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // Plain ASCII skips the library and is just lower-cased. It may still hold forbidden
    // characters, NUL included; parse_host checks the result for them.
    if (ascii && !has_ace_label(domain)) return ascii_lowercase(domain);
    if (domain.find('\0') != std::string::npos) return std::unexpected(UrlError::invalid_domain_character);
    // libidn2 follows IDNA2008, which refuses symbols (emoji, dingbats) that the
    // Standard's non-transitional processing keeps; its transitional mode keeps
    // them and agrees with non-transitional processing apart from the deviation
    // characters, so it serves as the second try for texts without them.
    auto result = idna_lookup(domain, IDN2_NONTRANSITIONAL);
    if (!result && !has_deviation_character(domain)) result = idna_lookup(domain, IDN2_TRANSITIONAL);
    if (!result || result->empty()) return std::unexpected(UrlError::invalid_idna);
    return *result;
}

// The input is the host text without port or credentials. The order matters for special schemes:
// escapes are decoded first, IDNA maps the result, and just then are forbidden characters and IPv4
// numbers looked for, so that "%2F" or a character mapped to a delimiter cannot slip past the
// check. "0x7F.1" is lower-cased, ends in a number and becomes the IPv4 address 127.0.0.1.
std::expected<Host, UrlError> parse_host(std::string_view input, bool special) {
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') return std::unexpected(UrlError::invalid_ipv6);
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return std::unexpected(address.error());
        Host host;
        host.kind = Host::Kind::ipv6;
        host.ipv6 = *address;
        return host;
    }
    if (!special) {
        for (const char c : input) {
            if (is_forbidden_host(static_cast<unsigned char>(c)))
                return std::unexpected(UrlError::invalid_domain_character);
        }
        Host host;
        host.kind = Host::Kind::opaque;
        percent_encode_into(host.name, input, in_c0_set);
        return host;
    }
    // Percent-decoding can produce bytes that are not UTF-8 even from valid input, so the text is
    // repaired again before IDNA sees it.
    const std::string domain = to_valid_utf8(percent_decode(input), Replacement::maximal_subpart);
    auto ascii = domain_to_ascii(domain);
    if (!ascii) return std::unexpected(ascii.error());
    for (const char c : *ascii) {
        if (is_forbidden_domain(static_cast<unsigned char>(c)))
            return std::unexpected(UrlError::invalid_domain_character);
    }
    if (ends_in_a_number(*ascii)) {
        auto ipv4 = parse_ipv4(*ascii);
        if (!ipv4) return std::unexpected(ipv4.error());
        Host host;
        host.kind = Host::Kind::ipv4;
        host.ipv4 = *ipv4;
        return host;
    }
    Host host;
    host.kind = Host::Kind::domain;
    host.name = std::move(*ascii);
    return host;
}

// ---- The state machine ------------------------------------------------------

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

// The escaped spelling of a dot counts as a dot, so "%2E%2e" acts like ".." and cannot survive in
// the path as an ordinary segment.
bool is_single_dot(std::string_view s) { return s == "." || ascii_lowercase(s) == "%2e"; }
bool is_double_dot(std::string_view s) {
    const std::string l = ascii_lowercase(s);
    return l == ".." || l == ".%2e" || l == "%2e." || l == "%2e%2e";
}
// '|' is accepted as an old spelling of ':'; end_segment rewrites it to ':' when the letter is the
// first segment of a file path.
bool is_drive_letter(std::string_view s) { return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|'); }
bool is_normalized_drive_letter(std::string_view s) { return is_drive_letter(s) && s[1] == ':'; }

enum class State {
    scheme_start,
    scheme,
    special_authority_slashes,
    special_authority_ignore_slashes,
    path_or_authority,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

// One member per group of states; each reads the code point at p_ and may step p_ back to
// read it again in the next state. A handler gives the error that ends the parse, if any.
class Parser {
public:
    explicit Parser(std::string input) : in_(std::move(input)) {}

    // Feeds each byte and then kEof to the current state. The result is moved out of url_, so a
    // Parser can be run once.
    std::expected<Url, UrlError> run() {
        const auto size = static_cast<std::ptrdiff_t>(in_.size());
        for (p_ = 0;; ++p_) {
            if (const auto error = step(at(p_))) return std::unexpected(*error);
            if (p_ >= size) break;
        }
        return std::move(url_);
    }

private:
    using Failure = std::optional<UrlError>;

    Failure step(int c) {
        switch (state_) {
            case State::scheme_start:
            case State::scheme:
                return scheme(c);
            case State::special_authority_slashes:
            case State::special_authority_ignore_slashes:
            case State::path_or_authority:
                authority_slashes(c);
                return std::nullopt;
            case State::authority:
                return authority(c);
            case State::host:
                return host(c);
            case State::port:
                return port(c);
            case State::file:
            case State::file_slash:
            case State::file_host:
                return file(c);
            case State::path_start:
            case State::path:
            case State::opaque_path:
                path(c);
                return std::nullopt;
            case State::query:
            case State::fragment:
                query_or_fragment(c);
                return std::nullopt;
        }
        return std::nullopt;
    }

    Failure scheme(int c) {
        if (state_ == State::scheme_start) {
            // Without a scheme letter at the start the text could be a relative reference, which
            // needs a base to resolve.
            if (!is_alpha(c)) return UrlError::relative_without_base;
            buffer_ += ascii_lower(static_cast<char>(c));
            state_ = State::scheme;
        } else if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
            buffer_ += ascii_lower(static_cast<char>(c));
        } else if (c == ':') {
            url_.scheme = std::move(buffer_);
            buffer_.clear();
            special_ = is_special_scheme(url_.scheme);
            if (url_.scheme == "file") {
                state_ = State::file;
            } else if (special_) {
                state_ = State::special_authority_slashes;
            } else if (at(p_ + 1) == '/') {
                state_ = State::path_or_authority;
                ++p_;
            } else {
                url_.opaque_path = true;
                // An opaque path is kept as one string in path[0]; the opaque_path state appends
                // to that element, so it has to exist before the state is entered.
                url_.path.assign(1, std::string());
                state_ = State::opaque_path;
            }
        } else {
            return UrlError::relative_without_base;
        }
        return std::nullopt;
    }

    void authority_slashes(int c) {
        switch (state_) {
            case State::special_authority_slashes:
                state_ = State::special_authority_ignore_slashes;
                if (c == '/' && at(p_ + 1) == '/') {
                    ++p_;
                } else {
                    --p_;
                }
                break;
            case State::special_authority_ignore_slashes:
                if (c != '/' && c != '\\') {
                    state_ = State::authority;
                    --p_;
                }
                break;
            default:  // path_or_authority
                if (c == '/') {
                    state_ = State::authority;
                } else {
                    state_ = State::path;
                    --p_;
                }
                break;
        }
    }

    bool ends_authority(int c) const {
        return c == kEof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\');
    }

    // Credentials and host look alike until an '@' or the end of the authority is seen, so bytes
    // are collected in buffer_ first. At '@' the buffer becomes credentials; at the end it is
    // dropped and the same bytes are read again by the host state.
    Failure authority(int c) {
        if (c == '@') {
            // An earlier '@' turned out to belong to the credentials, so it is put back in encoded
            // form: "a@b@c" gives the user name "a%40b" and the host "c".
            if (at_sign_seen_) buffer_.insert(0, "%40");
            at_sign_seen_ = true;
            for (const char ch : buffer_) {
                // The first ':' divides user name from password and is dropped. The flag is a
                // member, so the division holds across several '@', and later colons are encoded
                // into the password.
                if (ch == ':' && !password_token_seen_) {
                    password_token_seen_ = true;
                    continue;
                }
                std::string& target = password_token_seen_ ? url_.password : url_.username;
                percent_encode_into(target, std::string_view(&ch, 1), in_userinfo_set);
            }
            buffer_.clear();
        } else if (ends_authority(c)) {
            if (at_sign_seen_ && buffer_.empty()) return UrlError::empty_host;
            p_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
            buffer_.clear();
            state_ = State::host;
        } else {
            buffer_ += static_cast<char>(c);
        }
        return std::nullopt;
    }

    Failure host(int c) {
        // Colons within brackets belong to an IPv6 address and do not start the port.
        if (c == ':' && !inside_brackets_) {
            if (buffer_.empty()) return UrlError::empty_host;
            auto host = parse_host(buffer_, special_);
            if (!host) return host.error();
            url_.host = std::move(*host);
            buffer_.clear();
            state_ = State::port;
        } else if (ends_authority(c)) {
            // The delimiter is left for path_start, which has to see whether it is a slash, '?' or
            // '#'.
            --p_;
            if (special_ && buffer_.empty()) return UrlError::empty_host;
            if (buffer_.empty()) {
                url_.host = Host{};
            } else {
                auto host = parse_host(buffer_, special_);
                if (!host) return host.error();
                url_.host = std::move(*host);
            }
            buffer_.clear();
            state_ = State::path_start;
        } else {
            if (c == '[') inside_brackets_ = true;
            if (c == ']') inside_brackets_ = false;
            buffer_ += static_cast<char>(c);
        }
        return std::nullopt;
    }

    Failure port(int c) {
        if (is_digit(c)) {
            buffer_ += static_cast<char>(c);
            return std::nullopt;
        }
        if (!ends_authority(c)) return UrlError::invalid_port;
        if (!buffer_.empty()) {
            std::uint32_t port = 0;
            for (const char d : buffer_) {
                port = port * 10 + static_cast<std::uint32_t>(d - '0');
                // Checked after each digit, so the sum cannot overflow however many digits follow;
                // leading zeros are harmless and "00080" reads as 80.
                if (port > 65535) return UrlError::invalid_port;
            }
            if (default_port(url_.scheme) == port) {
                url_.port.reset();
            } else {
                url_.port = static_cast<std::uint16_t>(port);
            }
            buffer_.clear();
        }
        state_ = State::path_start;
        --p_;
        return std::nullopt;
    }

    Failure file(int c) {
        if (state_ == State::file) url_.host = Host{};
        if (state_ != State::file_host) {
            if (c == '/' || c == '\\') {
                state_ = state_ == State::file ? State::file_slash : State::file_host;
            } else {
                state_ = State::path;
                --p_;
            }
            return std::nullopt;
        }
        if (c != kEof && c != '/' && c != '\\' && c != '?' && c != '#') {
            buffer_ += static_cast<char>(c);
            return std::nullopt;
        }
        --p_;
        if (is_drive_letter(buffer_)) {
            state_ = State::path;
        } else if (buffer_.empty()) {
            url_.host = Host{};
            state_ = State::path_start;
        } else {
            auto host = parse_host(buffer_, true);
            if (!host) return host.error();
            // "localhost" means the same as no host in a file URL, so both are stored as the empty
            // host.
            if (host->kind == Host::Kind::domain && host->name == "localhost") host = Host{};
            url_.host = std::move(*host);
            buffer_.clear();
            state_ = State::path_start;
        }
        return std::nullopt;
    }

    // After a path: '?' starts the query, '#' the fragment; true when one of them did.
    bool start_query_or_fragment(int c) {
        if (c == '?') {
            url_.query.emplace();
            state_ = State::query;
        } else if (c == '#') {
            url_.fragment.emplace();
            state_ = State::fragment;
        } else {
            return false;
        }
        return true;
    }

    void path(int c) {
        if (state_ == State::path_start) {
            path_start(c);
        } else if (state_ == State::opaque_path) {
            if (!start_query_or_fragment(c) && c != kEof) {
                const char ch = static_cast<char>(c);
                percent_encode_into(url_.path[0], std::string_view(&ch, 1), in_c0_set);
            }
        } else if (c == kEof || c == '/' || (special_ && c == '\\') || c == '?' || c == '#') {
            // The flag says whether another segment follows. A final "." or ".." without a slash
            // after it must leave an empty segment, so that the path still ends in '/'.
            end_segment(c == '/' || (special_ && c == '\\'));
            start_query_or_fragment(c);
        } else {
            const char ch = static_cast<char>(c);
            percent_encode_into(buffer_, std::string_view(&ch, 1), in_path_set);
        }
    }

    void path_start(int c) {
        if (special_) {
            state_ = State::path;
            if (c != '/' && c != '\\') --p_;
        } else if (!start_query_or_fragment(c) && c != kEof) {
            state_ = State::path;
            if (c != '/') --p_;
        }
    }

    // A segment ends: "." and ".." act on the path, any other is appended.
    void end_segment(bool slash) {
        if (is_double_dot(buffer_)) {
            shorten_path();
            if (!slash) url_.path.emplace_back();
        } else if (is_single_dot(buffer_) && !slash) {
            url_.path.emplace_back();
        } else if (!is_single_dot(buffer_)) {
            if (url_.scheme == "file" && url_.path.empty() && is_drive_letter(buffer_)) buffer_[1] = ':';
            url_.path.push_back(std::move(buffer_));
        }
        // Also puts the moved-from string back into a known empty state for the next segment.
        buffer_.clear();
    }

    void query_or_fragment(int c) {
        if (state_ == State::fragment) {
            if (c != kEof) {
                const char ch = static_cast<char>(c);
                percent_encode_into(*url_.fragment, std::string_view(&ch, 1), in_fragment_set);
            }
            return;
        }
        if (c != '#' && c != kEof) {
            buffer_ += static_cast<char>(c);
            return;
        }
        // The query is encoded as a whole when it ends. Special schemes also encode the
        // apostrophe.
        percent_encode_into(*url_.query, buffer_, special_ ? in_special_query_set : in_query_set);
        buffer_.clear();
        if (c == '#') {
            url_.fragment.emplace();
            state_ = State::fragment;
        }
    }

    // Out-of-range positions read as kEof, so handlers may look one byte ahead without checking
    // the length.
    int at(std::ptrdiff_t i) const {
        if (i < 0 || i >= static_cast<std::ptrdiff_t>(in_.size())) return kEof;
        return static_cast<unsigned char>(in_[static_cast<std::size_t>(i)]);
    }

    void shorten_path() {
        if (url_.scheme == "file" && url_.path.size() == 1 && is_normalized_drive_letter(url_.path[0])) return;
        if (!url_.path.empty()) url_.path.pop_back();
    }

    std::string in_;
    std::ptrdiff_t p_ = 0;
    State state_ = State::scheme_start;
    // Text of the component being read. It is empty whenever a new state starts, apart from the
    // first scheme letter and a drive letter handed from file_host to path, so each handler must
    // clear it before moving on.
    std::string buffer_;
    bool special_ = false;
    bool at_sign_seen_ = false;
    bool inside_brackets_ = false;
    bool password_token_seen_ = false;
    Url url_;
};

bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

}  // namespace

std::string Host::serialize() const {
    switch (kind) {
        case Kind::domain:
        case Kind::opaque:
            return name;
        case Kind::ipv4:
            return std::to_string(ipv4 >> 24) + '.' + std::to_string((ipv4 >> 16) & 0xFF) + '.' +
                   std::to_string((ipv4 >> 8) & 0xFF) + '.' + std::to_string(ipv4 & 0xFF);
        case Kind::ipv6:
            return serialize_ipv6(ipv6);
        case Kind::empty:
            break;
    }
    return {};
}

std::expected<Url, UrlError> Url::parse(std::string_view input) {
    // Checked on the raw input, before trimming, so surrounding spaces count towards the limit.
    if (input.size() > std::numeric_limits<std::uint32_t>::max()) return std::unexpected(UrlError::overflow);
    while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
    std::string cleaned;
    cleaned.reserve(input.size());
    // Tabs and line breaks are dropped anywhere in the text, even inside the scheme or host, so
    // the state machine meets none of them unescaped.
    for (const char c : input) {
        if (c != '\t' && c != '\n' && c != '\r') cleaned += c;
    }
    // Invalid UTF-8 is replaced before parsing; the parser then encodes single bytes, and the
    // escapes it adds together spell valid UTF-8.
    return Parser(to_valid_utf8(cleaned, Replacement::maximal_subpart)).run();
}

// Each segment brings its own leading '/', so one empty segment gives "/" and an empty list gives
// "". An opaque path has no added slash.
std::string Url::path_text() const {
    if (opaque_path) return path.empty() ? std::string() : path[0];
    std::string out;
    for (const auto& segment : path) {
        out += '/';
        out += segment;
    }
    return out;
}

// Gives "" both for a missing host and for an empty one; check host itself to tell them apart.
std::string Url::host_text() const { return host ? host->serialize() : std::string(); }

std::string Url::serialize() const {
    std::string out = scheme + ':';
    if (host) {
        out += "//";
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) out += ':' + password;
            out += '@';
        }
        out += host->serialize();
        if (port) out += ':' + std::to_string(*port);
    } else if (!opaque_path && path.size() > 1 && path[0].empty()) {
        out += "/.";
    }
    out += path_text();
    if (query) out += '?' + *query;
    if (fragment) out += '#' + *fragment;
    return out;
}

}  // namespace tessarin::platform
