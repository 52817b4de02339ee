#pragma once

#include <expected>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>

#include "src/base/error.hpp"

namespace tessarin {

/// The process-wide locks of the standard streams. Re-entrant, so that a
/// writer called while the same thread holds the lock does not wait on itself.
std::recursive_mutex& stdout_mutex();
std::recursive_mutex& stderr_mutex();

/// Writes `text` and a line feed to stdout under its lock, flushed at once.
/// A reader that went away (broken pipe) gives the quiet `write_error`; any
/// other failure "errors-stdout".
std::expected<void, CliError> print_line(std::string_view text);

/// Writes `text` to stdout under its lock as it stands (no line feed), at
/// once; the errors of `print_line`.
std::expected<void, CliError> print_text(std::string_view text);

/// A line written to stdout in pieces, for text too large to gather first:
/// the bytes of `print_line` with the same text, under the stdout lock from
/// the first piece to the last, except that no text at all writes nothing,
/// not an empty line. The first failed write ends the writing; `finish` then
/// gives the error `print_line` gives.
class StdoutPieces {
public:
    /// A piece is written once this many bytes have gathered.
    static constexpr std::size_t piece = 64 * 1024;

    StdoutPieces();

    /// Where the text gathers; `flush` writes it out.
    std::string& buffer() noexcept { return buffer_; }
    /// A text of a piece or more (a line of a million assumptions) is
    /// written as it stands rather than copied.
    void append(std::string_view text) {
        if (text.size() >= piece) {
            write_through(text);
            return;
        }
        buffer_.append(text);
        if (buffer_.size() >= piece) flush();
    }
    /// Writes what has gathered; false once a write has failed.
    bool flush();
    /// The line feed after any text, the last write, and the first failure.
    std::expected<void, CliError> finish();

private:
    void write_through(std::string_view text);

    std::unique_lock<std::recursive_mutex> lock_;
    std::string buffer_;
    bool written_ = false;  ///< some text has been written out
    std::error_code error_;
};

/// Writes `text` and a line feed to stderr under its lock; a failure is dropped.
void print_err_line(std::string_view text);

/// The quiet error that ends a run whose stdout was closed: exit code 0 and
/// nothing printed.
CliError write_error();

/// What a failed stdout write becomes.
CliError stdout_failure(const std::error_code& error);

/// Writes all of `bytes` to the descriptor (interrupted writes are resumed);
/// the first failure. SIGPIPE is ignored first, so that a closed pipe is an
/// error value and not the end of the process.
std::error_code write_all(int fd, std::string_view bytes);

/// Ignores SIGPIPE for the process; done once, on the first write.
void ignore_sigpipe();

}  // namespace tessarin
