#include "term/input_decoder.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <utility>
#include <variant>

#include "platform/utf8_text.hpp"

namespace tessarin::term {
namespace {

constexpr char kEsc = '\x1b';
constexpr std::string_view kPasteEnd = "\x1b[201~";

/// What one attempt to decode at the front of the held bytes gives.
struct Parsed {
    enum Status { event, skip, incomplete, paste_start } status = incomplete;
    std::size_t length = 0;
    Event value{};
};

Parsed incomplete() { return {Parsed::incomplete, 0, {}}; }
Parsed skip(std::size_t length) { return {Parsed::skip, length, {}}; }
Parsed key(std::size_t length, KeyCode code, KeyModifier mods = KeyModifier::none) {
    return {Parsed::event, length, KeyEvent{.code = code, .modifiers = mods}};
}
Parsed character(std::size_t length, char32_t ch, KeyModifier mods = KeyModifier::none) {
    return {Parsed::event, length, KeyEvent{.code = KeyCode::character, .modifiers = mods, .ch = ch}};
}
Parsed function_key(std::size_t length, int number, KeyModifier mods = KeyModifier::none) {
    return {Parsed::event, length,
            KeyEvent{.code = KeyCode::function, .modifiers = mods, .function = static_cast<std::uint8_t>(number)}};
}

/// The modifier parameter of xterm's sequences: 1 + a bit set of Shift (1),
/// Alt (2), Control (4); higher bits (Meta, Super) are not told apart.
KeyModifier modifier_param(std::uint32_t value) {
    if (value < 2) return KeyModifier::none;
    return static_cast<KeyModifier>((value - 1) & 7);
}

/// A single byte, or one UTF-8 character, as a key.
Parsed plain(std::string_view s, bool settle) {
    const auto b = static_cast<unsigned char>(s[0]);
    switch (b) {
        case 0x00:
            return character(1, ' ', KeyModifier::control);
        case 0x08:
            return key(1, KeyCode::backspace);
        case 0x09:
            return key(1, KeyCode::tab);
        case 0x0D:
            return key(1, KeyCode::enter);
        case 0x1B:
            return key(1, KeyCode::esc);
        case 0x7F:
            return key(1, KeyCode::backspace);
        default:
            break;
    }
    if (b < 0x1B) return character(1, U'a' + (b - 1), KeyModifier::control);
    if (b < 0x20) return character(1, U"\\]^_"[b - 0x1C], KeyModifier::control);
    if (b < 0x80) return character(1, b);
    // A sequence cut off by the end of what has arrived may still be completed.
    const platform::Utf8Scan scan = platform::utf8_scan(s, 0);
    if (scan.truncated) return settle ? skip(scan.length) : incomplete();
    std::size_t pos = 0;
    const auto ch = scan.valid ? platform::decode_utf8(s, pos) : std::nullopt;
    return ch ? character(pos, *ch) : skip(1);
}

/// The keys of `CSI n ~` (and rxvt's `CSI n ^`, `$`, `@`).
Parsed tilde_key(std::size_t length, std::uint32_t n, KeyModifier mods) {
    switch (n) {
        case 1:
        case 7:
            return key(length, KeyCode::home, mods);
        case 2:
            return key(length, KeyCode::insert, mods);
        case 3:
            return key(length, KeyCode::delete_, mods);
        case 4:
        case 8:
            return key(length, KeyCode::end, mods);
        case 5:
            return key(length, KeyCode::page_up, mods);
        case 6:
            return key(length, KeyCode::page_down, mods);
        default:
            break;
    }
    // F1-F20 with the gaps of the VT220's numbering.
    static constexpr std::array<std::uint8_t, 35> kFunction = {0,  0,  0,  0, 0,  0,  0, 0,  0,  0,  0, 1,
                                                               2,  3,  4,  5, 0,  6,  7, 8,  9,  10, 0, 11,
                                                               12, 13, 14, 0, 15, 16, 0, 17, 18, 19, 20};
    if (n < kFunction.size() && kFunction[n] != 0) return function_key(length, kFunction[n], mods);
    return skip(length);
}

/// The keys named by a final byte in CSI and SS3 alike.
std::optional<KeyCode> final_key(char final) {
    switch (final) {
        case 'A':
            return KeyCode::up;
        case 'B':
            return KeyCode::down;
        case 'C':
            return KeyCode::right;
        case 'D':
            return KeyCode::left;
        case 'H':
            return KeyCode::home;
        case 'F':
            return KeyCode::end;
        case 'E':
            return KeyCode::keypad_begin;
        default:
            return std::nullopt;
    }
}

int final_function(char final) { return final >= 'P' && final <= 'S' ? final - 'P' + 1 : 0; }

std::uint16_t coordinate(std::uint32_t one_based) {
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(one_based == 0 ? 0 : one_based - 1, 0xFFFF));
}

/// A mouse report: `b` as xterm encodes it, 1-based coordinates.
Parsed mouse(std::size_t length, std::uint32_t b, std::uint32_t x, std::uint32_t y, bool release) {
    MouseEvent m{.column = coordinate(x), .row = coordinate(y)};
    if (b & 4) m.modifiers |= KeyModifier::shift;
    if (b & 8) m.modifiers |= KeyModifier::alt;
    if (b & 16) m.modifiers |= KeyModifier::control;
    const std::uint32_t low = b & 3;
    if (b & 64) {
        static constexpr MouseKind kWheels[] = {MouseKind::wheel_up, MouseKind::wheel_down, MouseKind::wheel_left,
                                                MouseKind::wheel_right};
        if (b & 128) return skip(length);  // buttons 10 and 11: neither wheel nor one of the three
        m.kind = kWheels[low];
        return {Parsed::event, length, m};
    }
    m.button = (b & 128) || low == 3 ? MouseButton::other : static_cast<MouseButton>(low);
    if (b & 32) {
        m.kind = low == 3 ? MouseKind::move : MouseKind::drag;
    } else {
        m.kind = release || low == 3 ? MouseKind::release : MouseKind::press;
    }
    return {Parsed::event, length, m};
}

struct Params {
    std::array<std::uint32_t, 4> values{};
    std::size_t count = 0;

