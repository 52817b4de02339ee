#pragma once
// Reading a secret from the terminal without showing it.

namespace tessarin::platform {

/// While alive, the terminal on standard input does not echo what is typed
/// (the line end still shows). Its modes come back when it ends, and also
/// when Ctrl-C ends the process meanwhile: the interrupt restores them and is
/// then raised again with the handling it had before. Does nothing when
/// standard input is not a terminal. One at a time per process.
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
    bool hooked_ = false;
};

}  // namespace tessarin::platform
