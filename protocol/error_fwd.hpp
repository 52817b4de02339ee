#pragma once

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

/// The names of protocol/error.hpp and protocol/json_error.hpp for headers that only
/// pass them on, without the JSON library's full header.
namespace tessarin::protocol {

using AnyValue = nlohmann::ordered_json;
enum class ErrorCode : std::uint8_t;
struct ApiError;
class JsonText;
struct JsonError;

}  // namespace tessarin::protocol
