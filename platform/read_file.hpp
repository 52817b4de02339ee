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
/// as "nothing there". With `at_most`, reading stops once that many bytes
/// are held, so a caller that refuses larger files never reads the rest:
/// it asks for one byte more than its limit.
std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path,
                                                      std::size_t at_most = std::numeric_limits<std::size_t>::max());

}  // namespace tessarin::platform
