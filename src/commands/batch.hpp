#pragma once
// The batch command: many queries read from a file or stdin, one per line or
// as JSON query requests, all checked before the first is sent, then sent one
// after the other with one JSON line written for each.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "protocol/error_fwd.hpp"
#include "protocol/query.hpp"
#include "src/base/error.hpp"
#include "src/cli/args.hpp"
#include "src/session/settings.hpp"

namespace tessarin::commands::batch {

/// One query of the batch: the physical input line it came from (1-based,
/// blank and comment lines counted) and that line trimmed, a view into the
/// input. Its request is built only when it is sent (`entry_request`).
struct BatchEntry {
    std::uint64_t line = 0;
    std::string_view text;

    bool operator==(const BatchEntry&) const = default;
};

/// The whole input: stdin for none or "-" (`read_all_stdin`), else the file,
/// at most 16 MiB ("errors-input-too-large"), then UTF-8 ("errors-io-read").
/// One byte-order mark at its start is dropped.
std::expected<std::string, CliError> read_input(const std::optional<std::string>& file);

/// "errors-batch-line-invalid" for the line at 0-based `index`; exit 2.
CliError batch_line_invalid_error(std::size_t index, const protocol::JsonError& error);

/// The entries of an input, in input order: lines trimmed, blank and "#"
/// lines skipped. Nothing is held per entry: the input is walked again as
/// the entries are taken, so a file of millions of short lines costs little
/// more than its text.
class BatchEntries {
public:
    /// Takes the entries front to back.
    class Cursor {
    public:
        explicit Cursor(std::string_view text) : rest_(text) {}
        std::optional<BatchEntry> next();

    private:
        std::string_view rest_;
        std::uint64_t line_ = 0;
    };

    /// Every line of `text` checked before anything is sent: the first JSON
    /// line that does not read as a request ends it.
    static std::expected<BatchEntries, CliError> read(std::string text, const cli::QueryFlags& flags);

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    Cursor cursor() const { return Cursor(text_); }

private:
    std::string text_;
    std::size_t count_ = 0;
};

/// The request of an entry: a line opening with "{" read strictly as a
/// `QueryRequest` (of `flags`, only `no_improve` changes it), any other the
/// request of the query text with `flags`. The JSON line's error is
/// `batch_line_invalid_error`.
std::expected<protocol::QueryRequest, CliError> entry_request(const BatchEntry& entry, const cli::QueryFlags& flags);

/// What the message of a rate-limited stop names, for the entry at `index`
/// of `total` that was refused: the line to resume from is that entry's own,
/// since it was not answered, and it counts among the unsent.
struct StopNotice {
    std::uint64_t line = 0;
    std::uint64_t unsent = 0;
    std::uint64_t next = 0;

    bool operator==(const StopNotice&) const = default;
};
StopNotice stop_notice(const BatchEntry& refused, std::size_t index, std::size_t total);

/// Runs the batch with the resolved query flags in `args`: the exit status of
/// the first entry that did not exit 0 (0 when all were solved), or the error
/// that ended the run.
asio::awaitable<std::expected<std::uint8_t, CliError>> run(const Settings& settings, cli::BatchArgs args);

}  // namespace tessarin::commands::batch
