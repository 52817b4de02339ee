/*
 * Reads error codes from buffered content, where a one-member map may name the code by number, and
 * writes `ApiError` as a JSON value.
 */
#include "protocol/error_codec.hpp"

namespace tessarin::protocol {

namespace codec {

JsonResult<ErrorCode> Codec<ErrorCode>::from_content(Content&& c) {
    if (c.kind() == Content::Kind::map && c.as_map().size() == 1 && c.as_map().front().first.is_unsigned()) {
        auto& [key, value] = c.as_map().front();
        const std::uint64_t index = key.as_unsigned();
        // The cast relies on the enumerators counting up from 0: 11 gives `rate_limited`, while 24
        // and above give `unknown`.
        const ErrorCode code =
            index < Enum<ErrorCode>::names.size() - 1 ? static_cast<ErrorCode>(index) : ErrorCode::unknown;
        if (auto unit = unit_from_content(&value); !unit) return std::unexpected(std::move(unit.error()));
        return code;
    }
    return read_enum_from_content(std::move(c), Enum<ErrorCode>::names, std::optional(ErrorCode::unknown));
}

}  // namespace codec

JsonValue api_error_write_to_value(const ApiError& error) { return codec::write_to_value(error); }

}  // namespace tessarin::protocol
