#pragma once
// The last steps of an update: proving there is room, trying the new program,
// and putting it in place. Only the last changes the installation.

#include <expected>
#include <filesystem>
#include <functional>
#include <string_view>

#include "pavek/update_error.hpp"
#include "pavek/version.hpp"
#include "platform/clock.hpp"

namespace pavek {

/// Copies the whole file `from` into the open, empty file `into`.
using CopyInto =
    std::function<std::expected<void, tessarin::platform::IoError>(const std::filesystem::path& from, int into)>;

/// The plain copy behind `CopyInto`.
std::expected<void, tessarin::platform::IoError> copy_file_into(const std::filesystem::path& from, int into);

/// Proves that `folder` takes two more full copies of `new_program` at once:
/// two trial files ".{base_name}-space-XXXXXX" are filled and both removed,
/// whatever happens. A failure is `Io`.
std::expected<void, UpdateError> check_folder_space(const std::filesystem::path& new_program,
                                                    const std::filesystem::path& folder, std::string_view base_name,
                                                    const CopyInto& copy = copy_file_into);

/// Runs `new_program --version` (stdin and stderr on /dev/null) and accepts it
/// when it ends with 0 within 10 s of `clock` and the second word of its
/// output (the first 4096 bytes) is `expected`. Any other outcome is `Binary`;
/// a program still running at the limit is killed and reaped first.
std::expected<void, UpdateError> probe_new_binary(const std::filesystem::path& new_program, const SemVer& expected,
                                                  tessarin::platform::Clock& clock = tessarin::platform::real_clock());

/// Where the updater's debug events go: `(target, line)`.
using DebugEvent = std::function<void(std::string_view target, std::string_view line)>;

/// Puts `new_program` at `executable` (canonical) while the running program
/// goes on: a copy beside it reaches the disk and is renamed over it, so the
/// running file is never opened for writing. A failure is `Replace`.
std::expected<void, UpdateError> replace_running_executable(const std::filesystem::path& new_program,
                                                            const std::filesystem::path& executable,
                                                            const DebugEvent& debug = {});

}  // namespace pavek
