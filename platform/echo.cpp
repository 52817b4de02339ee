#include "platform/echo.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <termios.h>
#include <unistd.h>

namespace tessarin::platform {

namespace {

// What the interrupt handler needs, set before it is installed.
termios saved_modes{};
struct sigaction previous_interrupt {};
std::atomic<bool> modes_saved{false};

void set_modes(const termios& modes) {
    while (::tcsetattr(STDIN_FILENO, TCSANOW, &modes) != 0 && errno == EINTR) {}
}

void on_interrupt(int signal) {
    const int saved_errno = errno;
    if (modes_saved.exchange(false)) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes);
    ::sigaction(SIGINT, &previous_interrupt, nullptr);
    errno = saved_errno;
    ::raise(signal);
}

}  // namespace

EchoOff::EchoOff() {
    if (::isatty(STDIN_FILENO) != 1 || modes_saved.load()) return;
    termios modes{};
    if (::tcgetattr(STDIN_FILENO, &modes) != 0) return;
    saved_modes = modes;
    modes_saved.store(true);
    // An interrupt that was ignored stays ignored; the modes then come back in the destructor.
    if (::sigaction(SIGINT, nullptr, &previous_interrupt) == 0 && previous_interrupt.sa_handler != SIG_IGN) {
        struct sigaction action {};
        action.sa_handler = on_interrupt;
        sigemptyset(&action.sa_mask);
        if (::sigaction(SIGINT, &action, nullptr) != 0) {
            modes_saved.store(false);
            return;
        }
        hooked_ = true;
    }
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    modes.c_lflag |= ECHONL;
    set_modes(modes);
    active_ = true;
}

EchoOff::~EchoOff() {
    if (!active_) return;
    if (modes_saved.exchange(false)) set_modes(saved_modes);
    if (hooked_) ::sigaction(SIGINT, &previous_interrupt, nullptr);
}

}  // namespace tessarin::platform
