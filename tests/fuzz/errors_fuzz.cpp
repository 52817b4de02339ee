// An answer outside 2xx, as the API client turns it into the run's error:
// the input is the answer's head and body, written
//
//     STATUS
//     Name: value
//     ...
//     (empty line)
//     body
//
// The body may be the service's error document, another JSON, a proxy's HTML
// page or anything else. The error lines for a person and the line beside a
// JSON error hold no character a terminal would act on and never the whole
// token that went with the request; the JSON error document reads back.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/json_value.hpp"
#include "src/api/errors.hpp"
#include "src/api/response.hpp"
#include "src/base/error_output.hpp"
#include "tests/fuzz/fuzz_checks.hpp"

using namespace tessarin;
using fuzz::require;

namespace {

constexpr std::string_view kToken = "tsk_fuzz0123456789ABCDEFGHIJKLMNOPQRSTUV";

std::string_view next_line(std::string_view& rest) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

api::ResponseHead read_head(std::string_view& rest) {
    api::ResponseHead head;
    const std::string_view status = next_line(rest);
    unsigned value = 0;
    std::from_chars(status.data(), status.data() + status.size(), value);
    head.status = static_cast<std::uint16_t>(value % 1000);
    while (!rest.empty()) {
        const std::string_view line = next_line(rest);
        if (line.empty()) break;
        const std::size_t colon = line.find(':');
        std::string_view name = line.substr(0, colon);
        std::string_view text = colon == std::string_view::npos ? std::string_view{} : line.substr(colon + 1);
        while (text.starts_with(' ')) text.remove_prefix(1);
        head.headers.emplace_back(std::string(name), std::string(text));
    }
    return head;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const api::ResponseHead head = read_head(rest);
    const api::ResponseHeaders headers = api::read_response_headers(head, fuzz::kNow);
    if (headers.retry_after) require(*headers.retry_after <= api::MAX_RETRY_AFTER_SECS);

    // The token went with every request; where it came from follows the status.
    const std::optional<api::CredentialSource> source =
        head.status % 4 == 3 ? std::nullopt : std::optional(static_cast<api::CredentialSource>(head.status % 4));
    const CliError error = api::error_from_status(source, kToken, headers, rest);

    fuzz::require_shown_safely(error_text(error, false), kToken);
    fuzz::require_shown_safely(error_text(error, true), kToken);
    fuzz::require_shown_safely(error_line(error), kToken);
    require(protocol::parse_json_text(json_error_document(error.api())).has_value());
    return 0;
}
