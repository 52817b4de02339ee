#pragma once

#include <cstdint>
#include <expected>
#include <mutex>

#include "platform/env.hpp"
#include "term/error.hpp"
#include "term/output.hpp"

namespace tessarin::term {

struct Size {
    std::uint16_t columns = 0;
    std::uint16_t rows = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

/// The window size of the terminal on `fd`.
std::expected<Size, Error> window_size(int fd);

/// The size to draw at when the terminal reports `reported`. A side reported
/// as 0 (a pseudo-terminal that nobody has sized yet) comes from `COLUMNS` or
/// `LINES` (a whole number from 1 to 65535). While a side is still unknown
/// the size is one row, of the known columns or 80: room for a line that says
/// the terminal is too small, and for nothing else.
Size drawable_size(Size reported, const platform::Environment& env);

/// The terminal the workbench runs in: its modes (raw input, the alternate
/// screen, bracketed paste, mouse capture, the cursor) and its one output
/// writer. One terminal at a time may be entered in a process; while it is,
/// a crash (std::terminate, the crash report) and every signal that ends the
/// process (the faults, SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGALRM, SIGXCPU
/// and the rest) put it back before the process ends by that signal, a stop
/// (SIGTSTP) gives it back to the shell until the process continues, and a
/// continue (SIGCONT) takes it again with its modes.
class Terminal {
public:
    /// The terminal of stdin (its modes) and stdout (its output).
    Terminal();
    /// The terminal on `tty_fd`, written through `out_fd` (tests use a pty).
    Terminal(int tty_fd, int out_fd);
    /// Leaves, when still entered.
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    /// Raw mode (no echo, no line editing, no signal, flow-control or
    /// newline translation keys), the alternate screen, and the crash restore.
    /// Does nothing when already entered.
    std::expected<void, Error> enter();

    /// Mouse capture off, bracketed paste off, the normal screen, the cursor
    /// shown, and the modes saved by `enter` back exactly. Does nothing when
    /// not entered; after a crash restore only its hooks are taken down. Every
    /// step is tried; the first failure is returned.
    std::expected<void, Error> leave();

    /// Bracketed paste (pasted text comes framed, never as keys), any time.
    std::expected<void, Error> set_bracketed_paste(bool on);
    /// Reports of presses, releases and the wheel with SGR coordinates; no
    /// motion reports. Any time.
    std::expected<void, Error> set_mouse_capture(bool on);

    /// The window size as `drawable_size` makes it out.
    std::expected<Size, Error> size() const;
    bool entered() const;
    Output& output() { return output_; }

private:
    int tty_fd_;
    Output output_;
    mutable std::mutex mutex_;
    bool entered_ = false;
};

/// Puts the entered terminal back with async-signal-safe calls only: the
/// saved modes through tcsetattr, and one write of fixed bytes (mouse off,
/// paste off, normal screen, cursor on). Does nothing when no terminal is
/// entered or it has been put back already. Called by the crash report before
/// it writes, and by the hooks that `enter` installs.
void restore_after_crash() noexcept;

/// Whether the entered terminal was taken again after a stop since the last
/// call: what the screen showed is gone, and the next frame draws every cell.
bool take_screen_lost() noexcept;

/// Stops the process group as Ctrl-Z at a cooked terminal would; the entered
/// terminal is given back first and taken again when the process continues.
void suspend() noexcept;

}  // namespace tessarin::term
