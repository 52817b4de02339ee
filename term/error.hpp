#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace tessarin::term {

/// A failed terminal operation: what was being done and the system's error.
struct Error {
    std::string_view operation;  ///< "raw mode", "write", "window size", …
    std::error_code code;

    /// "raw mode: Inappropriate ioctl for device".
    std::string message() const { return std::string(operation) + ": " + code.message(); }
};

/// The error of `operation` from the current errno.
Error last_error(std::string_view operation);

}  // namespace tessarin::term
