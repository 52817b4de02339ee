#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

namespace tessarin::platform {

/// The whole content of a file, read through interruptions. A missing file is
/// the error `std::errc::no_such_file_or_directory`, which callers often take
/// as "nothing there".
std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path);

/// The first `most` bytes of a file (all of it when it is shorter), read as
/// `read_file` reads; a caller tells a file over a limit by asking for one
/// byte more than the limit.
std::expected<std::string, std::error_code> read_file_prefix(const std::filesystem::path& path, std::size_t most);

}  // namespace tessarin::platform
