#pragma once

// A saved answer of the workbench: a request, the response it got, the API
// that gave it and when. Stored as compact JSON and read back whole.

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "protocol/codec.hpp"
#include "protocol/query_codec.hpp"
#include "protocol/response_codec.hpp"

namespace tessarin::protocol {

struct Saved {
    /// The base address of the API that answered (what the file key is computed from).
    std::string api{};
    QueryRequest request{};
    QueryResponse response{};
    /// Whole seconds since 1970-01-01 00:00:00 UTC; 0 for a clock before then.
    std::uint64_t at = 0;

    static constexpr std::string_view json_name = "Saved";
    static constexpr auto json_fields() {
        return std::tuple{
            codec::field("api", &Saved::api),
            codec::field("request", &Saved::request),
            codec::field("response", &Saved::response),
            codec::field("at", &Saved::at),
        };
    }

    /// Appends the saved answer as compact JSON.
    static void write_to_text(std::string& out, const Saved& saved);
    /// A whole saved file (UTF-8 checked).
    static JsonResult<Saved> read_from_text(std::string_view bytes);

    bool operator==(const Saved&) const = default;
};

namespace codec {

/// The response inside a saved answer, as the response's table writes it
/// (`steps_available` always, false included).
void write_saved_response(std::string& out, const QueryResponse& response);

template <>
struct JsonWrite<Saved> {
    static void to_text(std::string& out, const Saved& saved);
};

}  // namespace codec
}  // namespace tessarin::protocol
