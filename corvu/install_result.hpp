#pragma once
// What the harness library reports: the status of one destination, the notes
// that explain it, the result of one file step and the row of one action.
// Plain data; the program gives each case its words.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvu/mcp_server.hpp"

namespace corvu {

/// What happened to one destination; the order is also the numbering.
enum class InstallStatus : std::uint8_t {
    Created,    ///< did not exist and is written
    Updated,    ///< existed and its content changes
    Unchanged,  ///< already holds exactly what would be written
    Removed,    ///< what setup had added is removed
    Absent,     ///< nothing of setup's is there
    Skipped,    ///< left alone
    Refused,    ///< cannot be edited safely; a note says why
    Failed,     ///< an operation failed; a note says what
    Manual,     ///< the user makes the change; a note says how
};

/// The operation of an I/O failure.
enum class IoOperation : std::uint8_t { Read, Write, Create, Remove };

/// One remark on a result row.
struct InstallNote {
    struct JsonInvalid {
        std::string error;
        bool operator==(const JsonInvalid&) const = default;
    };
    struct JsonNotObject {
        bool operator==(const JsonNotObject&) const = default;
    };
    struct KeyNotObject {
        std::filesystem::path path;
        std::string key;
        bool operator==(const KeyNotObject&) const = default;
    };
    /// An edit of the file whose result would not read as JSON; `path` is
    /// the file's, `error` where the edited text fails.
    struct JsonEditInvalid {
        std::filesystem::path path;
        std::string error;
        bool operator==(const JsonEditInvalid&) const = default;
    };
    struct TomlInvalid {
        std::string error;
        bool operator==(const TomlInvalid&) const = default;
    };
    struct NotTable {
        std::string table;
        bool operator==(const NotTable&) const = default;
    };
    /// The two marker lines of a managed block, one of them without its mate.
    struct UnmatchedMarker {
        std::string start;
        std::string end;
        bool operator==(const UnmatchedMarker&) const = default;
    };
    struct JsoncEdit {
        bool operator==(const JsoncEdit&) const = default;
    };
    /// `name` is the server's.
    struct JsoncRemove {
        std::string name;
        bool operator==(const JsoncRemove&) const = default;
    };
    struct AddSnippet {
        std::string snippet;
        bool operator==(const AddSnippet&) const = default;
    };
    struct Run {
        std::string command;
        bool operator==(const Run&) const = default;
    };
    struct AddInApp {
        std::string app;
        std::string place;
        std::string url;
        bool operator==(const AddInApp&) const = default;
    };
    /// `name` is the backup file's.
    struct BackupKept {
        std::string name;
        bool operator==(const BackupKept&) const = default;
    };
    /// `error` is the system's text of the failure.
    struct Io {
        IoOperation operation;
        std::filesystem::path path;
        std::string error;
        bool operator==(const Io&) const = default;
    };
    /// `path` is the target as the caller gave it.
    struct FileLocked {
        std::filesystem::path path;
        bool operator==(const FileLocked&) const = default;
    };
    struct ClaudeTimeout {
        std::uint64_t seconds;
        bool operator==(const ClaudeTimeout&) const = default;
    };
    struct ClaudeFailed {
        std::string command;
        std::string error;
        bool operator==(const ClaudeFailed&) const = default;
    };
    /// A project's file that resolves (through a link) to a place outside the
    /// project; `path` is the target as the caller gave it.
    struct OutsideProject {
        std::filesystem::path path;
        bool operator==(const OutsideProject&) const = default;
    };

    std::variant<JsonInvalid, JsonNotObject, KeyNotObject, JsonEditInvalid, TomlInvalid, NotTable, UnmatchedMarker,
                 JsoncEdit, JsoncRemove, AddSnippet, Run, AddInApp, BackupKept, Io, FileLocked, ClaudeTimeout,
                 ClaudeFailed, OutsideProject>
        value;
    bool operator==(const InstallNote&) const = default;
};

/// The result of one file step. The applier turns `Refused`, `Manual` and
/// `Failed` into the statuses of those names with the note attached.
struct StepResult {
    struct Done {
        InstallStatus status;
        bool operator==(const Done&) const = default;
    };
    /// The file's content (or where it leads) does not allow the edit.
    struct Refused {
        InstallNote note;
        bool operator==(const Refused&) const = default;
    };
    /// The user has to make the change.
    struct Manual {
        InstallNote note;
        bool operator==(const Manual&) const = default;
    };
    /// An I/O or lock failure.
    struct Failed {
        InstallNote note;
        bool operator==(const Failed&) const = default;
    };
    std::variant<Done, Refused, Manual, Failed> value;
    bool operator==(const StepResult&) const = default;

    static StepResult done(InstallStatus status) { return {Done{status}}; }
    static StepResult refused(InstallNote note) { return {Refused{std::move(note)}}; }
    static StepResult manual(InstallNote note) { return {Manual{std::move(note)}}; }
    static StepResult failed(InstallNote note) { return {Failed{std::move(note)}}; }
};

/// One result row: what one planned action did.
struct InstallOutcome {
    /// The harness id ("codex", "claude-code", ...).
    std::string_view harness;
    /// "skill", "mcp", "rule" or "instructions".
    std::string_view kind;
    /// The destination as shown: a path, or the command line of a registration.
    std::string target;
    InstallStatus status;
    std::vector<InstallNote> notes;
    /// The server address the row registered: MCP rows of an install with a
    /// remote server only.
    std::optional<std::string> url;
    /// How the agent signs in after this row: MCP rows of an install only,
    /// never a refused or failed one.
    std::optional<SignIn> sign_in;
    bool operator==(const InstallOutcome&) const = default;
};

}  // namespace corvu
