#include "corvu/backup.hpp"

#include <sys/stat.h>

#include "corvu/file_steps.hpp"
#include "platform/atomic_write.hpp"
#include "protocol/text_utils.hpp"

namespace corvu {
namespace fs = std::filesystem;

fs::path backup_path(const fs::path& path) {
    fs::path backup = path;
    backup += ".bak";
    return backup;
}

std::expected<void, InstallNote> save_backup(const fs::path& path, std::string_view present) {
    const fs::path backup = backup_path(path);
    struct stat backup_info {};
    if (::lstat(backup.c_str(), &backup_info) == 0) return {};
    // The copy may hold another server's token: it gets no wider access
    // than the file it copies, and belongs to the file's owner. It is
    // written under that file's lock, as every write of it is, so its stale
    // temporaries may go.
    tessarin::platform::AtomicWriteOptions options;
    options.temp_suffix = HARNESS_TEMP_SUFFIX;
    if (struct stat file_info{}; ::stat(path.c_str(), &file_info) == 0) {
        options.mode = file_info.st_mode & 07777;
        options.owner = tessarin::platform::FileOwner{file_info.st_uid, file_info.st_gid};
    }
    options = tessarin::platform::removing_stale_temporaries(std::move(options));
    if (auto saved = tessarin::platform::write_file_atomically(backup, present, options); !saved)
        return std::unexpected(io_note(IoOperation::Write, backup, saved.error().text));
    return {};
}

std::expected<void, InstallNote> write_with_backup(const fs::path& path, std::optional<std::string_view> present,
                                                   std::string_view new_text) {
    if (present) {
        if (auto saved = save_backup(path, *present); !saved) return saved;
    }
    return replace_file_atomically(path, new_text);
}

std::optional<std::string> read_matching_backup(const fs::path& path, std::span<const std::string> candidates) {
    auto text = read_text_file(backup_path(path));
    if (!text || !*text) return std::nullopt;
    const std::string stripped = tessarin::protocol::remove_whitespace(**text);
    for (const auto& candidate : candidates) {
        if (tessarin::protocol::remove_whitespace(candidate) == stripped) return std::move(**text);
    }
    return std::nullopt;
}

}  // namespace corvu
