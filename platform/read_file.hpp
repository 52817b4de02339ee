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

/// Why `read_regular_file` gave nothing: the system's error, or a file that
/// is not a regular one (a FIFO, a device, a socket, a directory).
struct RegularFileError {
    std::error_code error;
    bool not_regular = false;
};

/// Like `read_file` with `at_most`, for a file named by a person that must be
/// a regular one. It is opened without blocking, so that a FIFO with no
/// writer cannot hold the caller, and refused before anything is read when it
/// is not regular. At most `at_most` bytes are read and held.
std::expected<std::string, RegularFileError> read_regular_file(const std::filesystem::path& path, std::size_t at_most);

}  // namespace tessarin::platform
