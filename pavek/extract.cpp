/*
 * Takes one program out of a release archive and writes it as an executable file. `extract_binary`
 * picks the format from the archive's name, walks the entries in order until a regular file has
 * the wanted name, and hands that entry's content to `copy_binary` through a read callback. The
 * copy counts the bytes it really receives, so the size limit does not depend on what the archive
 * states.
 */
#include "pavek/extract.hpp"

#include <array>
#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/archive.hpp"

namespace pavek {

namespace {

namespace platform = tessarin::platform;

// Takes the error number as a value, so callers must pass `errno` before another system call can
// change it.
UpdateError io_error(int error) {
    const std::error_code code(error, std::system_category());
    return UpdateError{UpdateError::Io{platform::IoError{code, code.message()}}};
}

UpdateError corrupt(std::string detail) { return UpdateError{UpdateError::ArchiveCorrupt{std::move(detail)}}; }

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string_view last_component(std::string_view path) {
    // Both separators count: "tool-1.2/bin/tool" and "bin\tool" both give "tool". A path ending in
    // a separator gives an empty name.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

/// Closes the descriptor on every path.
struct Descriptor {
    // Owned by this object and closed once, so it must not be copied. A negative value means the
    // open failed and there is nothing to close.
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::expected<void, UpdateError> copy_binary(const ContentRead& read, const std::filesystem::path& destination) {
    Descriptor out{::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755)};
    if (out.fd < 0) return std::unexpected(io_error(errno));
    // The umask may have taken the execute bits, which the trial run needs.
    struct stat info;
    // An existing file also keeps its old mode when it is opened and emptied, so the mode given to
    // `open` is not enough. Anything but a regular file, such as a device, keeps its mode.
    if (::fstat(out.fd, &info) == 0 && S_ISREG(info.st_mode) && ::fchmod(out.fd, 0755) != 0)
        return std::unexpected(io_error(errno));

    std::array<char, 8192> piece;
    std::uint64_t copied = 0;
    while (copied <= MAX_BINARY_BYTES) {
        // Leaves room for one byte beyond the limit, which tells a file of exactly 536870912 bytes
        // from a longer one. With that many copied, `want` is 1: a read of 0 then ends in success,
        // while one more byte makes `copied` 536870913 and leaves the loop for the error.
        const std::uint64_t allowed = MAX_BINARY_BYTES + 1 - copied;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), allowed));
        std::expected<std::size_t, platform::IoError> got;
        do {
            got = read(std::span<char>(piece.data(), want));
        } while (!got && got.error().code == std::errc::interrupted);
        if (!got) return std::unexpected(UpdateError{UpdateError::Io{std::move(got.error())}});
        if (*got == 0) return {};
        // `write` may take less than it was offered, so the rest is offered again from where it
        // stopped.
        for (std::size_t written = 0; written < *got;) {
            const ssize_t n = ::write(out.fd, piece.data() + written, *got - written);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return std::unexpected(io_error(errno));
            written += static_cast<std::size_t>(n);
        }
        copied += *got;
    }
    return std::unexpected(corrupt("binary larger than the allowed maximum"));
}

std::expected<void, UpdateError> extract_binary(const std::filesystem::path& archive, std::string_view archive_name,
                                                std::string_view wanted, const std::filesystem::path& destination) {
    enum class Format { tar_gz, zip };
    // Set in two of the branches below; the third returns, so it is never read unset. An
    // unsupported name fails before the archive is opened.
    Format format;
    if (ends_with(archive_name, ".tar.gz") || ends_with(archive_name, ".tgz"))
        format = Format::tar_gz;
    else if (ends_with(archive_name, ".zip"))
        format = Format::zip;
    else
        return std::unexpected(UpdateError{UpdateError::ArchiveFormat{std::string(archive_name)}});

    const int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(io_error(errno));
    std::unique_ptr<platform::ArchiveReader> reader;
    if (format == Format::zip) {
        auto opened = platform::open_zip_archive(fd);
        if (!opened) return std::unexpected(corrupt(std::move(opened.error())));
        reader = std::move(*opened);
    } else {
        reader = platform::open_tar_gz_archive(fd);
    }

    for (;;) {
        auto entry = reader->next();
        if (!entry) return std::unexpected(corrupt(std::move(entry.error())));
        // No error but no entry either: the archive ended without a match.
        if (!*entry) return std::unexpected(UpdateError{UpdateError::BinaryMissing{std::string(wanted)}});
        // Folders, links and other special entries are passed over even when their name matches.
        if (!(*entry)->regular || last_component((*entry)->path) != wanted) continue;
        // The reader stands at the matching entry, so its reads yield that entry's content. The
        // destination is first opened inside this call, hence a search without a match leaves no
        // file.
        return copy_binary([&](std::span<char> into) { return reader->read(into); }, destination);
    }
}

}  // namespace pavek
