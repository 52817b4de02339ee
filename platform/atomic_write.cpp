#include "platform/atomic_write.hpp"

#include "platform/folder_entries.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <thread>
#include <vector>

namespace tessarin::platform {

namespace {

namespace fs = std::filesystem;

std::error_code last_error() { return std::error_code(errno, std::system_category()); }

// `"<path>"` with backslashes and double quotes escaped.
std::string quoted(const fs::path& path) {
    std::string out = "\"";
    for (char c : path.string()) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + '"';
}

IoError at_path(std::error_code code, std::string text, const fs::path& path) {
    return IoError{code, std::move(text) + " at path " + quoted(path)};
}

IoError plain(std::error_code code) { return IoError{code, code.message()}; }

// A small generator per thread for temporary names; they only need to be
// unlikely to collide.
struct NameGenerator {
    std::uint64_t state = 0;

    void seed() {
        std::uint64_t s = 0;
        if (getrandom(&s, sizeof s, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof s)) {
            s ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
            s ^= std::hash<std::thread::id>{}(std::this_thread::get_id());
        }
        state = s;
    }

    std::uint64_t next() {  // splitmix64
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    char letter() {
        static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        // Rejection keeps the draw uniform over the 62 characters.
        while (true) {
            const std::uint64_t r = next() >> 58;  // 0..63
            if (r < 62) return alphabet[r];
        }
    }
};

thread_local NameGenerator t_names;
thread_local bool t_seeded = false;

unsigned current_umask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) return static_cast<unsigned>(std::stoul(line.substr(6), nullptr, 8));
    }
    return 022;
}

bool write_all(int fd, std::string_view content, std::error_code& error, bool& short_write) {
    while (!content.empty()) {
        const ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            error = last_error();
            return false;
        }
        if (n == 0) {
            short_write = true;
            error = std::make_error_code(std::errc::io_error);
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The temporary siblings of `target` that `write_file_atomically` names:
// "." + the file name + "." + six characters [A-Za-z0-9] + the suffix.
constexpr std::size_t kRandomLength = 6;

std::string temp_prefix(const fs::path& target) { return "." + target.filename().string() + "."; }

bool is_temp_sibling(std::string_view name, std::string_view prefix, std::string_view suffix) {
    if (name.size() != prefix.size() + kRandomLength + suffix.size()) return false;
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
    for (char c : name.substr(prefix.size(), kRandomLength)) {
        const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return true;
}

// Best effort: a sibling that cannot be looked at or removed stays. Only what a
// write of ours could have left goes: our name pattern, a plain file with one
// name (never a link, which would be removed and not followed anyway, nor a
// hard link to something else), owned by whoever we run as.
void remove_stale_temporaries(const fs::path& folder, const fs::path& target, std::string_view suffix,
                              fs::file_time_type before) {
    const std::string prefix = temp_prefix(target);
    const auto self = static_cast<std::uint32_t>(::geteuid());
    for (const FolderEntry& entry : list_folder(folder)) {
        if (!is_temp_sibling(entry.name, prefix, suffix)) continue;
        if (!S_ISREG(entry.mode) || entry.links != 1 || entry.owner != self) continue;
        if (entry.modified < before) (void)unlink_entry(entry.path);
    }
}

}  // namespace

TempFile::TempFile(TempFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
    other.path_.clear();
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
    if (this != &other) {
        drop();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
        other.path_.clear();
    }
    return *this;
}

TempFile::~TempFile() { drop(); }

void TempFile::drop() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
    fd_ = -1;
    path_.clear();
}

void TempFile::release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    path_.clear();
}

std::expected<TempFile, IoError> create_temp_file(const TempFileSpec& spec, const fs::path& folder) {
    fs::path dir = folder;
    if (dir.is_relative()) {
        std::error_code ec;
        fs::path cwd = fs::current_path(ec);
        if (ec) return std::unexpected(plain(ec));
        dir = cwd / dir;
    }
    if (!t_seeded) {
        t_names.seed();
        t_seeded = true;
    }
    const int flags = O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | (spec.append ? O_APPEND : 0);
    const std::size_t attempts = spec.random_len == 0 ? 1 : 65536;
    for (std::size_t attempt = 0; attempt < attempts; ++attempt) {
        if (attempt == 3) t_names.seed();
        std::string name = spec.prefix;
        for (std::size_t i = 0; i < spec.random_len; ++i) name += t_names.letter();
        name += spec.suffix;
        const fs::path path = dir / name;
        const int fd = ::open(path.c_str(), flags, 0600);
        if (fd >= 0) return TempFile(fd, path);
        if (errno == EEXIST || errno == EADDRINUSE) continue;
        const std::error_code ec = last_error();
        return std::unexpected(at_path(ec, ec.message(), path));
    }
    return std::unexpected(
        at_path(std::make_error_code(std::errc::file_exists), "too many temporary files exist", dir));
}

