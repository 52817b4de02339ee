#include "platform/terminal_signals.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>

#include <pthread.h>

namespace tessarin::platform {

namespace {

// Every named signal whose default action ends the process. SIGTTIN and
// SIGTTOU stop only a process in the background, whose terminal is not its own
// to give back; SIGKILL and SIGSTOP cannot be caught.
constexpr std::array kEndingSignals{SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                                    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                                    SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

// Written before the hooks go in and only read by them.
TerminalHandover handover_holder;
std::array<struct sigaction, NSIG> actions_before{};
std::array<bool, NSIG> signal_hooked{};
std::atomic<bool> terminal_given_back{false};
std::atomic<bool> handover_installed{false};
std::mutex handover_mutex;

void hand_back_on_signal(int signal) {
    const int saved_errno = errno;
    if (!terminal_given_back.exchange(true)) handover_holder.give_back();
    // Its course as it would have been: a stop is the default action's, so
    // that the shell sees the job stopped; an ending signal meets what was
    // there before us. Blocked while this runs, the signal raised again is
    // delivered when it is unblocked, here.
    struct sigaction course = actions_before[static_cast<std::size_t>(signal)];
    if (signal == SIGTSTP) {
        course = {};
        course.sa_handler = SIG_DFL;
        sigemptyset(&course.sa_mask);
    }
    struct sigaction mine {};
    ::sigaction(signal, &course, &mine);
    ::raise(signal);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
    // Still here: continued after the stop (an orphaned process group even
    // ignores it), or an earlier handler returned.
    ::sigaction(signal, &mine, nullptr);
    if (terminal_given_back.exchange(false)) handover_holder.take_again();
    errno = saved_errno;
}

// A continue after any stop, also one that could not give the terminal back:
// the shell has set its own modes meanwhile.
void take_again_on_continue(int) {
    const int saved_errno = errno;
    terminal_given_back.store(false);
    handover_holder.take_again();
    errno = saved_errno;
}

void hook_signal(int signal, void (*handler)(int)) {
    const auto i = static_cast<std::size_t>(signal);
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
    actions_before[i] = current;
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_ONSTACK | SA_RESTART;
    sigemptyset(&action.sa_mask);
    signal_hooked[i] = ::sigaction(signal, &action, nullptr) == 0;
}

}  // namespace

bool hand_over_terminal_on_signals(TerminalHandover handover) {
    const std::lock_guard lock(handover_mutex);
    if (handover_installed.load()) return false;
    handover_holder = handover;
    terminal_given_back.store(false);
    for (const int signal : kEndingSignals) hook_signal(signal, hand_back_on_signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) hook_signal(signal, hand_back_on_signal);
    hook_signal(SIGTSTP, hand_back_on_signal);
    hook_signal(SIGCONT, take_again_on_continue);
    handover_installed.store(true);
    return true;
}

void stop_handing_over_terminal() {
    const std::lock_guard lock(handover_mutex);
    if (!handover_installed.load()) return;
    for (std::size_t i = 0; i < signal_hooked.size(); ++i) {
        if (!signal_hooked[i]) continue;
        const int signal = static_cast<int>(i);
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 &&
            (current.sa_handler == hand_back_on_signal || current.sa_handler == take_again_on_continue)) {
            ::sigaction(signal, &actions_before[i], nullptr);
        }
        signal_hooked[i] = false;
    }
    handover_installed.store(false);
}

}  // namespace tessarin::platform
