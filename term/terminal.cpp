#include "term/terminal.hpp"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <exception>
#include <string_view>

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/terminal_signals.hpp"
#include "platform/utf8_text.hpp"
#include "term/sequences.hpp"

namespace tessarin::term {
namespace {

constexpr std::string_view kAlternateScreenOn = "\x1b[?1049h";
constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1006h";
constexpr std::string_view kMouseOff = "\x1b[?1000l\x1b[?1006l";
constexpr std::string_view kPasteOn = "\x1b[?2004h";
constexpr std::string_view kPasteOff = "\x1b[?2004l";
constexpr std::string_view kRestore = "\x1b[?1000l\x1b[?1006l\x1b[?2004l\x1b[?1049l\x1b[?25h";
// A crash may cut a frame inside an escape sequence; CAN ends any sequence the
// terminal is reading, so that the restore is read as what it is.
constexpr std::string_view kCrashRestore = "\x18\x1b[?1000l\x1b[?1006l\x1b[?2004l\x1b[?1049l\x1b[?25h";

/// What the crash restore and the stop and continue handlers need, filled
/// before `active` is set and read only after it was taken, so that a signal
/// handler reads it without a lock.
struct Saved {
    int tty_fd = -1;
    int out_fd = -1;
    termios modes{};
    termios raw{};
    std::atomic<bool> active{false};
    /// The modes the program switched on since, to switch on again.
    std::atomic<bool> paste{false};
    std::atomic<bool> mouse{false};
    /// Taken again after a stop: what the screen showed is gone.
    std::atomic<bool> screen_lost{false};
};

Saved saved;
static_assert(std::atomic<bool>::is_always_lock_free);

void write_fixed(int fd, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno != EINTR) {
            return;
        }
    }
}

void set_modes_now(const termios& modes) noexcept {
    while (::tcsetattr(saved.tty_fd, TCSANOW, &modes) != 0 && errno == EINTR) {}
}

// The terminal as the shell expects it while the process is stopped or once it
// has ended. A signal may cut a frame inside an escape sequence, as a crash may.
void give_back() noexcept {
    if (!saved.active.load()) return;
    write_fixed(saved.out_fd, kCrashRestore);
    set_modes_now(saved.modes);
}

// The terminal as the program had it, from async-signal-safe calls; the
// screen is to be drawn anew, and the event source hears of it as of a
// resize (the window may have changed meanwhile, too).
void take_again() noexcept {
    if (!saved.active.load()) return;
    set_modes_now(saved.raw);
    write_fixed(saved.out_fd, kAlternateScreenOn);
    if (saved.paste.load()) write_fixed(saved.out_fd, kPasteOn);
    if (saved.mouse.load()) write_fixed(saved.out_fd, kMouseOn);
    saved.screen_lost.store(true);
    ::kill(::getpid(), SIGWINCH);
}

std::terminate_handler previous_terminate = nullptr;

[[noreturn]] void on_terminate() {
    restore_after_crash();
    if (previous_terminate != nullptr) previous_terminate();
    std::abort();
}

bool install_hooks() {
    if (!platform::hand_over_terminal_on_signals({give_back, take_again})) return false;
    previous_terminate = std::set_terminate(on_terminate);
    return true;
}

void remove_hooks() {
    platform::stop_handing_over_terminal();
    if (std::get_terminate() == on_terminate) std::set_terminate(previous_terminate);
    previous_terminate = nullptr;
}

termios raw_modes(termios modes) {
    modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    modes.c_cflag |= CS8;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

int set_modes(int fd, const termios& modes) {
    int r;
    do {
        r = ::tcsetattr(fd, TCSADRAIN, &modes);
    } while (r != 0 && errno == EINTR);
    return r;
}

}  // namespace

std::expected<Size, Error> window_size(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return std::unexpected(last_error("window size"));
    return Size{size.ws_col, size.ws_row};
}

Size drawable_size(Size reported, const platform::Environment& env) {
    const auto from_env = [&env](std::string_view name) -> std::uint16_t {
        const auto value = env.get(name);
        if (!value) return 0;
        const std::string_view text = platform::trim_white_space(*value);
        std::uint16_t n = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
        return error == std::errc{} && end == text.data() + text.size() ? n : 0;
    };
    Size size = reported;
    if (size.columns == 0) size.columns = from_env("COLUMNS");
    if (size.rows == 0) size.rows = from_env("LINES");
    if (size.columns == 0 || size.rows == 0) return Size{size.columns != 0 ? size.columns : std::uint16_t{80}, 1};
    return size;
}

std::expected<Size, Error> Terminal::size() const {
    auto reported = window_size(tty_fd_);
    if (!reported) return reported;
    return drawable_size(*reported, platform::environment());
}

void restore_after_crash() noexcept {
    if (!saved.active.exchange(false)) return;
    const int saved_errno = errno;
    write_fixed(saved.out_fd, kCrashRestore);
    ::tcsetattr(saved.tty_fd, TCSANOW, &saved.modes);
    errno = saved_errno;
}

Terminal::Terminal() : Terminal(STDIN_FILENO, STDOUT_FILENO) {}

Terminal::Terminal(int tty_fd, int out_fd) : tty_fd_(tty_fd), output_(out_fd) {}

Terminal::~Terminal() { (void)leave(); }

bool Terminal::entered() const {
    std::lock_guard lock(mutex_);
    return entered_;
}

std::expected<void, Error> Terminal::enter() {
    std::lock_guard lock(mutex_);
    if (entered_) return {};
    if (saved.active.load())
        return std::unexpected(Error{"raw mode", std::make_error_code(std::errc::device_or_resource_busy)});
    termios modes{};
    if (::tcgetattr(tty_fd_, &modes) != 0) return std::unexpected(last_error("raw mode"));
    saved.tty_fd = tty_fd_;
    saved.out_fd = output_.fd();
    saved.modes = modes;
    saved.raw = raw_modes(modes);
    saved.paste.store(false);
    saved.mouse.store(false);
    if (!install_hooks())
        return std::unexpected(Error{"raw mode", std::make_error_code(std::errc::device_or_resource_busy)});
    saved.active.store(true);
    std::expected<void, Error> result;
    if (set_modes(tty_fd_, saved.raw) != 0) {
        result = std::unexpected(last_error("raw mode"));
    } else {
        result = output_.write(kAlternateScreenOn);
    }
    if (!result) {
        // Nothing half done stays behind: the modes as they were, no hooks.
        if (saved.active.exchange(false)) {
            (void)output_.write(kRestore);
            (void)set_modes(tty_fd_, modes);
        }
        remove_hooks();
        return result;
    }
    entered_ = true;
    return {};
}

std::expected<void, Error> Terminal::leave() {
    std::lock_guard lock(mutex_);
    if (!entered_) return {};
    entered_ = false;
    std::expected<void, Error> result;
    if (saved.active.exchange(false)) {
        result = output_.write(kRestore);
        if (set_modes(tty_fd_, saved.modes) != 0 && result) result = std::unexpected(last_error("raw mode"));
    }
    remove_hooks();
    return result;
}

std::expected<void, Error> Terminal::set_bracketed_paste(bool on) {
    saved.paste.store(on);
    return output_.write(on ? kPasteOn : kPasteOff);
}

std::expected<void, Error> Terminal::set_mouse_capture(bool on) {
    saved.mouse.store(on);
    return output_.write(on ? kMouseOn : kMouseOff);
}

bool take_screen_lost() noexcept { return saved.screen_lost.exchange(false); }

void suspend() noexcept { ::kill(0, SIGTSTP); }

}  // namespace tessarin::term
