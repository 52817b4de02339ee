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

using namespace tessarin;
using fuzz::has_unsafe_character;
using fuzz::require;

namespace {

assist::RenderOptions options_for(int variant) {
    assist::RenderOptions options;
    options.query = "integrate(x*exp(x), x)";
    options.set_sections({.result = true,
                          .tex = true,
                          .cost = true,
                          .status = true,
                          .methods = true,
                          .check = true,
                          .notes = true,
                          .steps = true});
    options.errors = true;
    options.color = variant == 1;
    options.has_ceiling = variant != 0;
    options.ceiling = variant == 2 ? 0 : 100;
    options.status_if_unsolved = variant == 2;
    options.steps_requested = variant != 0;
    options.alternatives_requested = variant == 1;
    options.verbose = variant == 2;
    options.why = variant != 1;
    options.detail = static_cast<assist::Detail>(variant);
    return options;
}

}  // namespace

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
        const std::string text = assist::render_query_text(safe, options_for(variant));
        require(!has_unsafe_character(fuzz::without_sgr(text)));
        if (variant != 1) require(text.find('\x1b') == std::string::npos);
    }
    return 0;
}
