// A tar reader over a gzip stream, both through libarchive: its gzip filter
// under its "raw" format gives the decompressed stream, which a second archive
// reads as tar. The decompressed blocks pass through this file on their way,
// so it sees each header libarchive takes in: libarchive tells neither a
// contiguous file (type '7') nor other unknown types from a regular file, and
// its texts of a broken archive do not say what broke.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <unistd.h>

#include "platform/archive.hpp"
#include "platform/archive_library.hpp"
#include "platform/utf8_text.hpp"

namespace tessarin::platform {

namespace {

constexpr std::size_t block = 512;
constexpr std::size_t input_buffer = 32 * 1024;
// Longest GNU long-name or pax record libarchive takes in.
constexpr std::uint64_t longest_meta = 1024 * 1024;

using Header = std::array<char, block>;

/// A numeric header field: octal digits padded with spaces or NULs, or the
/// base-256 form (high bit of the first byte set) for large values.
std::optional<std::uint64_t> number(const Header& header, std::size_t at, std::size_t length) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(header.data() + at);
    if (bytes[0] & 0x80) {
        std::uint64_t value = bytes[0] & 0x7F;
        for (std::size_t i = 1; i < length; ++i) {
            if (value >> 56) return std::nullopt;
            value = value << 8 | bytes[i];
        }
        return value;
    }
    std::size_t i = 0;
    while (i < length && bytes[i] == ' ') ++i;
    std::uint64_t value = 0;
    bool any = false;
    for (; i < length && bytes[i] >= '0' && bytes[i] <= '7'; ++i) {
        if (value >> 60) return std::nullopt;
        value = value * 8 + (bytes[i] - '0');
        any = true;
    }
    for (; i < length; ++i)
        if (bytes[i] != ' ' && bytes[i] != '\0') return std::nullopt;
    if (!any) return std::nullopt;
    return value;
}

bool checksum_holds(const Header& header) {
    const auto stored = number(header, 148, 8);
    if (!stored) return false;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < block; ++i) sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
    return sum == *stored;
}

/// Our text for a header that libarchive refused, when the header shows why.
std::optional<std::string> header_fault(const Header& header) {
    if (!checksum_holds(header)) return "tar header checksum mismatch";
    const auto size = number(header, 124, 12);
    if (!size) return "tar header with an invalid size";
    const char type = header[156];
    if ((type == 'L' || type == 'K' || type == 'x') && *size > longest_meta) return "tar extended header too long";
    return std::nullopt;
}

class TarGzReader final : public ArchiveReader {
public:
    explicit TarGzReader(int fd) : fd_(fd), input_(input_buffer) {
        const Libarchive& lib = libarchive();
        if (!lib.missing.empty()) {
            error_ = lib.missing;
            return;
        }
        lib_ = &lib;
        const ArchiveNames names;
        if (auto opened = open(); !opened) error_ = std::move(opened.error());
    }
    ~TarGzReader() override {
        if (tar_ != nullptr) lib_->archive_read_free(tar_);
        if (gzip_ != nullptr) lib_->archive_read_free(gzip_);
        ::close(fd_);
    }
    TarGzReader(const TarGzReader&) = delete;
    TarGzReader& operator=(const TarGzReader&) = delete;

    std::expected<std::optional<ArchiveEntry>, std::string> next() override {
        if (!error_.empty()) return std::unexpected(error_);
        if (ended_) return std::optional<ArchiveEntry>{};
        const ArchiveNames names;
        archive_entry* header = nullptr;
        const int status = lib_->archive_read_next_header(tar_, &header);
        if (status == ARCHIVE_EOF) {
            ended_ = true;
            return std::optional<ArchiveEntry>{};
        }
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return std::unexpected(error_ = tar_failure());

        ArchiveEntry entry;
        const char* path = lib_->archive_entry_pathname(header);
        entry.path = path != nullptr ? path : "";
        // libarchive has just taken in the entry's own header (after any long
        // name or pax records): its type says whether the entry is regular. A
        // header that is not there (a sparse file's map was read after it)
        // leaves the entry not regular.
        Header raw;
        const std::int64_t end = lib_->archive_filter_bytes(tar_, 0);
        const bool seen = end >= static_cast<std::int64_t>(block) &&
                          bytes_at(static_cast<std::uint64_t>(end) - block, raw) && checksum_holds(raw);
        entry.regular = seen && (raw[156] == '0' || raw[156] == '\0');
        if (entry.regular && !is_valid_utf8(entry.path))
            return std::unexpected("an entry's path is not valid UTF-8: " + to_valid_utf8(entry.path));
        return std::optional<ArchiveEntry>{std::move(entry)};
    }

