// The release archives' readers on arbitrary bytes, as zip and as tar.gz:
// walking every entry and reading its content either ends or fails with words,
// and an entry's content never runs past what was asked for.
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/archive.hpp"
#include "tests/fuzz/fuzz_checks.hpp"

using fuzz::require;

namespace {

int archive_fd(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("archive", MFD_CLOEXEC);
    require(fd >= 0);
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        require(n > 0);
        done += static_cast<std::size_t>(n);
    }
    require(::lseek(fd, 0, SEEK_SET) == 0);
    return fd;
}

void walk(tessarin::platform::ArchiveReader& reader) {
    std::array<char, 4096> piece;
    for (int entries = 0; entries < 1000; ++entries) {
        auto entry = reader.next();
        if (!entry) {
            require(!entry.error().empty());
            return;
        }
        if (!*entry) return;
        if (!(*entry)->regular) continue;
        for (std::uint64_t total = 0; total < (1u << 22);) {
            auto got = reader.read(piece);
            if (!got) {
                require(!got.error().text.empty());
                break;
            }
            require(*got <= piece.size());
            if (*got == 0) break;
            total += *got;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto zip = tessarin::platform::open_zip_archive(archive_fd(data, size));
    if (zip)
        walk(**zip);
    else
        require(!zip.error().empty());
    auto tar = tessarin::platform::open_tar_gz_archive(archive_fd(data, size));
    walk(*tar);
    return 0;
}
