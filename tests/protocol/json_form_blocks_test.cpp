#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "platform/cpu_features.hpp"
#include "protocol/json_form_blocks.hpp"

using namespace tessarin::protocol::json_blocks;

namespace {

// The marks of a block told a byte at a time.
BlockMarks marks_byte_by_byte(std::string_view block) {
    BlockMarks m;
    bool inside = false;
    for (std::size_t i = 0; i < 64; ++i) {
        const auto c = static_cast<unsigned char>(block[i]);
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (c == '"') {
            m.quotes |= bit;
            inside = !inside;
        }
        if (inside) m.parity |= bit;
        if (c < 0x20 || c >= 0x80 || c == '\\') m.unusual |= bit;
        if (std::string_view(" .E+-").find(static_cast<char>(c)) != std::string_view::npos) m.loose |= bit;
        if (c >= '0' && c <= '9') m.digits |= bit;
        if (c == 'e') m.small_e |= bit;
        if (c == ',') m.commas |= bit;
    }
    return m;
}

}  // namespace

TEST(FormBlocks, EveryWayOfMarkingABlockMarksItAsByteByByte) {
    // Bytes around each edge the tests draw: the controls and the space, the
    // digits' neighbours, the top of ASCII and the bytes past it.
    const std::string alphabet = "\"\\,.eE+- \x1f\x7f\x80\xc2\xff/0123456789:{}[]atrux\t\n";
    std::mt19937 random(20261218);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> any_byte(0, 255);
    for (int round = 0; round < 4000; ++round) {
        std::string block(64, ' ');
        for (char& c : block) c = round % 2 == 0 ? alphabet[pick(random)] : static_cast<char>(any_byte(random));
        const BlockMarks expected = marks_byte_by_byte(block);
        EXPECT_EQ(block_marks(block.data()), expected) << block;
#if defined(__x86_64__)
        if (tessarin::platform::has_wide_vectors()) {
            EXPECT_EQ(wide_block_marks(block.data()), expected) << block;
        }
#endif
    }
}
