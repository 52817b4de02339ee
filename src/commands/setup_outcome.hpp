#pragma once
// How setup shows one result row of the harness library: its status word, its
// notes and sign-in line, its line in the text table and its JSON object.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvu/install_result.hpp"
#include "protocol/json_value.hpp"
#include "l10n/text.hpp"

namespace tessarin::commands::setup {

/// The display form of one outcome: it borrows the outcome's texts, which
/// must outlive it.
struct OutcomeRow {
    /// None without notes; the note's message for one; their lines for more.
    std::optional<Text> detail;
    std::optional<Text> sign_in;
    std::string_view harness;
    std::string_view kind;
    std::string_view target;
    std::optional<std::string_view> url;
    corvu::InstallStatus status;
};

/// The status word; in a dry run "would create", "would update" and
/// "would remove" for the three that change something.
std::string status_text(corvu::InstallStatus status, bool dry_run);

/// The status as JSON names it ("created", ...), never in a dry-run form.
std::string_view status_json_word(corvu::InstallStatus status);

/// The message of one note.
Text note_text(const corvu::InstallNote& note);

/// "sign in: …" for one way of signing in.
Text sign_in_text(const corvu::SignIn& sign_in);

/// The row's words, not rendered yet.
OutcomeRow outcome_detail(const corvu::InstallOutcome& outcome);

/// The width of the status column: the longest status word of the run, one
/// more in a dry run.
std::size_t status_width(bool dry_run);

/// The target, followed by " -> " and the url when the row registered one
/// that the target does not already show (not on a manual row).
std::string target_cell(const OutcomeRow& row);

/// The row's line in the table, then its detail and sign-in lines indented
/// under the harness column. Widths count characters.
std::vector<std::string> row_lines(const OutcomeRow& row, bool dry_run, std::size_t status_width,
                                   std::size_t harness_width);

/// {"harness", "kind", "target", "status"[, "detail"][, "url"][, "sign_in"]}.
protocol::JsonValue row_json(const OutcomeRow& row);

}  // namespace tessarin::commands::setup
