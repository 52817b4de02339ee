/*
 * Translates the harness library's result values into words for a person or a script.
 * outcome_detail turns one outcome into a row whose messages are not rendered yet; row_lines then
 * makes table lines of it, or row_json an object. Both status forms come from a single table
 * indexed by the status value, so that table and the library's enumeration must stay in step. The
 * table form pads by characters and passes targets and notes through terminal_safe, while the JSON
 * form keeps the plain values and adds fixed, untranslated status words.
 */
#include "src/commands/setup_outcome.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/terminal_safe.hpp"
#include "platform/utf8_text.hpp"
#include "l10n/render.hpp"

namespace tessarin::commands::setup {

namespace {

using corvu::InstallNote;
using corvu::InstallStatus;

// The first two are message ids and follow the language; `json` is the literal word scripts
// compare against and must stay the same in every language. Statuses that change nothing repeat
// one id for both modes.
struct StatusWords {
    l10n::StaticStr id;
    l10n::StaticStr dry_run_id;
    std::string_view json;
};

// In the order of the statuses.
constexpr std::array<StatusWords, 9> kStatusWords = {{
    {"setup-status-created", "setup-status-would-create", "created"},
    {"setup-status-updated", "setup-status-would-update", "updated"},
    {"setup-status-unchanged", "setup-status-unchanged", "unchanged"},
    {"setup-status-removed", "setup-status-would-remove", "removed"},
    {"setup-status-absent", "setup-status-absent", "absent"},
    {"setup-status-skipped", "setup-status-skipped", "skipped"},
    {"setup-status-refused", "setup-status-refused", "refused"},
    {"setup-status-failed", "setup-status-failed", "failed"},
    {"setup-status-manual", "setup-status-manual", "manual"},
}};

// Uses the status value as the index. A new or moved status needs its entry at the same position
// in the table, or every status after it would show the wrong word.
const StatusWords& words_of(InstallStatus status) { return kStatusWords[static_cast<std::size_t>(status)]; }

// A file name that is not valid UTF-8 shows U+FFFD in place of each bad byte.
std::string path_text(const std::filesystem::path& path) { return platform::to_valid_utf8(path.native()); }

std::string padded(std::string_view text, std::size_t width) {
    std::string out(text);
    const std::size_t chars = platform::count_chars(text);
    if (chars < width) out.append(width - chars, ' ');
    return out;
}

// The lines of a rendered text: split at line feeds, a carriage return before
// one dropped, no empty line after a final line feed.
void append_indented(std::vector<std::string>& lines, const Text& text, std::size_t indent) {
    // Rendering happens before the split because one message can hold several lines, such as a
    // snippet. With an indent of 2, "a\r\n\nb\n" becomes "  a", "  " and "  b"; an empty text adds
    // no line at all.
    const std::string rendered = render_text_to_string(text);
    std::string_view rest = rendered;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // The carriage return goes only as part of a line ending. On a last line without a line
        // feed it is ordinary content and is left for terminal_safe.
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        // Applied to each line after the split, so the line feeds have already done their work as
        // separators.
        lines.push_back(std::string(indent, ' ') + platform::terminal_safe(line));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
}

}  // namespace

std::string status_text(InstallStatus status, bool dry_run) {
    const auto& words = words_of(status);
    return render_text_to_string(Text::message(dry_run ? words.dry_run_id : words.id));
}

std::string_view status_json_word(InstallStatus status) { return words_of(status).json; }

// Picks the message by the note's type. The visitor has no catch-all, so a new kind of note does
// not compile until it gets an overload here. The argument names must match those used in the
// messages.
Text note_text(const InstallNote& note) {
    struct Visitor {
        Text operator()(const InstallNote::JsonInvalid& n) const {
            return Text::message("setup-refuse-json-invalid").arg("error", n.error);
        }
        Text operator()(const InstallNote::JsonNotObject&) const { return Text::message("setup-refuse-json-object"); }
        Text operator()(const InstallNote::KeyNotObject& n) const {
            // Paths go through path_text here and in the other overloads, since a native path may
            // not be valid UTF-8; the other arguments are passed on as they are.
            return Text::message("setup-refuse-key-not-object").arg("path", path_text(n.path)).arg("key", n.key);
        }
        Text operator()(const InstallNote::JsonEditInvalid& n) const {
            return Text::message("setup-refuse-json-edit").arg("path", path_text(n.path)).arg("error", n.error);
        }
        Text operator()(const InstallNote::TomlInvalid& n) const {
            return Text::message("setup-refuse-toml-invalid").arg("error", n.error);
        }
        Text operator()(const InstallNote::NotTable& n) const {
            return Text::message("setup-refuse-not-table").arg("table", n.table);
        }
        Text operator()(const InstallNote::UnmatchedMarker& n) const {
            return Text::message("setup-refuse-marker").arg("start", n.start).arg("end", n.end);
        }
        Text operator()(const InstallNote::JsoncEdit&) const { return Text::message("setup-jsonc-edit"); }
        Text operator()(const InstallNote::JsoncRemove& n) const {
            return Text::message("setup-jsonc-remove").arg("name", n.name);
        }
        Text operator()(const InstallNote::AddSnippet& n) const {
            return Text::message("setup-add-snippet").arg("snippet", n.snippet);
        }
        Text operator()(const InstallNote::Run& n) const {
            return Text::message("setup-run").arg("command", n.command);
        }
        Text operator()(const InstallNote::AddInApp& n) const {
            return Text::message("setup-add-in-app").arg("app", n.app).arg("place", n.place).arg("url", n.url);
        }
        Text operator()(const InstallNote::BackupKept& n) const {
            return Text::message("setup-backup-kept").arg("name", n.name);
        }
        Text operator()(const InstallNote::Io& n) const {
            // Indexed by the operation's value, so the order read, write, create, remove has to
            // match that enumeration.
            static constexpr std::array<l10n::StaticStr, 4> ids = {"errors-io-read", "errors-io-write",
                                                                   "errors-io-create", "errors-io-remove"};
            return Text::message(ids[static_cast<std::size_t>(n.operation)])
                .arg("path", path_text(n.path))
                .arg("error", n.error);
        }
        Text operator()(const InstallNote::FileLocked& n) const {
            return Text::message("errors-file-locked").arg("path", path_text(n.path));
        }
        Text operator()(const InstallNote::ClaudeTimeout& n) const {
            return Text::message("setup-claude-timeout").arg("seconds", n.seconds);
        }
        Text operator()(const InstallNote::ClaudeFailed& n) const {
            return Text::message("setup-claude-failed").arg("command", n.command).arg("error", n.error);
        }
        Text operator()(const InstallNote::OutsideProject& n) const {
            return Text::message("setup-refuse-outside-project").arg("path", path_text(n.path));
        }
    };
    return std::visit(Visitor{}, note.value);
}

// Works like note_text: one overload for each way of signing in, and a new one fails to compile
// until it is handled.
Text sign_in_text(const corvu::SignIn& sign_in) {
    struct Visitor {
        Text operator()(const corvu::SignIn::Command& s) const {
            return Text::message("setup-sign-in-command").arg("command", s.command);
        }
        Text operator()(const corvu::SignIn::Harness& s) const {
            return Text::message("setup-sign-in-harness").arg("step", s.step);
        }
        Text operator()(const corvu::SignIn::Automatic&) const { return Text::message("setup-sign-in-automatic"); }
    };
    return std::visit(Visitor{}, sign_in.value);
}

// Copies no strings, only views of them, and builds the messages without rendering. The missing
// parts stay empty, which is how row_lines and row_json know to leave them out.
OutcomeRow outcome_detail(const corvu::InstallOutcome& outcome) {
    OutcomeRow row{.detail = std::nullopt,
                   .sign_in = std::nullopt,
                   .harness = outcome.harness,
                   .kind = outcome.kind,
                   .target = outcome.target,
                   .url = std::nullopt,
                   .status = outcome.status};
    if (outcome.notes.size() == 1) {
        row.detail = note_text(outcome.notes.front());
    } else if (outcome.notes.size() > 1) {
        std::vector<Text> lines;
        lines.reserve(outcome.notes.size());
        for (const auto& note : outcome.notes) lines.push_back(note_text(note));
        row.detail = Text::lines(std::move(lines));
    }
    if (outcome.sign_in) row.sign_in = sign_in_text(*outcome.sign_in);
    if (outcome.url) row.url = *outcome.url;
    return row;
}

// Measures the whole status table rather than the rows at hand, so the column has the same width
// whichever statuses occur, and follows the language. If the longest word has 12 characters, the
// result is 12, or 13 in a dry run.
std::size_t status_width(bool dry_run) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < kStatusWords.size(); ++i) {
        // The cast relies on the statuses counting up from 0 without gaps, as words_of does.
        width = std::max(width, platform::count_chars(status_text(static_cast<InstallStatus>(i), dry_run)));
    }
    return dry_run ? width + 1 : width;
}