    std::uint32_t at(std::size_t i, std::uint32_t fallback) const { return i < count ? values[i] : fallback; }
};

/// Numbers separated by ';'; sub-parameters after ':' are ignored; each
/// number saturates instead of overflowing.
Params read_params(std::string_view text) {
    Params p;
    if (text.empty()) return p;
    std::uint32_t value = 0;
    bool sub = false;
    for (const char c : text) {
        if (c == ';') {
            if (p.count < p.values.size()) p.values[p.count++] = value;
            value = 0;
            sub = false;
        } else if (c == ':') {
            sub = true;
        } else if (c >= '0' && c <= '9' && !sub) {
            value = value > 100000000 ? value : value * 10 + static_cast<std::uint32_t>(c - '0');
        }
    }
    if (p.count < p.values.size()) p.values[p.count++] = value;
    return p;
}

/// ESC [ …: s[0] is ESC, s[1] '['.
Parsed csi(std::string_view s, bool settle) {
    if (s.size() < 3) return settle ? character(2, '[', KeyModifier::alt) : incomplete();
    // The Linux console's F1-F5: ESC [ [ A … E.
    if (s[2] == '[') {
        if (s.size() < 4) return settle ? skip(3) : incomplete();
        return s[3] >= 'A' && s[3] <= 'E' ? function_key(4, s[3] - 'A' + 1) : skip(4);
    }
    // The mouse report of terminals without SGR coordinates: ESC [ M and three
    // bytes, each 32 more than its value.
    if (s[2] == 'M') {
        if (s.size() < 6) return settle ? skip(s.size()) : incomplete();
        auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i])); };
        const auto value = [&](std::size_t i) { return byte(i) < 32 ? 0u : byte(i) - 32; };
        return mouse(6, value(3), value(4), value(5), false);
    }
    std::size_t i = 2;
    while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3F) ++i;
    const std::string_view params = s.substr(2, i - 2);
    const char prefix = !params.empty() && params[0] >= '<' ? params[0] : '\0';
    // rxvt ends its Shift forms with '$', which is an intermediate byte elsewhere.
    if (prefix == '\0' && i < s.size() && s[i] == '$') {
        return tilde_key(i + 1, read_params(params).at(0, 0), KeyModifier::shift);
    }
    while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F) ++i;
    if (i == s.size()) return settle ? skip(i) : incomplete();
    const char final = s[i];
    const std::size_t length = i + 1;
    // A byte that can end no sequence breaks it off; it is decoded on its own.
    if (final < 0x40 || final > 0x7E) return skip(i);
    if (i != 2 + params.size()) return skip(length);  // intermediates: nothing a key sends
    const Params p = read_params(prefix ? params.substr(1) : params);
    if (prefix == '<') {
        if ((final != 'M' && final != 'm') || p.count != 3) return skip(length);
        return mouse(length, p.values[0], p.values[1], p.values[2], final == 'm');
    }
    if (prefix) return skip(length);  // replies to queries we never send
    const KeyModifier mods = modifier_param(p.at(1, 1));
    if (const auto code = final_key(final)) return key(length, *code, mods);
    if (const int f = final_function(final)) return function_key(length, f, mods);
    switch (final) {
        case '~': {
            const std::uint32_t n = p.at(0, 0);
            if (n == 200) return {Parsed::paste_start, length, {}};
            return tilde_key(length, n, mods);
        }
        case '^':
            return tilde_key(length, p.at(0, 0), KeyModifier::control);
        case '@':
            return tilde_key(length, p.at(0, 0), KeyModifier::control | KeyModifier::shift);
        case 'Z':
            return key(length, KeyCode::back_tab, mods | KeyModifier::shift);
        case 'G':
            return key(length, KeyCode::keypad_begin, mods);  // the Linux console's keypad 5
        case 'I':
            return {Parsed::event, length, FocusEvent{true}};
        case 'O':
            return {Parsed::event, length, FocusEvent{false}};
        // rxvt's Shift-arrows.
        case 'a':
            return key(length, KeyCode::up, KeyModifier::shift);
        case 'b':
            return key(length, KeyCode::down, KeyModifier::shift);
        case 'c':
            return key(length, KeyCode::right, KeyModifier::shift);
        case 'd':
            return key(length, KeyCode::left, KeyModifier::shift);
        default:
            return skip(length);
    }
}

