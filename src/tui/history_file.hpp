#pragma once
// history.jsonl: one line per finished query or ask of the workbench, kept
// between runs. Every failure is silent, and a damaged line costs only that
// line.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <system_error>
#include <vector>

#include "protocol/codec.hpp"
#include "protocol/response.hpp"
#include "src/tui/store.hpp"

namespace tessarin::tui {

/// One line of history.jsonl, members in the order they are written.
struct Record {
    /// Unix seconds of the entry.
    std::uint64_t at = 0;
    /// The query text, or the question of an ask.
    std::string query{};
    protocol::Status status = protocol::Status::unknown;
    /// At most 120 characters.
    std::string preview{};
    /// The saved-answer key; written only when present, never as null.
    std::optional<std::string> key{};
    /// Written only when true.
    bool ask = false;

    static constexpr std::string_view json_name = "Record";
    static constexpr auto json_fields() {
        return std::tuple{
            protocol::codec::field("at", &Record::at),
            protocol::codec::field("query", &Record::query),
            protocol::codec::field("status", &Record::status),
            protocol::codec::field("preview", &Record::preview, protocol::codec::defaulted),
            protocol::codec::field("key", &Record::key, protocol::codec::optional),
            protocol::codec::field("ask", &Record::ask, protocol::codec::defaulted),
        };
    }

    bool operator==(const Record&) const = default;
};

/// The longest line of history.jsonl: above the longest line the client
/// writes, a query as long as the service takes with every byte written as a
/// six-byte escape, and the other members with their longest values (a cut
/// preview, a key). A longer line is none of ours: it is skipped unparsed
/// when read, and a record that would make one is not written.
inline constexpr std::size_t MAX_HISTORY_LINE_BYTES = 393216;

/// What a load found: the kept records, oldest first, and how many non-blank
/// lines the file held (the unreadable ones among them).
struct LoadedHistory {
    std::vector<Record> records{};
    std::size_t lines = 0;

    bool operator==(const LoadedHistory&) const = default;
};

/// The record as one compact JSON object, without a line feed.
std::string history_entry_to_json(const Record& record);

/// One line read as a record; none when it is not one (bad UTF-8 included).
std::optional<Record> read_history_line(std::string_view line);

namespace store {

/// history.jsonl in the configuration folder; none without one.
std::optional<std::filesystem::path> history_path(const Store& store);

/// The history as it stands: distinct queries (a later line wins), sorted by
/// time, at most `history_limit`. No configuration folder or no file gives
/// an empty history; none means the file is there but could not be read, so
/// that no caller writes back a history it never saw.
std::optional<LoadedHistory> load_history(const Store& store);

/// Adds the record as a line of its own, and compacts the file once it holds
/// more than twice `history_limit` lines. Nothing with `history_limit` 0 or
/// without a configuration folder. Gives why the line could not be added
/// (the file is left whole then); empty when it was, or was not to be.
std::error_code append_record(const Store& store, const Record& record);

/// Replaces the whole file by `records`, in order, in one move; nothing when
/// the history's lock cannot be had within a second.
void rewrite_history(const Store& store, std::span<const Record> records);

/// Removes every record of the text `query` from the file, read and rewritten
/// under one hold of the history's lock, and gives the records removed. None,
/// and the file untouched, when the lock cannot be had within a second or the
/// file cannot be read (or with `history_limit` 0, when it keeps nothing).
std::optional<std::vector<Record>> forget_query(const Store& store, std::string_view query);

}  // namespace store
}  // namespace tessarin::tui
