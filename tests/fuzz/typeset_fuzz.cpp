// Any text as a result the rich card or the workbench typesets, in both modes
// and at a few widths: the typesetter ends, gives the same rows every time,
// and gives valid UTF-8 without a character a terminal would act on when the
// text itself is so (the texts it is given have been cleaned).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/utf8_text.hpp"
#include "src/ui/math/typeset.hpp"
#include "tests/fuzz/fuzz_checks.hpp"

using namespace tessarin;
using fuzz::has_unsafe_character;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const bool clean = platform::is_valid_utf8(input) && !has_unsafe_character(input);
    for (const bool stacked : {false, true}) {
        for (const std::size_t width : {ui::math::kNoWidthLimit, std::size_t{100}, std::size_t{16}}) {
            const auto rows = ui::math::typeset(input, width, stacked);
            require(rows == ui::math::typeset(input, width, stacked));
            if (!rows) continue;
            require(size <= ui::math::kMaxTypesetBytes);
            std::string text;
            for (const auto& row : *rows) {
                for (const auto& span : row) text += span.text;
                text += '\n';
            }
            if (clean) require(platform::is_valid_utf8(text) && !has_unsafe_character(text));
        }
    }
    return 0;
}