    std::expected<std::size_t, IoError> read(std::span<char> into) override {
        if (!error_.empty()) return std::unexpected(IoError{std::make_error_code(std::errc::io_error), error_});
        if (ended_) return 0;
        const la_ssize_t n = lib_->archive_read_data(tar_, into.data(), into.size());
        if (n < 0) return std::unexpected(IoError{std::make_error_code(std::errc::io_error), error_ = tar_failure()});
        return static_cast<std::size_t>(n);
    }

private:
    std::expected<void, std::string> open() {
        // Our own look at the magic keeps zlib's words for a file that is not
        // gzip; libarchive would only find no format in it.
        if (!fill()) return std::unexpected(read_error_);
        const std::string_view magic("\x1f\x8b\x08", 3);
        const std::string_view head(input_.data(), std::min<std::size_t>(pending_, 4));
        if (!head.starts_with(magic.substr(0, std::min(head.size(), magic.size()))))
            return std::unexpected(std::string(head.size() >= 2 && head.substr(0, 2) == magic.substr(0, 2)
                                                   ? "broken gzip stream: unknown compression method"
                                                   : "broken gzip stream: incorrect header check"));
        if (head.size() < 4) return std::unexpected(std::string("unexpected end of the gzip stream"));
        // Flag bits that no gzip writer sets.
        if ((static_cast<unsigned char>(head[3]) & 0xE0) != 0)
            return std::unexpected(std::string("broken gzip stream: unknown header flags set"));

        gzip_ = lib_->archive_read_new();
        tar_ = lib_->archive_read_new();
        if (gzip_ == nullptr || tar_ == nullptr)
            return std::unexpected(std::string("cannot start the gzip decompressor"));
        // Anything but OK means libarchive lacks zlib and would run an outside
        // gzip program over downloaded bytes.
        // The "empty" format takes a stream that decompresses to nothing, an
        // archive without entries.
        if (lib_->archive_read_support_filter_gzip(gzip_) != ARCHIVE_OK ||
            lib_->archive_read_support_format_raw(gzip_) != ARCHIVE_OK ||
            lib_->archive_read_support_format_empty(gzip_) != ARCHIVE_OK)
            return std::unexpected(std::string("cannot start the gzip decompressor"));
        if (lib_->archive_read_open(gzip_, this, nullptr, &TarGzReader::read_file, nullptr) != ARCHIVE_OK)
            return std::unexpected(gzip_failure());
        archive_entry* stream = nullptr;
        const int status = lib_->archive_read_next_header(gzip_, &stream);
        if (status == ARCHIVE_EOF) {
            ended_ = true;
            return {};
        }
        if (status != ARCHIVE_OK) return std::unexpected(gzip_failure());
        // One gzip layer over the client's bytes; gzip within gzip is no tar.
        if (lib_->archive_filter_code(gzip_, 0) != ARCHIVE_FILTER_GZIP)
            return std::unexpected(std::string("broken gzip stream: incorrect header check"));
        if (lib_->archive_filter_count(gzip_) != 2) return std::unexpected(std::string("tar header checksum mismatch"));

        if (lib_->archive_read_support_format_tar(tar_) != ARCHIVE_OK ||
            lib_->archive_read_open(tar_, this, nullptr, &TarGzReader::read_tar, nullptr) != ARCHIVE_OK)
            return std::unexpected(tar_failure());
        return {};
    }

    /// The next piece of the file into `input_`; false when reading failed.
    bool fill() {
        for (;;) {
            const ssize_t n = ::read(fd_, input_.data(), input_.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                read_error_ = std::error_code(errno, std::system_category()).message();
                return false;
            }
            pending_ = static_cast<std::size_t>(n);
            if (n == 0) file_ended_ = true;
            return true;
        }
    }

