#include "platform/signal_cleanup.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tessarin::platform {

namespace {

enum class Kind : unsigned char { file, folder, group };

/// One registration. `state` says who may touch the rest: 0 free, 1 being
/// filled or emptied by its owner, 2 armed (the handler reads it).
struct Slot {
    std::atomic<int> state{0};
    Kind kind = Kind::file;
    int fd = -1;
    pid_t group = 0;
    char path[PATH_MAX] = {};
};

constexpr int kFree = 0;
constexpr int kBusy = 1;
constexpr int kArmed = 2;
// SIGHUP: the terminal was closed.
constexpr std::array<int, 3> kSignals{SIGINT, SIGTERM, SIGHUP};

std::array<Slot, 16> g_slots;
std::array<struct sigaction, kSignals.size()> g_previous{};
std::mutex g_install_mutex;
std::atomic<bool> g_installed{false};

/// The record getdents64 fills, as the kernel lays it out.
struct DirectoryEntry {
    ino64_t inode;
    off64_t next;
    unsigned short length;
    unsigned char type;
    char name[1];
};

/// Unlinks every entry of the folder open at `fd`, with system calls alone.
void empty_folder(int fd) {
    alignas(DirectoryEntry) char buffer[4096];
    // Removing entries while reading may let the reader skip some: a few
    // passes from the start take what is left.
    for (int pass = 0; pass < 4; ++pass) {
        if (::lseek(fd, 0, SEEK_SET) != 0) return;
        bool removed = false;
        for (;;) {
            const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
            if (n <= 0) break;
            for (long at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const DirectoryEntry*>(buffer + at);
                const char* name = entry->name;
                const bool dots = name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
                if (!dots && ::unlinkat(fd, name, 0) == 0) removed = true;
                at += entry->length;
            }
        }
        if (!removed) return;
    }
}

void on_signal(int signal) {
    const int saved_errno = errno;
    for (Slot& slot : g_slots) {
        if (slot.state.load(std::memory_order_acquire) != kArmed) continue;
        switch (slot.kind) {
            case Kind::file:
                ::unlink(slot.path);
                break;
            case Kind::folder:
                empty_folder(slot.fd);
                ::rmdir(slot.path);
                break;
            case Kind::group:
                ::kill(-slot.group, SIGKILL);
                break;
        }
    }
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (kSignals[i] == signal) ::sigaction(signal, &g_previous[i], nullptr);
    }
    g_installed.store(false);
    errno = saved_errno;
    // Blocked while this runs: it arrives again, to what was there before, on return.
    ::raise(signal);
}

/// Puts the handler in place of what is there, once; a signal that is
/// ignored stays ignored (it ends nothing).
void install() {
    const std::lock_guard lock(g_install_mutex);
    if (g_installed.load()) return;
    struct sigaction action {};
    action.sa_handler = on_signal;
    ::sigemptyset(&action.sa_mask);
    for (const int signal : kSignals) ::sigaddset(&action.sa_mask, signal);
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        struct sigaction previous {};
        if (::sigaction(kSignals[i], nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
        if (previous.sa_handler == on_signal) continue;
        g_previous[i] = previous;
        ::sigaction(kSignals[i], &action, nullptr);
    }
    g_installed.store(true);
}

/// A free slot, taken (busy), or -1.
int take_slot() {
    for (std::size_t i = 0; i < g_slots.size(); ++i) {
        int expected = kFree;
        if (g_slots[i].state.compare_exchange_strong(expected, kBusy)) return static_cast<int>(i);
    }
    return -1;
}

int arm(Kind kind, const std::filesystem::path& path, int fd, pid_t group) {
    const std::string& text = path.native();
    if (kind != Kind::group && (text.empty() || text.size() >= PATH_MAX)) return -1;
    const int index = take_slot();
    if (index < 0) return -1;
    Slot& slot = g_slots[static_cast<std::size_t>(index)];
    slot.kind = kind;
    slot.fd = fd;
    slot.group = group;
    std::memcpy(slot.path, text.c_str(), text.size() + 1);
    install();
    slot.state.store(kArmed, std::memory_order_release);
    return index;
}

}  // namespace

CleanupOnSignal CleanupOnSignal::file(const std::filesystem::path& path) {
    return CleanupOnSignal(arm(Kind::file, path, -1, 0));
}

CleanupOnSignal CleanupOnSignal::folder(const std::filesystem::path& path, int fd) {
    if (fd < 0) return CleanupOnSignal();
    return CleanupOnSignal(arm(Kind::folder, path, fd, 0));
}

CleanupOnSignal CleanupOnSignal::process_group(pid_t group) {
    // Never 0 or 1: those would reach our own group or every process.
    if (group <= 1) return CleanupOnSignal();
    return CleanupOnSignal(arm(Kind::group, {}, -1, group));
}

CleanupOnSignal::CleanupOnSignal(CleanupOnSignal&& other) noexcept : slot_(std::exchange(other.slot_, -1)) {}

CleanupOnSignal& CleanupOnSignal::operator=(CleanupOnSignal&& other) noexcept {
    if (this != &other) {
        CleanupOnSignal dropped(std::move(*this));
        slot_ = std::exchange(other.slot_, -1);
    }
    return *this;
}

CleanupOnSignal::~CleanupOnSignal() {
    if (slot_ < 0) return;
    g_slots[static_cast<std::size_t>(slot_)].state.store(kFree, std::memory_order_release);
}

}  // namespace tessarin::platform
