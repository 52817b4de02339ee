/*
 * Turns a reader's error into one printable line, adding the place when known.
 */
#include "protocol/json_error.hpp"

#include <fmt/format.h>

namespace tessarin::protocol {

std::string JsonError::to_string() const {
    if (!has_position()) return message;
    return fmt::format("{} at line {} column {}", message, line, column);
}

}  // namespace tessarin::protocol
