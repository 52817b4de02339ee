// The terminal probe: enters the terminal as the workbench does (raw mode,
// alternate screen, bracketed paste, mouse capture, cursor hidden), writes
// every event it decodes as a line to the log file, and on the key 'q' ends
// the way its first argument says:
//   leave      leave twice, exit 0
//   terminate  an exception that nothing catches
//   segv       SIGSEGV
//   wait       keep reading until the test sends a signal (SIGTERM)
// The log starts with "pid N" and "ready" once the modes are on.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "term/event_source.hpp"
#include "term/sequences.hpp"
#include "term/terminal.hpp"

namespace {

int log_fd = -1;

void log_line(const std::string& line) {
    const std::string text = line + "\n";
    (void)!::write(log_fd, text.data(), text.size());
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tessarin::term;
    if (argc != 3) {
        std::fprintf(stderr, "usage: term_probe leave|terminate|segv|wait LOG\n");
        return 2;
    }
    const std::string mode = argv[1];
    log_fd = ::open(argv[2], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log_fd < 0) return 2;
    log_line("pid " + std::to_string(::getpid()));

    auto source = EventSource::open();
    if (!source) {
        log_line("error " + source.error().message());
        return 1;
    }
    Terminal terminal;
    for (const auto& step : {terminal.enter(), terminal.set_bracketed_paste(true), terminal.set_mouse_capture(true),
                             terminal.output().write(kCursorOff)}) {
        if (!step) {
            log_line("error " + step.error().message());
            return 1;
        }
    }
    log_line("ready");
    while (true) {
        const auto event = (*source)->next(std::chrono::milliseconds(100));
        if (!event) {
            log_line("error " + event.error().message());
            return 1;
        }
        if (!*event) continue;
        log_line(describe(**event));
        const auto* key = std::get_if<KeyEvent>(&**event);
        if (key == nullptr || key->code != KeyCode::character || key->ch != 'q' || key->modifiers != KeyModifier::none)
            continue;
        if (mode == "terminate") throw std::runtime_error("probe");
        if (mode == "segv") std::raise(SIGSEGV);
        if (mode == "leave") break;
    }
    for (int i = 0; i < 2; ++i) {
        if (auto left = terminal.leave(); !left) {
            log_line("error " + left.error().message());
            return 1;
        }
    }
    log_line("left");
    return 0;
}
