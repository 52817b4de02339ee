#include "platform/echo.hpp"

#include <atomic>
#include <cerrno>

#include <termios.h>
#include <unistd.h>

#include "platform/terminal_signals.hpp"

namespace tessarin::platform {

namespace {

// The modes with and without echo, set before the signal hooks go in.
termios modes_shown{};
termios modes_hidden{};
std::atomic<bool> echo_held{false};
/// Off from the moment the echo comes back for good: a continue then hides nothing.
std::atomic<bool> echo_hiding{false};

void set_echo_modes(const termios& modes) noexcept {
    while (::tcsetattr(STDIN_FILENO, TCSANOW, &modes) != 0 && errno == EINTR) {}
}

void show_echo() noexcept { set_echo_modes(modes_shown); }

void hide_echo_again() noexcept {
    if (echo_hiding.load()) set_echo_modes(modes_hidden);
}

}  // namespace

EchoOff::EchoOff() {
    if (::isatty(STDIN_FILENO) != 1 || echo_held.exchange(true)) return;
    termios modes{};
    if (::tcgetattr(STDIN_FILENO, &modes) != 0) {
        echo_held.store(false);
        return;
    }
    modes_shown = modes;
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    modes.c_lflag |= ECHONL;
    modes_hidden = modes;
    echo_hiding.store(true);
    if (!hand_over_terminal_on_signals({show_echo, hide_echo_again})) {
        echo_hiding.store(false);
        echo_held.store(false);
        return;
    }
    set_echo_modes(modes_hidden);
    active_ = true;
}

EchoOff::~EchoOff() {
    if (!active_) return;
    echo_hiding.store(false);
    set_echo_modes(modes_shown);
    stop_handing_over_terminal();
    echo_held.store(false);
}

}  // namespace tessarin::platform