std::expected<void, IoError> create_folders(const fs::path& folder, unsigned mode) {
    if (folder.empty()) return {};
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return {};
        return std::unexpected(plain(std::make_error_code(std::errc::not_a_directory)));
    }
    const fs::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder) {
        if (auto made = create_folders(parent, mode); !made) return made;
    }
    if (::mkdir(folder.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
        return std::unexpected(plain(last_error()));
    return {};
}

AtomicWriteOptions removing_stale_temporaries(AtomicWriteOptions options, fs::file_time_type now) {
    options.remove_temporaries_before = now - STALE_TEMPORARY_AGE;
    return options;
}

std::expected<void, IoError> create_folders_below(const fs::path& base, const fs::path& folder, unsigned mode) {
    // Part by part, "." and empty parts (repeated or trailing separators) left out.
    std::vector<fs::path> below;
    {
        auto part = folder.begin();
        for (const fs::path& want : base) {
            if (want.empty() || want == ".") continue;
            while (part != folder.end() && (part->empty() || *part == ".")) ++part;
            if (part == folder.end() || *part != want)
                return std::unexpected(plain(std::make_error_code(std::errc::invalid_argument)));
            ++part;
        }
        for (; part != folder.end(); ++part) {
            if (!part->empty() && *part != ".") below.push_back(*part);
        }
    }
    struct stat st;
    if (::stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::unexpected(plain(std::make_error_code(std::errc::no_such_file_or_directory)));
    fs::path at = base;
    for (const fs::path& part : below) {
        at /= part;
        if (::mkdir(at.c_str(), static_cast<mode_t>(mode)) == 0) continue;
        if (errno != EEXIST) return std::unexpected(plain(last_error()));
        if (::stat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return std::unexpected(plain(std::make_error_code(std::errc::not_a_directory)));
        if (&part == &below.back()) {
            // Earlier writers may have left it open to others.
            const int fd = ::open(at.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) {
                narrow_own_mode(fd, mode);
                ::close(fd);
            }
        }
    }
    return {};
}

std::optional<FileOwner> file_owner(const fs::path& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileOwner{st.st_uid, st.st_gid};
}

namespace {

// What the system refuses is left as it is: the file stays the writer's, or
// keeps only the group.
void give_owner(int fd, const FileOwner& owner) {
    if (owner.user == ::geteuid() && owner.group == ::getegid()) return;
    if (::fchown(fd, owner.user, owner.group) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), owner.group);
}

}  // namespace

std::expected<void, IoError> write_file_atomically(const fs::path& target_in, std::string_view content,
                                                   const AtomicWriteOptions& options) {
    // A link stays a link: the file it leads to is the one replaced.
    fs::path target = target_in;
    struct stat st;
    if (::lstat(target_in.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::error_code ec;
        fs::path resolved = fs::canonical(target_in, ec);
        if (!ec) target = resolved;
    }
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    if (auto made = create_folders(folder, options.folder_mode); !made) return std::unexpected(made.error());

    // Only a regular file is replaced: a rename over a device, a FIFO or a
    // socket, reached through a link or not, would put a file in its place.
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return std::unexpected(
            at_path(std::make_error_code(std::errc::invalid_argument), "not a regular file", target_in));
    unsigned mode;
    if (options.mode) {
        mode = *options.mode & 07777;
    } else if (exists) {
        mode = st.st_mode & 07777;
    } else {
        mode = 0666 & ~current_umask();
    }
    mode &= ~options.withheld_mode;

    if (options.remove_temporaries_before)
        remove_stale_temporaries(folder, target, options.temp_suffix, *options.remove_temporaries_before);
    auto temp = create_temp_file(TempFileSpec{temp_prefix(target), options.temp_suffix, kRandomLength, false}, folder);
    if (!temp) return std::unexpected(temp.error());

    std::error_code ec;
    bool short_write = false;
    if (!write_all(temp->fd(), content, ec, short_write))
        return std::unexpected(at_path(ec, short_write ? "failed to write whole buffer" : ec.message(), temp->path()));
    // Before the bits are set: a change of owner clears the set-id bits.
    if (options.owner) give_owner(temp->fd(), *options.owner);
    // Only now may the bits widen: the content was never open to others before.
    if (mode != 0600 && ::fchmod(temp->fd(), static_cast<mode_t>(mode)) != 0) {
        ec = last_error();
        return std::unexpected(at_path(ec, ec.message(), temp->path()));
    }
    if (options.durable && ::fsync(temp->fd()) != 0) {
        ec = last_error();
        return std::unexpected(at_path(ec, ec.message(), temp->path()));
    }
    if (options.before_rename) {
        if (const std::error_code failed = options.before_rename(temp->path())) return std::unexpected(plain(failed));
    }
    if (::rename(temp->path().c_str(), target.c_str()) != 0) return std::unexpected(plain(last_error()));
    temp->release();
    if (!options.durable) return {};
    // The rename itself reaches the disk with the folder; a folder that cannot
    // be synced (some file systems refuse) leaves the new file in place all the same.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace tessarin::platform
