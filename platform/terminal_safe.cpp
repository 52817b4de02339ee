#include "platform/terminal_safe.hpp"

#include <cstdint>

#include "platform/byte_blocks.hpp"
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

/// The lanes of a block that hold no printable ASCII.
auto not_printable(const platform::byte_blocks::Block& b) noexcept { return (b.values < 0x20) | (b.bytes == 0x7F); }

}  // namespace

std::string terminal_safe(std::string_view text) {
    namespace blocks = platform::byte_blocks;
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // Printable ASCII is never removed and joins nothing: copied a run at a time.
        std::size_t run = blocks::pass(text, i, not_printable);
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

bool is_terminal_safe(std::string_view text) noexcept {
    // What terminal_safe writes of a text is the text itself up to its first change.
    namespace blocks = platform::byte_blocks;
    std::size_t i = 0;
    while (i < text.size()) {
        // Blocks of printable ASCII are passed whole.
        i = blocks::pass(text, i, not_printable);
        if (i >= text.size()) break;
        if (text[i] >= 0x20 && text[i] < 0x7F) {
            ++i;
            continue;
        }
        std::size_t next = i;
        const auto c = platform::decode_utf8(text, next);
        if (c ? terminal_safe_removes(*c) : ends_in_character(text.substr(0, i + 1))) return false;
        i = c ? next : i + 1;
    }
    return true;
}

void terminal_safe_in_place(std::string& text) {
    if (!is_terminal_safe(text)) text = terminal_safe(text);
}

}  // namespace tessarin::platform
