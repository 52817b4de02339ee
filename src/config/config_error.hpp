#pragma once

#include <cstdint>

#include "src/l10n/text.hpp"

namespace tessarin::config {

/// The error of a configuration rule: its message, the process exit code and
/// whether it is an internal failure (else a usage error: invalid request).
/// It carries what the program's error value is built from.
struct ConfigError {
    Text message;
    std::uint8_t exit_code = 2;
    bool internal = false;

    /// A refused key or value: exit code 2, invalid request.
    static ConfigError usage(Text message) { return ConfigError{std::move(message), 2, false}; }
    /// A local failure: exit code 1, internal.
    static ConfigError failure(Text message) { return ConfigError{std::move(message), 1, true}; }
};

}  // namespace tessarin::config
