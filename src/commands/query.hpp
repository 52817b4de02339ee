#pragma once
// The query command: one query checked locally, sent, its answer printed,
// the notices on stderr, and the exit code that tells what became of it.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "assist/render/query_text.hpp"
#include "protocol/account.hpp"
#include "protocol/effort.hpp"
#include "protocol/response.hpp"
#include "term/style.hpp"
#include "src/cli/args.hpp"
#include "src/base/error.hpp"
#include "src/session/settings.hpp"

namespace tessarin::commands::query {

/// The exit code of an answered query: 0 solved, 10 cut, 11 partial, 12
/// unevaluated, 13 error, 1 for a status this client does not know.
std::uint8_t exit_code_for(protocol::Status status) noexcept;

/// The most credits a question may spend: the caller's limit when the
/// account names it, else that of the credential's channel.
std::uint32_t credit_limit(const protocol::Me& me, bool api_key) noexcept;

/// The highest effort the credential's channel may ask for.
protocol::Effort effort_ceiling(const protocol::Me& me, bool api_key) noexcept;

/// "output-note-effort" when `wanted` lies above `ceiling` (quick, standard,
/// deep, exhaustive); none otherwise.
std::optional<std::string> effort_note(protocol::Effort wanted, protocol::Effort ceiling);

/// The presentation options of an answer: the sections by `--show`, else the
/// default or quiet view, with the derivation options of the flags. The
/// limit fields are left unknown.
assist::RenderOptions render_options(const Settings& settings, const cli::QueryFlags& flags, std::string query);

/// Compact text for a person's colour terminal, styled as it is made: cut
/// into lines as `compact_lines` cuts the whole text, each run written to
/// `write` with its SGR sequence and a reset as soon as it is made, so that
/// neither the text nor its runs are ever held whole.
class StyledText {
public:
    using Write = std::function<void(std::string_view)>;

    /// With `first_is_query` the first line is highlighted as query text.
    StyledText(bool first_is_query, Write write);

    /// The next piece of the text; a line feed stands between two pieces.
    void piece(std::string_view text);
    /// The end of the text.
    void finish();

private:
    void line(std::string_view text);
    void write_feeds();
    void write_run(const term::TextRun& run);

    bool query_;
    Write write_;
    std::size_t pieces_ = 0;
    std::size_t lines_ = 0;
    std::size_t feeds_ = 0;
    bool tail_empty_ = false;
    // The last line of a piece that ends in a carriage return, until it is
    // known whether a line feed follows.
    bool held_ = false;
    std::string tail_;
};

/// The compact text of an answer for a person's colour terminal: each line
/// styled, each styled run between its SGR sequence and a reset. With
/// `first_is_query` the first line (the result) is highlighted as query text.
std::string styled_compact_text(std::string_view text, bool first_is_query);

/// Runs the command on the query text (the dispatcher has read "-" from
/// stdin already) with the resolved flags; the exit code by the answer's
/// status, or the error.
asio::awaitable<std::expected<std::uint8_t, CliError>> run(const Settings& settings, std::string argument,
                                                           cli::QueryFlags flags);

}  // namespace tessarin::commands::query