/// ESC O …: the application-mode cursor and keypad keys.
Parsed ss3(std::string_view s, bool settle) {
    std::size_t i = 2;
    while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) ++i;
    if (i == s.size()) return settle ? (i == 2 ? character(2, 'O', KeyModifier::alt) : skip(i)) : incomplete();
    const char final = s[i];
    if (final < 0x20 || final > 0x7E) return i == 2 ? character(2, 'O', KeyModifier::alt) : skip(i);
    const std::size_t length = i + 1;
    const Params p = read_params(s.substr(2, i - 2));
    const KeyModifier mods = modifier_param(p.count ? p.values[p.count - 1] : 1);
    if (const auto code = final_key(final)) return key(length, *code, mods);
    if (const int f = final_function(final)) return function_key(length, f, mods);
    switch (final) {
        case 'M':
            return key(length, KeyCode::enter, mods);
        case 'I':
            return key(length, KeyCode::tab, mods);
        case ' ':
            return character(length, ' ', mods);
        case 'X':
            return character(length, '=', mods);
        // rxvt's Ctrl-arrows.
        case 'a':
            return key(length, KeyCode::up, KeyModifier::control);
        case 'b':
            return key(length, KeyCode::down, KeyModifier::control);
        case 'c':
            return key(length, KeyCode::right, KeyModifier::control);
        case 'd':
            return key(length, KeyCode::left, KeyModifier::control);
        default:
            break;
    }
    // The application keypad: * + , - . / and the digits.
    if (final >= 'j' && final <= 'y') return character(length, U"*+,-./0123456789"[final - 'j'], mods);
    return skip(length);
}

