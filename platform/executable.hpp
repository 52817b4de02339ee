#pragma once

#include <filesystem>
#include <optional>

namespace tessarin::platform {

/// The path of the running executable as the system reports it, unresolved
/// further. After the file was renamed over or removed, the system appends
/// " (deleted)" to it. None when the system does not tell.
std::optional<std::filesystem::path> running_executable();

}  // namespace tessarin::platform
