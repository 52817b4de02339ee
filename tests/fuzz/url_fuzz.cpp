// The URL parser on arbitrary bytes: a URL that parses serialises to a text
// that parses to the same URL again, and every error has its words.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/url.hpp"
#include "tests/fuzz/fuzz_checks.hpp"

using fuzz::require;
using tessarin::platform::Url;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto url = Url::parse(input);
    if (!url) {
        require(!tessarin::platform::url_error_message(url.error()).empty());
        return 0;
    }
    const std::string href = url->serialize();
    const auto again = Url::parse(href);
    require(again.has_value());
    require(again->serialize() == href);
    require(again->host_text() == url->host_text() && again->path_text() == url->path_text());
    return 0;
}
