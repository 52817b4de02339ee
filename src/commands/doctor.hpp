#pragma once
// The doctor command: what is installed and whether it works, in one run, as
// marked lines or one JSON array. It writes nothing and changes nothing.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "platform/clock.hpp"
#include "protocol/error_fwd.hpp"
#include "protocol/json_value.hpp"
#include "src/base/error.hpp"
#include "l10n/text.hpp"
#include "src/session/settings.hpp"

namespace tessarin::commands::doctor {

/// How one check came out; only `Fail` fails the run.
enum class CheckStatus { Ok, Fail, Info };

/// One line of the report: a label, the outcome and what was found.
struct DoctorCheck {
    Text name;
    CheckStatus status = CheckStatus::Info;
    Text detail;
};

/// How long each network check may take before it counts as unanswered.
inline constexpr std::chrono::seconds CHECK_LIMIT{5};

/// The detail of a check that failed with an error: "code: message" with
/// `show_code`, else the message alone.
Text detail_text(const protocol::ApiError& body, bool show_code);

/// The names joined with ", ", or "-" when there are none.
std::string join_names_or_dash(std::span<const std::string> names);

/// One recorded server entry of a harness: the URL of a remote entry; none
/// for a local program or an entry of neither form.
struct ServerEntry {
    std::optional<std::string> url;
    std::string harness;
};

/// The integrations line from what the harnesses hold (both lists in harness
/// table order): remote entries grouped by URL in byte order, and any other
/// entry named as stale, which fails the check.
DoctorCheck integrations_check(std::span<const std::string> skills, std::span<const ServerEntry> servers);

/// The credentials line for a file with these permission bits: private only
/// when neither the group nor others have any.
DoctorCheck credentials_check(const std::string& path, unsigned mode);

/// Every check in order. `limit` is each network check's timer, measured on
/// `clock`; only a failure to build the HTTP client is an error.
asio::awaitable<std::expected<std::vector<DoctorCheck>, CliError>> checks(
    const Settings& settings, std::chrono::milliseconds limit, const platform::Clock& clock = platform::real_clock());

/// The report as text: one line per check, the mark (a symbol on a rich page,
/// else a word), coloured alone when `color`.
std::string render_text(std::span<const DoctorCheck> list, bool rich, bool color);

/// The report as one JSON array of {name, status, detail}.
protocol::JsonValue render_json(std::span<const DoctorCheck> list);

/// Runs the checks, prints the report and gives 1 when a check failed, else 0.
asio::awaitable<std::expected<std::uint8_t, CliError>> run(const Settings& settings);

}  // namespace tessarin::commands::doctor
