#include <zip.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include <fmt/format.h>
#include <unistd.h>

#include "platform/archive.hpp"
#include "platform/shared_library.hpp"

namespace tessarin::platform {

namespace {

#define TESSARIN_ZIP_FUNCTIONS(X)       \
    X(zip_fdopen)                       \
    X(zip_discard)                      \
    X(zip_get_num_entries)              \
    X(zip_stat_index)                   \
    X(zip_get_name)                     \
    X(zip_file_get_external_attributes) \
    X(zip_fopen_index)                  \
    X(zip_fread)                        \
    X(zip_fclose)                       \
    X(zip_file_strerror)                \
    X(zip_strerror)                     \
    X(zip_error_init_with_code)         \
    X(zip_error_strerror)               \
    X(zip_error_fini)

struct Zip {
    TESSARIN_ZIP_FUNCTIONS(TESSARIN_LIBRARY_MEMBER)
    std::string missing;
};

const Zip& zip_library() {
    return functions_once<Zip>("libzip.so.4",
                               [](Zip& table, auto& bind) { TESSARIN_ZIP_FUNCTIONS(TESSARIN_LIBRARY_BIND) });
}

#undef TESSARIN_ZIP_FUNCTIONS

constexpr std::uint16_t stored = 0;
constexpr std::uint16_t deflated = 8;
constexpr std::uint32_t unix_type_mask = 0170000;
constexpr std::uint32_t unix_symbolic_link = 0120000;

std::string error_text(const Zip& lib, int code) {
    zip_error_t error;
    lib.zip_error_init_with_code(&error, code);
    std::string text = lib.zip_error_strerror(&error);
    lib.zip_error_fini(&error);
    return text;
}

class ZipReader final : public ArchiveReader {
public:
    ZipReader(const Zip& lib, zip_t* archive) : lib_(lib), archive_(archive) {
        const zip_int64_t count = lib_.zip_get_num_entries(archive_, 0);
        count_ = count < 0 ? 0 : static_cast<zip_uint64_t>(count);
    }
    ~ZipReader() override {
        close_entry();
        lib_.zip_discard(archive_);
    }
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    std::expected<std::optional<ArchiveEntry>, std::string> next() override {
        close_entry();
        if (index_ >= count_) return std::optional<ArchiveEntry>{};
        const zip_uint64_t index = index_++;
        zip_stat_t stat;
        if (lib_.zip_stat_index(archive_, index, 0, &stat) != 0) return std::unexpected(archive_error());
        // Refused before the name is looked at: an entry the reader cannot
        // open spoils the archive wherever it lies before the program.
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
            return std::unexpected(std::string("unsupported Zip archive: Password required to decrypt file"));
        if ((stat.valid & ZIP_STAT_COMP_METHOD) && stat.comp_method != stored && stat.comp_method != deflated)
            return std::unexpected(fmt::format("compression method not supported: {}", stat.comp_method));
        entry_ = lib_.zip_fopen_index(archive_, index, 0);
        if (entry_ == nullptr) return std::unexpected(archive_error());

        ArchiveEntry entry;
        // libzip gives the name as UTF-8: as it stands when it is valid
        // UTF-8, else converted from code page 437.
        const char* name = lib_.zip_get_name(archive_, index, ZIP_FL_ENC_GUESS);
        if (name == nullptr) return std::unexpected(archive_error());
        entry.path = name;
        const bool folder = !entry.path.empty() && (entry.path.back() == '/' || entry.path.back() == '\\');
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        bool link = false;
        if (lib_.zip_file_get_external_attributes(archive_, index, 0, &system, &attributes) == 0)
            link = system == ZIP_OPSYS_UNIX && ((attributes >> 16) & unix_type_mask) == unix_symbolic_link;
        entry.regular = !folder && !link;
        return std::optional<ArchiveEntry>{std::move(entry)};
    }

    std::expected<std::size_t, IoError> read(std::span<char> into) override {
        if (entry_ == nullptr) return 0;
        const zip_int64_t n = lib_.zip_fread(entry_, into.data(), into.size());
        if (n < 0)
            return std::unexpected(IoError{std::make_error_code(std::errc::io_error), lib_.zip_file_strerror(entry_)});
        return static_cast<std::size_t>(n);
    }

private:
    std::string archive_error() const { return lib_.zip_strerror(archive_); }
    void close_entry() {
        if (entry_ != nullptr) lib_.zip_fclose(entry_);
        entry_ = nullptr;
    }

    const Zip& lib_;
    zip_t* archive_;
    zip_uint64_t count_ = 0;
    zip_uint64_t index_ = 0;
    zip_file_t* entry_ = nullptr;
};

}  // namespace

std::expected<std::unique_ptr<ArchiveReader>, std::string> open_zip_archive(int fd) {
    const Zip& lib = zip_library();
    if (!lib.missing.empty()) {
        ::close(fd);
        return std::unexpected(lib.missing);
    }
    int code = 0;
    zip_t* archive = lib.zip_fdopen(fd, ZIP_RDONLY, &code);
    if (archive == nullptr) {
        ::close(fd);  // libzip keeps the descriptor only when it succeeds
        return std::unexpected(error_text(lib, code));
    }
    return std::make_unique<ZipReader>(lib, archive);
}

}  // namespace tessarin::platform
