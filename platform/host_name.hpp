#pragma once

#include <optional>
#include <string>

namespace tessarin::platform {

/// The computer's name as the system gives it; none when it cannot be read
/// or is not valid UTF-8.
std::optional<std::string> host_name();

}  // namespace tessarin::platform
