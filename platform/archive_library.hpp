#pragma once
// libarchive for the release archives' readers (zip_archive.cpp,
// tar_gz_archive.cpp), opened by the first archive a run reads: a run that
// installs nothing loads none of it. Only those two readers include this.

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <string>

#include "platform/shared_library.hpp"

namespace tessarin::platform {

#define TESSARIN_ARCHIVE_FUNCTIONS(X)           \
    X(archive_read_new)                         \
    X(archive_read_free)                        \
    X(archive_read_support_filter_gzip)         \
    X(archive_read_support_format_raw)          \
    X(archive_read_support_format_empty)        \
    X(archive_read_support_format_tar)          \
    X(archive_read_support_format_zip_seekable) \
    X(archive_read_open)                        \
    X(archive_read_open_fd)                     \
    X(archive_read_next_header)                 \
    X(archive_read_data)                        \
    X(archive_read_data_block)                  \
    X(archive_error_string)                     \
    X(archive_errno)                            \
    X(archive_filter_code)                      \
    X(archive_filter_count)                     \
    X(archive_filter_bytes)                     \
    X(archive_format_name)                      \
    X(archive_entry_pathname)                   \
    X(archive_entry_filetype)                   \
    X(archive_entry_is_encrypted)

struct Libarchive {
    TESSARIN_ARCHIVE_FUNCTIONS(TESSARIN_LIBRARY_MEMBER)
    std::string missing;
};

/// libarchive's functions, opened once; `missing` tells why they are not there.
const Libarchive& libarchive();

/// libarchive's text of the last failure on `archive`, never empty.
std::string archive_failure(const Libarchive& lib, archive* archive);

/// While alive, the calling thread reads names under a UTF-8 character type,
/// so that libarchive hands entry names over as the archive's own bytes rather
/// than failing to convert them to the process's (often ASCII) locale.
class ArchiveNames {
public:
    ArchiveNames();
    ~ArchiveNames();
    ArchiveNames(const ArchiveNames&) = delete;
    ArchiveNames& operator=(const ArchiveNames&) = delete;

private:
    locale_t previous_;
};

}  // namespace tessarin::platform
