#pragma once
// The terminal given back to the shell on every signal that ends or stops the
// process, and taken again when it continues.

namespace tessarin::platform {

/// What the one holder of the terminal does around a signal. Both run inside
/// a signal handler: async-signal-safe calls only.
struct TerminalHandover {
    /// Puts the terminal as the shell wants it.
    void (*give_back)() noexcept = nullptr;
    /// Takes it again as the holder had it.
    void (*take_again)() noexcept = nullptr;
};

/// While installed, every signal whose default action ends the process
/// (SIGINT, SIGQUIT, SIGTERM, SIGHUP, the faults, SIGUSR1, SIGALRM, SIGXCPU,
/// the real-time signals and the rest) and SIGTSTP first call `give_back`,
/// then take their course as without the hooks: the handler that was there
/// before, or the default action, so the process ends by that very signal, or
/// a SIGTSTP stops it. When the process lives on (continued after the stop, or
/// an earlier handler that returned), `take_again` is called; SIGCONT calls it
/// too, after a stop that could not be caught (SIGSTOP). A signal that was
/// ignored stays ignored. One holder at a time: false, and nothing installed,
/// while another holds the hooks.
bool hand_over_terminal_on_signals(TerminalHandover handover);

/// Takes the hooks down; a signal that someone took after us stays theirs.
void stop_handing_over_terminal();

}  // namespace tessarin::platform
