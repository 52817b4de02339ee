#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

#include "pavek/update_error.hpp"

namespace pavek {

/// The largest program taken out of a release archive.
inline constexpr std::uint64_t MAX_BINARY_BYTES = 536870912;

/// Takes the program named `wanted` out of the release archive at `archive`
/// and writes it to `destination` (mode 0755: it is run next). The format
/// follows `archive_name` alone (".tar.gz", ".tgz" or ".zip", case
/// sensitive). The first entry whose last path component ("/" or "\")
/// equals `wanted` is used; nothing after it is read, and nothing but the
/// destination is written. No match creates no destination.
std::expected<void, UpdateError> extract_binary(const std::filesystem::path& archive, std::string_view archive_name,
                                                std::string_view wanted, const std::filesystem::path& destination);

/// Reads the next piece of a content into the span; 0 at its end.
using ContentRead = std::function<std::expected<std::size_t, tessarin::platform::IoError>(std::span<char>)>;

/// The copy of `extract_binary`: creates or empties `destination` and writes
/// `read`'s content to it in 8 KiB pieces, reading at most one byte more
/// than `MAX_BINARY_BYTES`; that byte fails the copy.
std::expected<void, UpdateError> copy_binary(const ContentRead& read, const std::filesystem::path& destination);

}  // namespace pavek
