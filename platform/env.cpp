/*
 * Answers questions about variables, terminals and the home folder, either from the operating
 * system or from fields held in memory. Callers get the environment in force from environment(),
 * which reads an atomic pointer and falls back to one shared real instance while that pointer is
 * null. ScopedEnvironment swaps the pointer and later puts the earlier one back, so scopes must
 * end in the reverse order of their start. The filtering getters go through the virtual get and so
 * work alike for both kinds.
 */
#include "platform/env.hpp"

#include <pwd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "platform/utf8_text.hpp"

namespace tessarin::platform {

std::optional<std::string> Environment::get_trimmed(std::string_view name) const {
    auto value = get(name);
    if (!value || !is_valid_utf8(*value)) return std::nullopt;
    const std::string_view trimmed = trim_white_space(*value);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

std::optional<std::string> Environment::get_non_empty(std::string_view name) const {
    auto value = get(name);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

std::optional<std::string> RealEnvironment::get(std::string_view name) const {
    // getenv needs a terminating zero, which a string_view does not promise.
    const std::string key(name);
    const char* value = std::getenv(key.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

bool RealEnvironment::is_terminal(StdStream stream) const {
    switch (stream) {
        case StdStream::in:
            return ::isatty(STDIN_FILENO) == 1;
        case StdStream::out:
            return ::isatty(STDOUT_FILENO) == 1;
        case StdStream::err:
            return ::isatty(STDERR_FILENO) == 1;
    }
    return false;
}

std::optional<std::string> RealEnvironment::account_home() const {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no size; the buffer then starts at 16384 bytes.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns its error number instead of setting errno. ERANGE means that the buffer
    // was too small, so it doubles and the call is repeated; other results end the loop, and found
    // stays null when there is no entry.
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0') return std::nullopt;
    // pw_dir points into the local buffer, so the text must be copied out before returning.
    return std::string(found->pw_dir);
}

std::optional<std::uint16_t> RealEnvironment::terminal_columns() const {
    // Asking stderr first still finds a width when stdout is redirected to a file or pipe. A width
    // of 0 counts as unknown and moves on to the next stream.
    for (const int fd : {STDERR_FILENO, STDOUT_FILENO}) {
        winsize size{};
        if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    }
    return std::nullopt;
}

FakeEnvironment& FakeEnvironment::set(std::string name, std::string value) {
    vars.insert_or_assign(std::move(name), std::move(value));
    return *this;
}

FakeEnvironment& FakeEnvironment::unset(std::string_view name) {
    if (auto it = vars.find(name); it != vars.end()) vars.erase(it);
    return *this;
}

std::optional<std::string> FakeEnvironment::get(std::string_view name) const {
    if (auto it = vars.find(name); it != vars.end()) return it->second;
    return std::nullopt;
}

bool FakeEnvironment::is_terminal(StdStream stream) const {
    switch (stream) {
        case StdStream::in:
            return stdin_terminal;
        case StdStream::out:
            return stdout_terminal;
        case StdStream::err:
            return stderr_terminal;
    }
    return false;
}

std::optional<std::string> FakeEnvironment::account_home() const { return home; }

std::optional<std::uint16_t> FakeEnvironment::terminal_columns() const { return columns; }

namespace {

const RealEnvironment& real_environment() {
    static const RealEnvironment real;
    return real;
}

// Null stands for the real environment. The pointer owns nothing, so an environment put here must
// outlive its scope.
std::atomic<const Environment*> current{nullptr};

}  // namespace

const Environment& environment() {
    const Environment* env = current.load(std::memory_order_acquire);
    return env != nullptr ? *env : real_environment();
}

ScopedEnvironment::ScopedEnvironment(const Environment& env)
    : previous_(current.exchange(&env, std::memory_order_acq_rel)) {}

ScopedEnvironment::~ScopedEnvironment() { current.store(previous_, std::memory_order_release); }

}  // namespace tessarin::platform
