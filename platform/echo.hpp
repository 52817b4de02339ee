#pragma once
// Reading a secret from the terminal without showing it.

namespace tessarin::platform {

/// While alive, the terminal on standard input does not echo what is typed
/// (the line end still shows). Its modes come back when it ends, and also on
/// every signal that ends the process meanwhile (which then still ends it) or
/// stops it; a continue hides the echo again. Does nothing when standard input
/// is not a terminal, or while another holds the terminal's signals (one at a
/// time per process).
class EchoOff {
public:
    EchoOff();
    ~EchoOff();
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

    /// Whether echo was turned off.
    bool active() const noexcept { return active_; }

private:
    bool active_ = false;
};

}  // namespace tessarin::platform
