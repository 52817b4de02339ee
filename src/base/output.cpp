/*
 * Writes text to the standard streams through one loop that finishes partial writes, and turns a
 * failed stdout write into the error the run ends with. Whole-text printers hold the stream's lock
 * for a single call. `StdoutPieces` holds the stdout lock for its whole life and remembers its
 * first error, so `finish` must be called to get the line feed and learn of a failure.
 */
#include "src/base/output.hpp"

#include <cerrno>
#include <csignal>
#include <string>

#include <unistd.h>

namespace tessarin {

std::recursive_mutex& stdout_mutex() {
    static std::recursive_mutex m;
    return m;
}

std::recursive_mutex& stderr_mutex() {
    static std::recursive_mutex m;
    return m;
}

void ignore_sigpipe() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

std::error_code write_all(int fd, std::string_view bytes) {
    ignore_sigpipe();
    while (!bytes.empty()) {
        const auto n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            // An interrupted call wrote nothing, so the same bytes are tried again.
            if (errno == EINTR) continue;
            return {errno, std::generic_category()};
        }
        // The system may take fewer bytes than offered: if 4 of 10 are taken, the next pass offers
        // the remaining 6.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

CliError write_error() {
    auto error = CliError::internal(Text::plain(""));
    error.exit_code = exit_code::success;
    error.quiet = true;
    return error;
}

CliError stdout_failure(const std::error_code& error) {
    if (error == std::errc::broken_pipe) return write_error();
    return CliError::internal(Text::message("errors-stdout").arg("error", error.message()));
}

namespace {

std::string with_line_feed(std::string_view text) {
    std::string line;
    line.reserve(text.size() + 1);
    line.append(text);
    line.push_back('\n');
    return line;
}

}  // namespace

std::expected<void, CliError> print_text(std::string_view text) {
    std::error_code error;
    {
        std::lock_guard lock(stdout_mutex());
        error = write_all(STDOUT_FILENO, text);
    }
    if (error) return std::unexpected(stdout_failure(error));
    return {};
}

std::expected<void, CliError> print_line(std::string_view text) { return print_text(with_line_feed(text)); }

// `append` adds less than a piece to less than a piece, so twice the size avoids regrowth.
StdoutPieces::StdoutPieces() : lock_(stdout_mutex()) { buffer_.reserve(piece * 2); }

bool StdoutPieces::flush() {
    if (!buffer_.empty()) written_ = true;
    if (!error_ && !buffer_.empty()) error_ = write_all(STDOUT_FILENO, buffer_);
    // Cleared after a failure too, so later text is dropped instead of piling up.
    buffer_.clear();
    return !error_;
}

void StdoutPieces::write_through(std::string_view text) {
    // Gathered text goes out first, to keep the order.
    flush();
    written_ = true;
    if (!error_) error_ = write_all(STDOUT_FILENO, text);
}

std::expected<void, CliError> StdoutPieces::finish() {
    if (written_ || !buffer_.empty()) buffer_.push_back('\n');
    flush();
    if (error_) return std::unexpected(stdout_failure(error_));
    return {};
}

void print_err_line(std::string_view text) {
    const auto line = with_line_feed(text);
    std::lock_guard lock(stderr_mutex());
    (void)write_all(STDERR_FILENO, line);
}

}  // namespace tessarin