// The first test also protects the ones after it, which read the url. A target `conf.json` with
// url `U` gives `conf.json -> U`, while a target that already contains `U` anywhere stays as it
// is.
std::string target_cell(const OutcomeRow& row) {
    if (!row.url || row.target.find(*row.url) != std::string_view::npos || row.status == InstallStatus::Manual)
        return std::string(row.target);
    return std::string(row.target) + " -> " + std::string(*row.url);
}

// Both widths must be the same for all rows of a table, so the caller works them out beforehand.
// The first line is always present; detail and sign-in lines follow in that order.
std::vector<std::string> row_lines(const OutcomeRow& row, bool dry_run, std::size_t status_width,
                                   std::size_t harness_width) {
    std::vector<std::string> lines;
    // The kind gets a fixed 12 characters, and a longer one would shift its target. The target
    // comes last and unpadded because its length varies most.
    lines.push_back(padded(status_text(row.status, dry_run), status_width) + "  " + padded(row.harness, harness_width) +
                    "  " + padded(row.kind, 12) + "  " + platform::terminal_safe(target_cell(row)));
    // The added 2 stands for the gap after the status: with a status width of 13 the harness
    // column begins after 15 characters, and so do these lines.
    if (row.detail) append_indented(lines, *row.detail, status_width + 2);
    if (row.sign_in) append_indented(lines, *row.sign_in, status_width + 2);
    return lines;
}

// Optional keys are left out rather than set to null. The url is given whenever there is one, also
// on manual rows or when the target already contains it, where the table would not show it. The
// status word is the same in a dry run, so a reader has to look at the document's `dry_run` field.
protocol::JsonValue row_json(const OutcomeRow& row) {
    protocol::JsonValue object = protocol::JsonValue::object();
    object["harness"] = std::string(row.harness);
    object["kind"] = std::string(row.kind);
    object["target"] = std::string(row.target);
    object["status"] = std::string(status_json_word(row.status));
    if (row.detail) object["detail"] = render_text_to_string(*row.detail);
    if (row.url) object["url"] = std::string(*row.url);
    if (row.sign_in) object["sign_in"] = render_text_to_string(*row.sign_in);
    return object;
}

}  // namespace tessarin::commands::setup
