#include "protocol/text_utils.hpp"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <optional>

#include "platform/utf8_text.hpp"

namespace tessarin::protocol {

namespace {

// One character from the front of `text`: its code point and byte length.
// A malformed byte is taken alone, so no input is lost or read past.
std::pair<char32_t, std::size_t> decode(std::string_view text) {
    std::size_t pos = 0;
    const char32_t c = platform::decode_utf8_lossy(text, pos);
    return {c, pos};
}

}  // namespace

std::string remove_whitespace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const auto [c, len] = decode(text.substr(pos));
        if (!is_white_space(c)) out.append(text.substr(pos, len));
        pos += len;
    }
    return out;
}

bool equal_but_whitespace(std::string_view a, std::string_view b) {
    // The bytes of one text as remove_whitespace writes them, one at a time.
    struct Bytes {
        std::string_view text;
        std::size_t pos = 0;
        std::string_view character;
        std::optional<char> next() {
            while (character.empty()) {
                if (pos >= text.size()) return std::nullopt;
                const auto [c, len] = decode(text.substr(pos));
                if (!is_white_space(c)) character = text.substr(pos, len);
                pos += len;
            }
            const char byte = character.front();
            character.remove_prefix(1);
            return byte;
        }
    };
    Bytes left{a, 0, {}};
    Bytes right{b, 0, {}};
    for (;;) {
        const auto x = left.next();
        if (x != right.next()) return false;
        if (!x) return true;
    }
}

std::optional<std::string_view> next_whitespace_word(WhitespaceWords& state) {
    while (!state.finished) {
        std::string_view piece;
        std::size_t pos = 0;
        bool found = false;
        const std::string_view rest = state.rest;
        while (pos < rest.size()) {
            // ASCII, the bulk of most texts, needs no decoding: its white
            // space is the space and TAB to CR.
            const auto byte = static_cast<unsigned char>(rest[pos]);
            const bool ascii = byte < 0x80;
            if (ascii && byte != ' ' && (byte < 0x09 || byte > 0x0D)) {
                ++pos;
                continue;
            }
            const auto [c, len] = ascii ? std::pair<char32_t, std::size_t>{byte, 1} : decode(rest.substr(pos));
            if (is_white_space(c)) {
                piece = state.rest.substr(0, pos);
                state.rest.remove_prefix(pos + len);
                found = true;
                break;
            }
            pos += len;
        }
        if (!found) {
            piece = state.rest;
            state.rest = {};
            state.finished = true;
        }
        if (!piece.empty()) return piece;
    }
    return std::nullopt;
}

std::optional<std::size_t> usage_table_column_width(std::span<const UsageRow> rows, std::size_t column) {
    if (column >= 5) std::abort();  // a caller's fault: the table has five columns
    if (rows.empty()) return std::nullopt;
    std::size_t widest = 0;
    for (const auto& row : rows) {
        const auto& cell = row[column];
        const auto chars = static_cast<std::size_t>(std::count_if(cell.begin(), cell.end(), [](char b) {
            const auto u = static_cast<unsigned char>(b);
            return u < 0x80 || u > 0xBF;
        }));
        widest = std::max(widest, chars);
    }
    return widest;
}

}  // namespace tessarin::protocol
