#pragma once
// Readers of release archives, zip and tar compressed with gzip, both through
// libarchive, which is opened when first used.
// A reader only walks the entries and reads the current one's content; it
// never writes anything, so no entry's path can reach the file system.

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/atomic_write.hpp"

namespace tessarin::platform {

struct ArchiveEntry {
    /// The entry's full path inside the archive, as UTF-8.
    std::string path;
    /// A regular file: not a folder, link, device or other special entry.
    bool regular = false;
};

class ArchiveReader {
public:
    virtual ~ArchiveReader() = default;
    /// The next entry, none after the last one. The error is the reader's
    /// text of a broken or unsupported archive.
    virtual std::expected<std::optional<ArchiveEntry>, std::string> next() = 0;
    /// Reads the current entry's content into `into`; 0 at its end. Content
    /// that fails its own check (a zip entry's CRC-32 or length) is an error.
    virtual std::expected<std::size_t, IoError> read(std::span<char> into) = 0;
};

/// A zip archive on the open descriptor `fd`, which the reader takes over
/// (also on failure). Every entry, in the central directory's order, must be
/// unencrypted and stored or deflated, checked before its name counts.
std::expected<std::unique_ptr<ArchiveReader>, std::string> open_zip_archive(int fd);

/// A gzip-compressed tar archive on the open descriptor `fd`, which the
/// reader takes over.
std::unique_ptr<ArchiveReader> open_tar_gz_archive(int fd);

}  // namespace tessarin::platform
