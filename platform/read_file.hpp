#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

namespace tessarin::platform {

/// The whole content of whatever `path` names, a pipe included, read through
/// interruptions: for input a person names as a stream (a batch file may be
/// `<(…)`); files of the user's machine go through `read_regular_file`. A
/// missing file is the error `std::errc::no_such_file_or_directory`. With
/// `at_most`, reading stops once that many bytes are held, so a caller that
/// refuses larger files never reads the rest: it asks for one byte more than
/// its limit.
std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path,
                                                      std::size_t at_most = std::numeric_limits<std::size_t>::max());

/// The most a file may hold when nothing gives it a smaller limit: far above
/// any real configuration, credential, harness, state or history file, so that
/// a device or an endless file in its place cannot fill memory.
inline constexpr std::size_t MAX_TEXT_FILE_BYTES = std::size_t{64} << 20;

/// Why `read_regular_file` gave nothing.
struct RegularFileError {
    enum class Kind {
        /// The system's error, in `error` (a folder is `is_a_directory`).
        system,
        /// A FIFO, a device or a socket.
        not_regular,
        /// More than `limit` bytes.
        too_large,
    };
    Kind kind = Kind::system;
    std::error_code error{};
    std::size_t limit = 0;

    /// The file is not there, which callers often take as "nothing there".
    bool missing() const noexcept { return kind == Kind::system && error == std::errc::no_such_file_or_directory; }
};

/// The whole of a file that must be a regular one of at most `limit` bytes:
/// every file the client reads from the user's machine goes through here. It
/// is opened without blocking, so that a FIFO with no writer cannot hold the
/// caller, and refused before anything is read when it is not regular. At
/// most `limit` bytes and one more are read, so a larger file is told
/// without reading the rest, and nothing larger is ever held.
std::expected<std::string, RegularFileError> read_regular_file(const std::filesystem::path& path, std::size_t limit);

}  // namespace tessarin::platform
