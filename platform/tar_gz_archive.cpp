// A tar reader over a gzip stream. Only what a release archive needs: the
// entries' paths (ustar prefix and name, GNU long names, pax path records),
// whether each is a regular file, and its content. Types it does not read
// (links, folders, devices, contiguous files) are passed over as not regular.

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "platform/archive.hpp"
#include "platform/shared_library.hpp"
#include "platform/utf8_text.hpp"

namespace tessarin::platform {

namespace {

#define TESSARIN_ZLIB_FUNCTIONS(X) \
    X(inflateInit2_)               \
    X(inflate)                     \
    X(inflateReset)                \
    X(inflateEnd)

struct Zlib {
    TESSARIN_ZLIB_FUNCTIONS(TESSARIN_LIBRARY_MEMBER)
    std::string missing;
};

const Zlib& zlib_library() {
    return functions_once<Zlib>("libz.so.1",
                                [](Zlib& table, auto& bind) { TESSARIN_ZLIB_FUNCTIONS(TESSARIN_LIBRARY_BIND) });
}

#undef TESSARIN_ZLIB_FUNCTIONS

constexpr std::size_t block = 512;
constexpr std::size_t input_buffer = 32 * 1024;
// Longest GNU long-name or pax record we take in; a release's paths are short.
constexpr std::uint64_t longest_meta = 1024 * 1024;

/// The decompressed bytes of a gzip file, several members one after another.
class GzipStream {
public:
    explicit GzipStream(int fd) : fd_(fd), input_(input_buffer) {
        const Zlib& lib = zlib_library();
        if (!lib.missing.empty()) {
            error_ = lib.missing;
            return;
        }
        lib_ = &lib;
        // 16 + 15: a gzip wrapper around a deflate stream with the largest window.
        if (lib.inflateInit2_(&stream_, 16 + 15, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) != Z_OK)
            error_ = "cannot start the gzip decompressor";
        else
            started_ = true;
    }
    ~GzipStream() {
        if (started_) lib_->inflateEnd(&stream_);
        ::close(fd_);
    }
    GzipStream(const GzipStream&) = delete;
    GzipStream& operator=(const GzipStream&) = delete;

    /// Up to `size` bytes; fewer only at the end of the stream. The error is
    /// the text of a broken stream or a failed read.
    std::expected<std::size_t, std::string> read(char* into, std::size_t size) {
        if (!error_.empty()) return std::unexpected(error_);
        std::size_t done = 0;
        while (done < size && !ended_) {
            if (stream_.avail_in == 0) {
                const bool more = fill();
                if (!error_.empty()) return std::unexpected(error_);
                if (!more) {
                    // The file ended inside a member, or before the first.
                    if (in_member_ || !any_member_)
                        return std::unexpected(error_ = "unexpected end of the gzip stream");
                    ended_ = true;
                    break;
                }
            }
            in_member_ = any_member_ = true;
            stream_.next_out = reinterpret_cast<Bytef*>(into + done);
            stream_.avail_out = static_cast<uInt>(size - done);
            const int status = lib_->inflate(&stream_, Z_NO_FLUSH);
            done = size - stream_.avail_out;
            if (status == Z_STREAM_END) {
                in_member_ = false;
                lib_->inflateReset(&stream_);
            } else if (status != Z_OK && status != Z_BUF_ERROR) {
                error_ = std::string("broken gzip stream: ") + (stream_.msg != nullptr ? stream_.msg : "invalid data");
                return std::unexpected(error_);
            }
        }
        if (!error_.empty()) return std::unexpected(error_);
        return done;
    }

private:
    /// False once the file has ended.
    bool fill() {
        for (;;) {
            const ssize_t n = ::read(fd_, input_.data(), input_.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error_ = std::error_code(errno, std::system_category()).message();
                return true;
            }
            stream_.next_in = reinterpret_cast<Bytef*>(input_.data());
            stream_.avail_in = static_cast<uInt>(n);
            return n > 0;
        }
    }

