#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace tessarin::platform {

/// The whole content of a file, read through interruptions. A missing file is
/// the error `std::errc::no_such_file_or_directory`, which callers often take
/// as "nothing there".
std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path);

}  // namespace tessarin::platform
