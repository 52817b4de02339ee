// A zip reader through libarchive's reader of the central directory. libarchive
// checks the local headers and each entry's CRC-32 and length; this file keeps
// the updater's refusals (encrypted entries, methods other than stored and
// deflate) and the error texts of each kind of failure.

#include <cerrno>
#include <string_view>
#include <system_error>

#include <unistd.h>

#include "platform/archive.hpp"
#include "platform/archive_library.hpp"
#include "platform/utf8_text.hpp"

namespace tessarin::platform {

namespace {

constexpr int input_buffer = 32 * 1024;

// Code page 437 above ASCII, the zip names' charset when they are not UTF-8.
constexpr char16_t cp437_high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

/// A name as UTF-8: as it stands when it is valid UTF-8, else read as code page 437.
std::string utf8_name(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            out += c;
        else
            append_utf8(out, cp437_high[byte - 0x80]);
    }
    return out;
}

/// The number of a compression method by libarchive's name of it (the format
/// name ends with it in brackets, "ZIP 2.0 (deflation)"); -1 for one it does
/// not name.
int method_number(std::string_view name) {
    static constexpr std::pair<std::string_view, int> methods[] = {
        {"uncompressed", 0}, {"shrinking", 1}, {"reduced-1", 2},      {"reduced-2", 3},        {"reduced-3", 4},
        {"reduced-4", 5},    {"imploded", 6},  {"deflation", 8},      {"deflation-64-bit", 9}, {"ibm-terse", 10},
        {"bzip", 12},        {"lzma", 14},     {"ibm-terse-new", 18}, {"ibm-lz777", 19},       {"zstd", 93},
        {"xz", 95},          {"jpeg", 96},     {"wav-pack", 97},      {"ppmd-1", 98},          {"aes", 99},
    };
    for (const auto& [known, number] : methods)
        if (known == name) return number;
    return -1;
}

class ZipReader final : public ArchiveReader {
public:
    ZipReader(const Libarchive& lib, int fd) : lib_(lib), fd_(fd) {}
    ~ZipReader() override {
        if (archive_ != nullptr) lib_.archive_read_free(archive_);
        ::close(fd_);
    }
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    /// Reads the central directory.
    std::expected<void, std::string> open() {
        const ArchiveNames names;
        archive_ = lib_.archive_read_new();
        if (archive_ == nullptr) return std::unexpected(std::string("Malloc failure"));
        if (lib_.archive_read_support_format_zip_seekable(archive_) != ARCHIVE_OK ||
            lib_.archive_read_open_fd(archive_, fd_, input_buffer) != ARCHIVE_OK) {
            // libarchive's own numbers, private to it on Linux: EILSEQ when no
            // format took the file (it has no end-of-directory record), -1 for
            // its other faults; else the system's errno.
            const int error = lib_.archive_errno(archive_);
            if (error == EILSEQ) return std::unexpected(std::string("Not a zip archive"));
            if (error > 0) return std::unexpected(std::error_code(error, std::system_category()).message());
            return std::unexpected(inconsistent());
        }
        return {};
    }

    std::expected<std::optional<ArchiveEntry>, std::string> next() override {
        if (ended_) return std::optional<ArchiveEntry>{};
        const ArchiveNames names;
        archive_entry* header = nullptr;
        const int status = lib_.archive_read_next_header(archive_, &header);
        if (status == ARCHIVE_EOF) {
            ended_ = true;
            return std::optional<ArchiveEntry>{};
        }
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return std::unexpected(inconsistent());
        // Refused before the name is looked at: an entry the reader cannot
        // open spoils the archive wherever it lies before the program.
        if (lib_.archive_entry_is_encrypted(header) != 0)
            return std::unexpected(std::string("unsupported Zip archive: Password required to decrypt file"));
        std::string_view format = lib_.archive_format_name(archive_);
        const std::size_t open = format.rfind('(');
        const std::string_view method =
            open == std::string_view::npos ? std::string_view() : format.substr(open + 1, format.size() - open - 2);
        if (method != "uncompressed" && method != "deflation") {
            const int number = method_number(method);
            return std::unexpected("compression method not supported: " +
                                   (number < 0 ? std::string(method) : std::to_string(number)));
        }

        ArchiveEntry entry;
        // No name: one marked as UTF-8 that is not.
        const char* name = lib_.archive_entry_pathname(header);
        if (name == nullptr) return std::unexpected(std::string("Zip archive inconsistent"));
        entry.path = utf8_name(name);
        const bool folder = !entry.path.empty() && (entry.path.back() == '/' || entry.path.back() == '\\');
        entry.regular = !folder && lib_.archive_entry_filetype(header) != AE_IFLNK;
        return std::optional<ArchiveEntry>{std::move(entry)};
    }

    std::expected<std::size_t, IoError> read(std::span<char> into) override {
        if (ended_) return 0;
        const la_ssize_t n = lib_.archive_read_data(archive_, into.data(), into.size());
        if (n < 0)
            return std::unexpected(IoError{std::make_error_code(std::errc::io_error), archive_failure(lib_, archive_)});
        return static_cast<std::size_t>(n);
    }

private:
    /// A directory or local header that libarchive cannot read, in its words.
    std::string inconsistent() const { return "Zip archive inconsistent: " + archive_failure(lib_, archive_); }

    const Libarchive& lib_;
    int fd_;
    archive* archive_ = nullptr;
    bool ended_ = false;
};

}  // namespace

std::expected<std::unique_ptr<ArchiveReader>, std::string> open_zip_archive(int fd) {
    const Libarchive& lib = libarchive();
    if (!lib.missing.empty()) {
        ::close(fd);
        return std::unexpected(lib.missing);
    }
    auto reader = std::make_unique<ZipReader>(lib, fd);
    if (auto opened = reader->open(); !opened) return std::unexpected(std::move(opened.error()));
    return reader;
}

}  // namespace tessarin::platform
