/*
 * Copies a text by one of two independent routes. The terminal route wraps the text in an escape
 * sequence and writes it to the output, so success means only that the bytes were written. The
 * program route starts the desktop's programs one after another, feeds each the text through a
 * pipe and takes its exit status as the verdict. Both report failure as a finished message string.
 */
#include "src/ui/clipboard.hpp"

#include <unistd.h>

#include "platform/base64.hpp"
#include "platform/process.hpp"
#include "l10n/render.hpp"
#include "term/output.hpp"
#include "term/sequences.hpp"

namespace tessarin::ui::clipboard {

namespace {

std::string program_error(const ClipboardCandidate& program, std::string_view error) {
    return program.argv.front() + ": " + std::string(error);
}

// `exit.code` holds a signal number or an exit code depending on `signaled`, so the flag has to be
// tested before the number is worded.
std::string exit_text(const platform::ProcessExit& exit) {
    if (exit.signaled) return render_text_to_string(Text::message("tui-copy-signal").arg("signal", exit.code));
    return render_text_to_string(Text::message("tui-copy-exit-code").arg("code", exit.code));
}

}  // namespace

std::expected<std::string, std::string> terminal_request(std::string_view text, const platform::Environment& env) {
    // The limit is on the raw bytes, checked before any encoding work; base64 makes 4 characters
    // of every 3 bytes, so 74000 bytes grow to about 98,700.
    if (text.size() > TERMINAL_LIMIT) return std::unexpected(render_text_to_string(Text::message("tui-copy-too-long")));
    std::string request = term::clipboard_sequence(platform::base64_encode(text));
    if (!env.get_non_empty("TMUX")) return request;
    return term::tmux_passthrough(request);
}

std::expected<void, std::string> copy_via_terminal(std::string_view text, term::Output& out,
                                                   const platform::Environment& env) {
    auto request = terminal_request(text, env);
    if (!request) return std::unexpected(std::move(request.error()));
    if (auto wrote = out.write(*request); !wrote) return std::unexpected(wrote.error().message());
    return {};
}

// Only the session variables are consulted, not whether a program is installed; that shows when
// `copy_via_program` tries to start it.
std::vector<ClipboardCandidate> candidates(const platform::Environment& env) {
    std::vector<ClipboardCandidate> out;
    if (env.get_non_empty("WAYLAND_DISPLAY")) out.push_back({{"wl-copy"}});
    if (env.get_non_empty("DISPLAY")) {
        out.push_back({{"xclip", "-selection", "clipboard"}});
        out.push_back({{"xsel", "--clipboard", "--input"}});
    }
    return out;
}

std::expected<void, std::string> copy_via_program(std::string_view text,
                                                  const std::vector<ClipboardCandidate>& programs) {
    // This message survives only if no candidate has a name to start; otherwise each failure
    // overwrites the one before it.
    std::string error = render_text_to_string(Text::message("tui-copy-no-program"));
    for (const ClipboardCandidate& program : programs) {
        // Must come first, since `program_error` reads `argv.front()`, which is undefined on an
        // empty vector.
        if (program.argv.empty()) continue;
        auto child = platform::start_process_with_input(program.argv);
        if (!child) {
            error = program_error(program, child.error());
            continue;
        }
        const auto wrote = platform::write_to_pipe(child->input, text);
        ::close(child->input);
        if (!wrote) {
            // The program is left to end by itself; waiting could hang on one
            // that stopped reading but lives on.
            error = program_error(program, wrote.error());
            continue;
        }
        // The pipe is closed by now, so a program that reads to the end of its input can finish;
        // waiting with it open could block both sides.
        const auto ended = platform::wait_process(child->pid);
        if (!ended) {
            error = program_error(program, ended.error());
            continue;
        }
        if (ended->success()) return {};
        error = program_error(program, exit_text(*ended));
    }
    return std::unexpected(std::move(error));
}

std::expected<void, std::string> copy_via_program(std::string_view text) {
    return copy_via_program(text, candidates(platform::environment()));
}

}  // namespace tessarin::ui::clipboard