    int fd_;
    std::vector<char> input_;
    const Zlib* lib_ = nullptr;
    z_stream stream_{};
    bool started_ = false;
    bool in_member_ = false;
    bool any_member_ = false;
    bool ended_ = false;
    std::string error_;
};

std::string_view field(const std::array<char, block>& header, std::size_t at, std::size_t length) {
    std::string_view text(header.data() + at, length);
    return text.substr(0, std::min(text.find('\0'), text.size()));
}

/// A numeric header field: octal digits padded with spaces or NULs, or the
/// base-256 form (high bit of the first byte set) for large values.
std::optional<std::uint64_t> number(const std::array<char, block>& header, std::size_t at, std::size_t length) {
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

/// The "path" record of a pax extended header, if any.
std::optional<std::string> pax_path(std::string_view records) {
    std::optional<std::string> path;
    while (!records.empty()) {
        const std::size_t space = records.find(' ');
        if (space == std::string_view::npos) break;
        std::size_t length = 0;
        for (char c : records.substr(0, space)) {
            if (c < '0' || c > '9' || length > records.size()) return path;
            length = length * 10 + static_cast<std::size_t>(c - '0');
        }
        if (length <= space + 1 || length > records.size() || records[length - 1] != '\n') return path;
        const std::string_view record = records.substr(space + 1, length - space - 2);
        const std::size_t equals = record.find('=');
        if (equals != std::string_view::npos && record.substr(0, equals) == "path")
            path = std::string(record.substr(equals + 1));
        records.remove_prefix(length);
    }
    return path;
}

class TarGzReader final : public ArchiveReader {
public:
    explicit TarGzReader(int fd) : gzip_(fd) {}

    std::expected<std::optional<ArchiveEntry>, std::string> next() override {
        if (auto skipped = skip(remaining_ + padding_); !skipped) return std::unexpected(skipped.error());
        remaining_ = padding_ = 0;
        std::optional<std::string> long_name;
        for (;;) {
            std::array<char, block> header;
            auto got = gzip_.read(header.data(), block);
            if (!got) return std::unexpected(got.error());
            if (*got == 0) return std::optional<ArchiveEntry>{};  // ended at an entry's boundary
            if (*got < block) return std::unexpected(std::string("unexpected end of the tar archive"));
            if (std::all_of(header.begin(), header.end(), [](char c) { return c == '\0'; })) {
                // The end: a second zero block (or the file's end) follows.
                return std::optional<ArchiveEntry>{};
            }
            if (!checksum_holds(header)) return std::unexpected(std::string("tar header checksum mismatch"));
            const auto size = number(header, 124, 12);
            if (!size) return std::unexpected(std::string("tar header with an invalid size"));
            const char type = header[156];

            if (type == 'K' || type == 'g') {
                // A long link target, or pax records for every later entry:
                // neither names the entry that follows.
                if (auto skipped = skip(*size + pad(*size)); !skipped) return std::unexpected(skipped.error());
                continue;
            }
            if (type == 'L' || type == 'x') {
                if (*size > longest_meta) return std::unexpected(std::string("tar extended header too long"));
                std::string data(*size, '\0');
                if (auto read = read_exactly(data.data(), data.size()); !read) return std::unexpected(read.error());
                if (auto skipped = skip(pad(*size)); !skipped) return std::unexpected(skipped.error());
                if (type == 'L') {
                    long_name = data.substr(0, std::min(data.find('\0'), data.size()));
                } else if (auto path = pax_path(data)) {
                    long_name = std::move(*path);
                }
                continue;
            }

            ArchiveEntry entry;
            if (long_name) {
                entry.path = std::move(*long_name);
            } else {
                entry.path = std::string(field(header, 0, 100));
                // POSIX ustar keeps the path's head in the prefix field; GNU's
                // "ustar  " header uses those bytes for other things.
                if (std::string_view(header.data() + 257, 6) == std::string_view("ustar\0", 6)) {
                    const std::string_view prefix = field(header, 345, 155);
                    if (!prefix.empty()) entry.path = std::string(prefix) + "/" + entry.path;
                }
            }
            entry.regular = type == '0' || type == '\0';
            // Links, folders, devices and FIFOs carry no content worth reading,
            // but some writers give them a size: it is skipped all the same.
            remaining_ = *size;
            padding_ = pad(*size);
            if (entry.regular && !is_valid_utf8(entry.path))
                return std::unexpected("only Unicode paths are supported on Windows: " + to_valid_utf8(entry.path));
            return std::optional<ArchiveEntry>{std::move(entry)};
        }
    }

    std::expected<std::size_t, IoError> read(std::span<char> into) override {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), remaining_));
        if (want == 0) return 0;
        auto got = gzip_.read(into.data(), want);
        if (!got) return std::unexpected(IoError{std::make_error_code(std::errc::io_error), got.error()});
        if (*got < want)
            return std::unexpected(
                IoError{std::make_error_code(std::errc::io_error), "unexpected end of the tar archive"});
        remaining_ -= *got;
        return *got;
    }

private:
    static std::uint64_t pad(std::uint64_t size) { return (block - size % block) % block; }

    static bool checksum_holds(const std::array<char, block>& header) {
        const auto stored = number(header, 148, 8);
        if (!stored) return false;
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < block; ++i)
            sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
        return sum == *stored;
    }

    std::expected<void, std::string> read_exactly(char* into, std::size_t size) {
        auto got = gzip_.read(into, size);
        if (!got) return std::unexpected(got.error());
        if (*got < size) return std::unexpected(std::string("unexpected end of the tar archive"));
        return {};
    }

    std::expected<void, std::string> skip(std::uint64_t size) {
        std::array<char, 8192> sink;
        while (size > 0) {
            const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(size, sink.size()));
            if (auto read = read_exactly(sink.data(), step); !read) return read;
            size -= step;
        }
        return {};
    }

    GzipStream gzip_;
    std::uint64_t remaining_ = 0;
    std::uint64_t padding_ = 0;
};

}  // namespace

std::unique_ptr<ArchiveReader> open_tar_gz_archive(int fd) { return std::make_unique<TarGzReader>(fd); }

}  // namespace tessarin::platform
