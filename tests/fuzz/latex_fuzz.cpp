// TeX pieces and answer texts of any valid UTF-8: both conversions end and
// give valid UTF-8; a converted piece has its white space tidied unless it
// was nested too deep and came back as written; a text without "$" or "\"
// passes unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/utf8_text.hpp"
#include "src/ui/latex/convert.hpp"
#include "tests/fuzz/fuzz_checks.hpp"

using namespace tessarin;
using fuzz::require;

namespace {

/// No white space at either end and no two white-space characters in a row.
bool tidy(std::string_view text) {
    bool previous_space = true;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto c = platform::decode_utf8(text, pos);
        if (!c) return false;
        const bool space = platform::is_white_space(*c);
        if (space && previous_space) return false;
        previous_space = space;
    }
    return !previous_space || text.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (!platform::is_valid_utf8(input)) return 0;

    const std::string piece = ui::latex::convert_text(input);
    require(platform::is_valid_utf8(piece));
    require(piece == input || tidy(piece));

    const std::string answer = ui::latex::to_unicode(input);
    require(platform::is_valid_utf8(answer));
    if (input.find_first_of("$\\") == std::string_view::npos) require(answer == input);
    return 0;
}
