#include "platform/terminal_safe.hpp"

#include <cstdint>

#include "platform/byte_words.hpp"
#include "platform/utf8_text.hpp"

namespace tessarin::platform {

namespace {

/// True when the last bytes of `out` are one whole multi-byte character that
/// ends in its last byte.
bool ends_in_character(std::string_view out) {
    for (std::size_t len = 2; len <= 4 && len <= out.size(); ++len) {
        if (platform::utf8_sequence_length(out, out.size() - len) == len) return true;
    }
    return false;
}

}  // namespace

std::string terminal_safe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // Printable ASCII is never removed and joins nothing: copied a run at a time.
        std::size_t run = i;
        while (run < text.size() && text[run] >= 0x20 && text[run] < 0x7F) ++run;
        if (run > i) {
            out.append(text, i, run - i);
            i = run;
            continue;
        }
        std::size_t next = i;
        const auto c = platform::decode_utf8(text, next);
        if (!c) {
            // Not UTF-8: kept, as it cannot form a character where it stands. Where a
            // removed character stood between it and a lone lead byte, the two would
            // join into one (a C1 control, a bidi override), so then it goes too.
            out += text[i];
            if (ends_in_character(out)) out.pop_back();
            ++i;
            continue;
        }
        if (!terminal_safe_removes(*c)) out.append(text, i, next - i);
        i = next;
    }
    return out;
}

void terminal_safe_in_place(std::string& text) {
    // While nothing has been removed, what terminal_safe would have written
    // so far is the text itself: its first change is found without writing.
    namespace words = platform::byte_words;
    std::size_t i = 0;
    while (i < text.size()) {
        // Words of printable ASCII are passed whole.
        if (i + 8 <= text.size()) {
            const std::uint64_t word = words::load(text.data() + i);
            if ((words::has_below(word, 0x20) | words::has_above(word, 0x7E)) == 0) {
                i += 8;
                continue;
            }
        }
        if (text[i] >= 0x20 && text[i] < 0x7F) {
            ++i;
            continue;
        }
        std::size_t next = i;
        const auto c = platform::decode_utf8(text, next);
        if (c ? terminal_safe_removes(*c) : ends_in_character(std::string_view(text).substr(0, i + 1))) {
            text = terminal_safe(text);
            return;
        }
        i = c ? next : i + 1;
    }
}

}  // namespace tessarin::platform