/// ESC and what follows it.
Parsed escape(std::string_view s, bool settle) {
    if (s.size() < 2) return settle ? key(1, KeyCode::esc) : incomplete();
    switch (s[1]) {
        case '[':
            return csi(s, settle);
        case 'O':
            return ss3(s, settle);
        case '\t':
            return key(2, KeyCode::back_tab, KeyModifier::shift);  // the Linux console's Shift-Tab
        default:
            break;
    }
    // Alt and a key: ESC in front of what the key alone sends. Only one ESC
    // counts as Alt, so a run of ESC bytes is Esc presses and not a deep chain.
    const std::string_view rest = s.substr(1);
    Parsed inner;
    if (rest[0] != kEsc) {
        inner = plain(rest, settle);
    } else if (rest.size() == 1) {
        inner = settle ? key(1, KeyCode::esc) : incomplete();
    } else if (rest[1] == '[' || rest[1] == 'O') {
        inner = escape(rest, settle);
    } else if (rest[1] == kEsc) {
        return key(1, KeyCode::esc);
    } else {
        inner = key(1, KeyCode::esc);
    }
    if (inner.status == Parsed::incomplete) return inner;
    auto* k = std::get_if<KeyEvent>(&inner.value);
    if (inner.status != Parsed::event || k == nullptr) return key(1, KeyCode::esc);
    k->modifiers |= KeyModifier::alt;
    inner.length += 1;
    return inner;
}

Parsed parse(std::string_view s, bool settle) { return s[0] == kEsc ? escape(s, settle) : plain(s, settle); }

}  // namespace

void InputDecoder::feed(std::string_view bytes, TimePoint now) {
    if (bytes.empty()) return;
    // Held bytes whose wait ran out before these came are settled first: an
    // ESC typed 40 ms before a letter is Esc and the letter, not Alt-letter.
    if (now - last_feed_ >= escape_wait) {
        while (auto event = take(true, false)) ready_.push_back(std::move(*event));
    }
    if (pos_ == buffer_.size()) {
        buffer_.clear();
        pos_ = 0;
    } else if (pos_ > 4096) {
        buffer_.erase(0, pos_);
        pos_ = 0;
    }
    buffer_.append(bytes);
    last_feed_ = now;
}

std::optional<Event> InputDecoder::next(TimePoint now) {
    if (!ready_.empty()) {
        Event event = std::move(ready_.front());
        ready_.pop_front();
        return event;
    }
    return take(now - last_feed_ >= escape_wait, false);
}

std::optional<InputDecoder::TimePoint> InputDecoder::deadline() const {
    if (in_paste_ || pos_ == buffer_.size()) return std::nullopt;
    return last_feed_ + escape_wait;
}

std::vector<Event> InputDecoder::finish() {
    std::vector<Event> events(std::make_move_iterator(ready_.begin()), std::make_move_iterator(ready_.end()));
    ready_.clear();
    while (auto event = take(true, true)) events.push_back(std::move(*event));
    buffer_.clear();
    pos_ = 0;
    return events;
}

std::optional<Event> InputDecoder::take(bool settle, bool finishing) {
    while (true) {
        if (in_paste_) {
            auto paste = take_paste(finishing);
            if (paste || in_paste_) return paste;
        }
        if (pos_ == buffer_.size()) return std::nullopt;
        const Parsed parsed = parse(std::string_view(buffer_).substr(pos_), settle);
        if (parsed.status == Parsed::incomplete) return std::nullopt;
        pos_ += parsed.length;
        if (parsed.status == Parsed::paste_start) in_paste_ = true;
        if (parsed.status == Parsed::event) return parsed.value;
    }
}

std::optional<Event> InputDecoder::take_paste(bool finishing) {
    const std::string_view rest = std::string_view(buffer_).substr(pos_);
    if (const auto end = rest.find(kPasteEnd); end != std::string_view::npos) {
        paste_.append(rest.substr(0, end));
        pos_ += end + kPasteEnd.size();
        in_paste_ = false;
        return PasteEvent{platform::to_valid_utf8(std::exchange(paste_, {}))};
    }
    // Keep back what may be the start of a split end marker.
    const std::size_t keep = finishing ? 0 : kPasteEnd.size() - 1;
    if (rest.size() > keep) {
        paste_.append(rest.substr(0, rest.size() - keep));
        pos_ += rest.size() - keep;
    }
    if (!finishing) return std::nullopt;
    in_paste_ = false;
    return PasteEvent{platform::to_valid_utf8(std::exchange(paste_, {}))};
}

}  // namespace tessarin::term