    static la_ssize_t read_file(archive* /*gzip*/, void* self, const void** buffer) {
        auto& reader = *static_cast<TarGzReader*>(self);
        // The first piece was read before libarchive started, for its magic.
        if (reader.pending_ == 0 && !reader.file_ended_ && !reader.fill()) return -1;
        *buffer = reader.input_.data();
        return static_cast<la_ssize_t>(std::exchange(reader.pending_, 0));
    }

    static la_ssize_t read_tar(archive* /*tar*/, void* self, const void** buffer) {
        auto& reader = *static_cast<TarGzReader*>(self);
        reader.keep_tail();
        std::size_t size = 0;
        la_int64_t offset = 0;
        const int status = reader.lib_->archive_read_data_block(reader.gzip_, buffer, &size, &offset);
        if (status == ARCHIVE_EOF) {
            reader.stream_ended_ = true;
            return 0;
        }
        if (status < ARCHIVE_WARN) {
            reader.gzip_error_ = reader.gzip_failure();
            return -1;
        }
        reader.block_ = std::string_view(static_cast<const char*>(*buffer), size);
        return static_cast<la_ssize_t>(size);
    }

    /// Moves past the current block, keeping its last bytes: a header may
    /// begin in one block and end in the next.
    void keep_tail() {
        block_start_ += block_.size();
        if (block_.size() >= block) {
            tail_.assign(block_.substr(block_.size() - block));
        } else {
            tail_.append(block_);
            if (tail_.size() > block) tail_.erase(0, tail_.size() - block);
        }
        block_ = {};
    }

    /// The block at `position` of the decompressed stream, when it is still at hand.
    bool bytes_at(std::uint64_t position, Header& into) const {
        const std::uint64_t from = block_start_ - tail_.size();
        if (position < from || position + block > block_start_ + block_.size()) return false;
        for (std::size_t i = 0; i < block; ++i) {
            const std::uint64_t at = position + i;
            into[i] = at < block_start_ ? tail_[at - from] : block_[at - block_start_];
        }
        return true;
    }

    std::string gzip_failure() const {
        if (!read_error_.empty()) return read_error_;
        const char* failure = lib_->archive_error_string(gzip_);
        const std::string text = failure != nullptr ? failure : "";
        if (file_ended_ && (text.empty() || text.find("runcated") != std::string::npos))
            return "unexpected end of the gzip stream";
        return "broken gzip stream: " + (text.empty() ? std::string("invalid data") : text);
    }

    /// The text of a header or content that libarchive could not read.
    std::string tar_failure() const {
        if (!gzip_error_.empty()) return gzip_error_;
        const std::string text = archive_failure(*lib_, tar_);
        if (stream_ended_ && text.find("runcated") != std::string::npos) return "unexpected end of the tar archive";
        // A long name or pax header too long for libarchive has been taken in
        // before it is refused; any other refused header has not.
        Header header;
        const std::int64_t at = lib_->archive_filter_bytes(tar_, 0);
        if (at >= static_cast<std::int64_t>(block) && bytes_at(static_cast<std::uint64_t>(at) - block, header) &&
            header_fault(header) == "tar extended header too long")
            return "tar extended header too long";
        if (at >= 0 && bytes_at(static_cast<std::uint64_t>(at), header))
            if (auto fault = header_fault(header)) return *fault;
        if (stream_ended_) return "unexpected end of the tar archive";
        return "broken tar archive: " + text;
    }

    int fd_;
    std::vector<char> input_;
    std::size_t pending_ = 0;
    bool file_ended_ = false;
    std::string read_error_;

    const Libarchive* lib_ = nullptr;
    archive* gzip_ = nullptr;
    archive* tar_ = nullptr;
    std::string gzip_error_;
    bool stream_ended_ = false;
    bool ended_ = false;
    std::string error_;

    std::string_view block_;
    std::uint64_t block_start_ = 0;
    std::string tail_;
};

}  // namespace

std::unique_ptr<ArchiveReader> open_tar_gz_archive(int fd) { return std::make_unique<TarGzReader>(fd); }

}  // namespace tessarin::platform
