#pragma once
// One row of the query list: the text sent, what is known of its answer, and
// the options it was sent with; and its line in history.jsonl.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "protocol/effort.hpp"
#include "protocol/response.hpp"
#include "src/ask/outcome.hpp"
#include "src/cli/args.hpp"
#include "src/tui/history_file.hpp"

namespace tessarin {
struct CliError;
}  // namespace tessarin

namespace tessarin::tui {

/// Unix seconds now, as entries record their time; 0 before 1970.
std::uint64_t unix_now();

/// The options a query or ask is sent with, as the workbench holds them.
struct QueryOptions {
    std::optional<protocol::EffortChoice> effort{};
    bool alternatives_on = false;
    std::uint8_t alternatives = 1;
    bool steps = false;
    bool why = false;
    cli::Detail detail = cli::Detail::full;

    /// The options of the command line; alternatives only together with steps.
    static QueryOptions from_flags(const cli::QueryFlags& flags);

    bool operator==(const QueryOptions&) const = default;
};

/// One line of a failure; the first is the error's message.
struct FailureLine {
    std::string text{};
    bool is_message = false;
    bool operator==(const FailureLine&) const = default;
};

/// What is known of an entry's answer.
struct EntryOutcome {
    struct Answer {
        std::unique_ptr<protocol::QueryResponse> response{};
    };
    struct Failed {
        std::vector<FailureLine> lines{};
    };
    /// Read from history.jsonl; the answer itself is not loaded.
    struct Stored {
        std::string preview{};
        protocol::Status status = protocol::Status::unknown;
    };
    /// Running or finished.
    struct Ask {
        std::unique_ptr<ask::AskOutcome> outcome{};
    };

    using Variant = std::variant<Answer, Failed, Stored, Ask>;
    Variant value = Stored{};
};

/// One row of the query list.
struct HistoryEntry {
    std::string query{};
    /// The saved-answer key, when the answer was saved or read back.
    std::optional<std::string> key{};
    /// The words of the usage notice that came with the answer.
    std::optional<std::string> notice{};
    EntryOutcome outcome{};
    /// Unix seconds when the entry was made (of a read-back answer: when it was saved).
    std::uint64_t at = 0;
    QueryOptions options{};
    /// Read from a saved answer, so nothing was charged.
    bool from_saved = false;
    bool ask = false;

    /// The entry of a query or ask that failed with `error`, made at `now`.
    static HistoryEntry failed(std::string query, const CliError& error, const QueryOptions& options,
                               std::uint64_t now);
    /// The entry of a loaded history record.
    static HistoryEntry stored(const Record& record, const QueryOptions& options);
    /// The history line of the entry; none while there is nothing to store
    /// (a stored entry, an ask still running).
    std::optional<Record> to_record() const;
    /// The one-line preview of the list rows, the search and the history file.
    std::string preview() const;
};

/// The fewest entries the list keeps, whatever `ui.history` says.
inline constexpr std::size_t MIN_LIST_ENTRIES = 200;

/// The most characters of a preview in a history line.
inline constexpr std::size_t PREVIEW_CHARS = 120;

}  // namespace tessarin::tui
