// A query answer as the service might send it, on its way to the terminal:
// the body read as the client reads it, its terminal-safe copy, and the
// compact text under several option sets. Nothing printed may hold a
// character that a terminal would act on (the colour sequences the renderer
// writes itself aside), and cleaning is done in one pass: the copy of a copy
// is the copy. The cleaning is also held to that on the raw bytes, which
// need not be UTF-8 there.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "assist/render/query_text.hpp"
#include "platform/terminal_safe.hpp"
#include "protocol/json_value.hpp"
#include "protocol/response_codec.hpp"
#include "protocol/safe_copy.hpp"
#include "tests/fuzz/fuzz_checks.hpp"
#include "tests/fuzz/render_options.hpp"

using namespace tessarin;
using fuzz::has_unsafe_character;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    require(!has_unsafe_character(platform::terminal_safe(input)));

    auto value = protocol::parse_json_text(input);
    if (!value) return 0;
    auto response = protocol::QueryResponse::read_from_value(std::move(*value));
    if (!response) return 0;
    const protocol::QueryResponse safe = protocol::terminal_safe_response(*response);
    require(protocol::terminal_safe_response(safe) == safe);
    for (int variant = 0; variant < 3; ++variant) {
        const std::string text = assist::render_query_text(safe, fuzz::render_options(variant));
        require(!has_unsafe_character(fuzz::without_sgr(text)));
        if (variant != 1) require(text.find('\x1b') == std::string::npos);
    }
    return 0;
}
