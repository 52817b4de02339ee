/*
 * Builds history entries from failures and stored records, and turns entries back into records. An
 * entry's outcome is a variant, and both to_record and preview go through its alternatives to
 * derive a status and a short text. The preview written into a record is what a stored entry later
 * shows, since the full answer is not in the record.
 */
#include "src/tui/history_entry.hpp"

#include <algorithm>

#include "platform/clock.hpp"
#include "platform/terminal_safe.hpp"
#include "platform/utf8_text.hpp"
#include "src/base/error.hpp"

namespace tessarin::tui {

std::uint64_t unix_now() { return platform::unix_seconds(); }

namespace {

// The last line of a failure that only says how to act on the command line
// does not help inside the workbench.
bool names_command_line(std::string_view text) {
    // Either marker anywhere in the line is enough, not just at its start.
    return text.find("--") != std::string_view::npos || text.find("TESSARIN_") != std::string_view::npos;
}

std::string first_chars(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    // Advances by whole UTF-8 characters so that the cut does not split one: two characters of
    // "aéb" are three bytes.
    for (std::size_t n = 0; n < count && end < text.size(); ++n) end += platform::utf8_char_length(text, end);
    return std::string(text.substr(0, end));
}

std::string result_text(const protocol::QueryResponse& response) {
    if (response.result) {
        // An input that is present wins even when it is empty; tex is used just when there is no
        // input.
        if (response.result->input) return *response.result->input;
        if (response.result->tex) return *response.result->tex;
    }
    return {};
}

}  // namespace

QueryOptions QueryOptions::from_flags(const cli::QueryFlags& flags) {
    QueryOptions options;
    options.effort = flags.effort;
    options.steps = flags.steps;
    // Alternatives are switched on only together with steps. The count is kept regardless: 3
    // alternatives without steps gives alternatives_on false and alternatives 3.
    options.alternatives_on = flags.alternatives.has_value() && flags.steps;
    options.alternatives = flags.alternatives.value_or(1);
    options.why = flags.why;
    options.detail = flags.detail;
    return options;
}

// ---- HistoryEntry ---------------------------------------------------------------

HistoryEntry HistoryEntry::failed(std::string query, const CliError& error, const QueryOptions& options,
                                  std::uint64_t now) {
    std::vector<FailureLine> lines;
    // The message goes first and is marked, which preview and the filter below rely on.
    lines.push_back(FailureLine{error.shown_message(), true});
    if (error.report) {
        std::string_view rest = *error.report;
        // Blank lines inside the report are kept, but a final line break adds none: "a\n\nb\n"
        // gives "a", an empty line and "b".
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            lines.push_back(FailureLine{std::string(rest.substr(0, end)), false});
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        }
    } else if (error.hint()) {
        lines.push_back(FailureLine{*error.hint(), false});
    }
    // The message stays even if it names a flag, so a failed entry has at least one line.
    std::erase_if(lines, [](const FailureLine& line) { return !line.is_message && names_command_line(line.text); });
    HistoryEntry entry;
    entry.query = std::move(query);
    entry.outcome.value = EntryOutcome::Failed{std::move(lines)};
    entry.at = now;
    entry.options = options;
    return entry;
}

HistoryEntry HistoryEntry::stored(const Record& record, const QueryOptions& options) {
    HistoryEntry entry;
    entry.query = record.query;
    entry.key = record.key;
    entry.outcome.value = EntryOutcome::Stored{record.preview, record.status};
    entry.at = record.at;
    entry.options = options;
    entry.ask = record.ask;
    return entry;
}

// Gives nothing for an entry that itself came from a record, which would otherwise be recorded
// twice, and nothing for an ask that has not finished.
std::optional<Record> HistoryEntry::to_record() const {
    using protocol::Status;
    // Stays solved for a finished ask that has neither an error nor a result response.
    Status status = Status::solved;
    if (std::holds_alternative<EntryOutcome::Stored>(outcome.value)) return std::nullopt;
    if (const auto* answer = std::get_if<EntryOutcome::Answer>(&outcome.value)) {
        status = answer->response ? answer->response->status : Status::unknown;
    } else if (std::holds_alternative<EntryOutcome::Failed>(outcome.value)) {
        status = Status::error;
    } else if (const auto* running = std::get_if<EntryOutcome::Ask>(&outcome.value)) {
        if (!running->outcome || !running->outcome->finished) return std::nullopt;
        if (running->outcome->error) {
            status = Status::error;
        } else if (const auto* response = ask::result_response(*running->outcome)) {
            status = response->status;
        }
    }
    // The preview is cut to PREVIEW_CHARS here, so entries in memory keep the full text.
    return Record{at, query, status, first_chars(preview(), PREVIEW_CHARS), key, ask};
}

std::string HistoryEntry::preview() const {
    if (const auto* answer = std::get_if<EntryOutcome::Answer>(&outcome.value)) {
        if (!answer->response) return {};
        std::string text = result_text(*answer->response);
        // An answer without result text falls back to its error message.
        if (text.empty() && answer->response->error) text = answer->response->error->message;
        return text;
    }
    if (const auto* failed = std::get_if<EntryOutcome::Failed>(&outcome.value))
        return failed->lines.empty() ? std::string{} : failed->lines.front().text;
    if (const auto* stored = std::get_if<EntryOutcome::Stored>(&outcome.value)) return stored->preview;
    const auto& running = std::get<EntryOutcome::Ask>(outcome.value);
    if (!running.outcome) return {};
    // This local hides the member of the same name from here on.
    const ask::AskOutcome& outcome = *running.outcome;
    if (const auto* response = ask::result_response(outcome)) {
        std::string text = result_text(*response);
        if (!text.empty()) return text;
    }
    // Without result text, the first line of the ask's text that is not blank is used, trimmed.
    // The error comes last, so a failed ask that wrote some text previews that text although its
    // status is error.
    std::string_view rest = outcome.text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = platform::trim_white_space(rest.substr(0, end));
        if (!line.empty()) return platform::terminal_safe(line);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    if (outcome.error) return platform::terminal_safe(outcome.error->message);
    return {};
}

}  // namespace tessarin::tui
