/*
 * Maps a target path to a lock file name and holds an exclusive flock on that file.
 * acquire_file_lock makes the folder, opens the file that lock_file_name gives, and retries until
 * the deadline; the descriptor then passes to a FileLock, whose destructor gives it up. The name
 * depends on stable_lock_path, lock_path_hash and siphash13 in turn. Programs that share the
 * folder must agree on each of these steps, or they would lock different files for the same
 * target.
 */
#include "platform/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/atomic_write.hpp"
#include "platform/utf8_text.hpp"

namespace tessarin::platform {

namespace {

namespace fs = std::filesystem;

// b must lie between 1 and 63, since a shift by 64 is undefined; the rounds use 13 to 32.
std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
    std::uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    }

    void compress(std::uint64_t m) {
        v3 ^= m;
        round();  // one compression round
        v0 ^= m;
    }
};

// Reads n bytes, at most 8, with the first as the lowest. Using shifts gives the same value on any
// byte order, and n = 0 gives 0.
std::uint64_t load_le(const unsigned char* p, std::size_t n) {
    std::uint64_t m = 0;
    for (std::size_t i = 0; i < n; ++i) m |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return m;
}

void put_le(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

std::uint64_t siphash13(std::string_view data, std::uint64_t k0, std::uint64_t k1) {
    SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
               k1 ^ 0x7465646279746573ULL};
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t n = data.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) s.compress(load_le(p + i, 8));
    // The last word holds the 0 to 7 leftover bytes, with the length modulo 256 in its top byte.
    // For 10 bytes that is two bytes of data and a 10 on top. It is added even for empty input.
    s.compress(load_le(p + i, n - i) | (static_cast<std::uint64_t>(n & 0xFF) << 56));
    s.v2 ^= 0xFF;
    for (int r = 0; r < 3; ++r) s.round();  // three finalisation rounds
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint64_t lock_path_hash(std::string_view path) {
    // Pieces between separators; a "." piece right after a separator is skipped,
    // as are empty pieces, so "a//b" and "a/./b" give the hash of "a/b".
    std::string stream;
    // Separators never reach the stream, so "ab" and "a/b" both contribute the bytes "ab"; this
    // count tells them apart. After each piece it grows by the piece's length and rotates right by
    // 2: "ab" ends at 0x8000000000000000, "a/b" at 0x5000000000000000.
    std::uint64_t count = 0;
    std::size_t start = 0;
    const auto piece = [&](std::size_t from, std::size_t to) {
        if (to <= from) return;
        const std::string_view p = path.substr(from, to - from);
        if (p == "." && from > 0) return;
        stream.append(p);
        const std::uint64_t c = count + p.size();
        count = (c >> 2) | (c << 62);
    };
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '/') {
            piece(start, i);
            start = i + 1;
        }
    }
    piece(start, path.size());
    put_le(stream, count);
    return siphash13(stream);
}

fs::path stable_lock_path(const fs::path& target) {
    std::error_code ec;
    fs::path abs = fs::absolute(target, ec);
    if (ec) return target;
    struct stat st;
    if (::lstat(abs.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Writes replace the file a link leads to, so that file is what is locked.
        fs::path resolved = fs::weakly_canonical(abs, ec);
        if (!ec) abs = resolved;
    }
    const fs::path name = abs.filename();
    // Paths such as "/" or "dir/.." have no final name to keep, so the whole path is resolved
    // instead.
    if (name.empty() || name == "." || name == "..") {
        fs::path whole = fs::weakly_canonical(abs, ec);
        return ec ? abs.lexically_normal() : whole;
    }
    // Resolving the parent alone keeps the result independent of whether the target exists yet.
    fs::path parent = fs::weakly_canonical(abs.parent_path(), ec);
    if (ec) parent = abs.parent_path().lexically_normal();
    return parent / name;
}

std::string lock_file_name(const fs::path& target) {
    const fs::path stable = stable_lock_path(target);
    static constexpr char hex[] = "0123456789abcdef";
    const std::uint64_t h = lock_path_hash(stable.native());
    std::string digits(16, '0');
    // The lowest four bits go to the last digit, and small hashes keep their leading zeros.
    for (int i = 0; i < 16; ++i) digits[15 - i] = hex[(h >> (4 * i)) & 15];
    return to_valid_utf8(stable.filename().native()) + "." + digits + ".lock";
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_), lock_file_(std::move(other.lock_file_)) {
    // Without this, the moved-from object would close the descriptor that now belongs to this one.
    other.fd_ = -1;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        // The lock held so far is given up before the other is taken over.
        release();
        fd_ = other.fd_;
        lock_file_ = std::move(other.lock_file_);
        other.fd_ = -1;
    }
    return *this;
}

FileLock::~FileLock() { release(); }

void FileLock::release() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);  // closing would release it too; a failure changes nothing
    ::close(fd_);
    fd_ = -1;
}

std::expected<FileLock, FileLockError> acquire_file_lock(const fs::path& lock_folder, const fs::path& target,
                                                         const FileLockOptions& options) {
    using Kind = FileLockError::Kind;
    if (auto made = create_folders(lock_folder, 0700); !made)
        return std::unexpected(FileLockError{Kind::CreateFolder, lock_folder, made.error().code});
    const fs::path lock_path = lock_folder / lock_file_name(target);
    int fd;
    do {
        // O_CLOEXEC keeps the descriptor out of programs started by exec, which would otherwise
        // hold the lock on after this process lets go.
        fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return std::unexpected(
            FileLockError{Kind::OpenLockFile, lock_path, std::error_code(errno, std::system_category())});
    // flock belongs to the open file description, not to the process: a second
    // handle in this process waits like any other process would, and closing
    // some unrelated descriptor of the same file does not drop it.
    Clock& clock = options.clock ? *options.clock : real_clock();
    const auto deadline = clock.now() + options.give_up_after;
    while (true) {
        // LOCK_NB makes a busy lock return at once, so that the deadline can be checked between
        // tries.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return FileLock(fd, lock_path);
        // Saved first, because close may change errno.
        const int err = errno;
        if (err == EINTR) continue;
        if (err != EWOULDBLOCK) {
            ::close(fd);
            return std::unexpected(
                FileLockError{Kind::LockCall, lock_path, std::error_code(err, std::system_category())});
        }
        // Checked after a failed try, so even a zero give_up_after gets one attempt.
        if (clock.now() >= deadline) {
            ::close(fd);
            return std::unexpected(FileLockError{Kind::Locked, target, {}});
        }
        clock.sleep_for(options.retry_interval);
    }
}

}  // namespace tessarin::platform
