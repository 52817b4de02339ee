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
#include <vector>

#include <asio/awaitable.hpp>

#include "protocol/error_fwd.hpp"
#include "protocol/query.hpp"
#include "src/base/error.hpp"
#include "src/cli/args.hpp"
#include "src/session/settings.hpp"

namespace tessarin::commands::batch {

/// One query of the batch and the physical input line it came from (1-based,
/// blank and comment lines counted).
struct BatchEntry {
    std::uint64_t line = 0;
    protocol::QueryRequest request;

    bool operator==(const BatchEntry&) const = default;
};

/// The whole input: stdin for none or "-" (`read_all_stdin`), else the file,
/// at most 16 MiB ("errors-input-too-large"), then UTF-8 ("errors-io-read").
std::expected<std::string, CliError> read_input(const std::optional<std::string>& file);

/// "errors-batch-line-invalid" for the line at 0-based `index`; exit 2.
CliError batch_line_invalid_error(std::size_t index, const protocol::JsonError& error);

/// Every query of `text` in input order: lines trimmed, blank and "#" lines
/// skipped, a line opening with "{" read strictly as a `QueryRequest` (only
/// `no_improve` of `flags` changes it), any other a query text built with
/// `flags`. The first JSON line that does not read ends it.
std::expected<std::vector<BatchEntry>, CliError> read_entries(std::string_view text, const cli::QueryFlags& flags);

/// What the message of a rate-limited stop names, for the entry at `index`
/// of `total` that was refused: the line to resume from is that entry's own,
/// since it was not answered, and it counts among the unsent.
struct StopNotice {
    std::uint64_t line = 0;
    std::uint64_t unsent = 0;
    std::uint64_t next = 0;

    bool operator==(const StopNotice&) const = default;
};
StopNotice stop_notice(const std::vector<BatchEntry>& entries, std::size_t index);

/// Runs the batch with the resolved query flags in `args`: the exit status of
/// the first entry that did not exit 0 (0 when all were solved), or the error
/// that ended the run.
asio::awaitable<std::expected<std::uint8_t, CliError>> run(const Settings& settings, cli::BatchArgs args);

}  // namespace tessarin::commands::batch
