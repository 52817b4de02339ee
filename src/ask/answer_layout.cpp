#include "src/ask/answer_layout.hpp"

#include <algorithm>
#include <cstddef>

#include "platform/byte_blocks.hpp"
#include "platform/utf8_text.hpp"
#include "protocol/text_utils.hpp"
#include "src/ui/lines.hpp"

namespace tessarin::ask {

namespace {

constexpr std::string_view kMargin = "  ";

/// Scalar values; a byte that is no UTF-8 character counts as one.
std::size_t count_chars(std::string_view s) {
    namespace blocks = platform::byte_blocks;
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < s.size(); ++count) {
        // Blocks of ASCII are a character a byte.
        const std::size_t ascii = blocks::pass(s, pos, [](const blocks::Block& b) { return b.values < 0; });
        count += ascii - pos;
        pos = ascii;
        if (pos >= s.size()) break;
        if (static_cast<unsigned char>(s[pos]) < 0x80 || !platform::decode_utf8(s, pos)) ++pos;
    }
    return count;
}

/// The byte length of the leading white space of `line`.
std::size_t leading_white_space(std::string_view line) {
    return static_cast<std::size_t>(platform::trim_white_space(line).data() - line.data());
}

}  // namespace

std::string layout_answer_text(std::string_view text, std::uint16_t width, std::span<const std::size_t> display_lines) {
    const std::size_t room = width > 4 ? std::size_t{width} - 4 : 0;
    std::string out;
    // Room for the text and, for each row of a full width, its line feed and
    // margin: a long answer is not copied again and again as it grows.
    out.reserve(text.size() + (text.size() / std::max<std::size_t>(room, 16) + 1) * (1 + kMargin.size()));
    bool first_row = true;
    const auto emit = [&](std::string_view row) {
        if (!first_row) out += '\n';
        first_row = false;
        out += kMargin;
        out += row;
    };
    std::size_t number = 0;
    for (const std::string_view line : ui::lines::split_lines(text)) {
        const bool display = !display_lines.empty() && display_lines.front() == number;
        if (display) display_lines = display_lines.subspan(1);
        ++number;
        const std::size_t indent = leading_white_space(line);
        if (display || count_chars(line) <= room || line.substr(indent).starts_with("$$")) {
            emit(line);
            continue;
        }
        // One space of indent for every byte of leading white space.
        std::string row(indent, ' ');
        std::size_t row_chars = indent;
        bool has_word = false;
        protocol::WhitespaceWords words{line};
        while (const auto word = protocol::next_whitespace_word(words)) {
            const std::size_t word_chars = count_chars(*word);
            if (!has_word) {
                row += *word;
                row_chars += word_chars;
                has_word = true;
            } else if (row_chars + 1 + word_chars <= room) {
                row += ' ';
                row += *word;
                row_chars += 1 + word_chars;
            } else {
                emit(row);
                row.assign(indent, ' ');
                row += *word;
                row_chars = indent + word_chars;
            }
        }
        emit(row);
    }
    return out;
}

}  // namespace tessarin::ask
