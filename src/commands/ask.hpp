#pragma once
// The ask command: one question in words (and perhaps a picture) sent, its
// phases shown while the engine works, the answer streamed, then the outcome.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "protocol/effort.hpp"
#include "protocol/ask_event.hpp"
#include "protocol/json_value.hpp"
#include "src/api/request.hpp"
#include "src/ask/outcome.hpp"
#include "src/base/error.hpp"
#include "src/cli/args.hpp"
#include "src/session/settings.hpp"

namespace tessarin::commands::ask {

/// The most characters (scalar values) a question may have.
inline constexpr std::size_t MAX_QUESTION_CHARS = 2000;

/// The parts of the outcome that are printed, by `--show`; none named means
/// the summary and the result.
struct Sections {
    bool summary = false;
    bool queries = false;
    bool result = false;
    bool tex = false;
    bool cost = false;

    static Sections from(const std::vector<cli::AskPart>& show);
    bool operator==(const Sections&) const = default;
};

/// The request of a question: trimmed, not empty unless a picture goes with
/// it, at most 2000 characters.
std::expected<api::AskRequest, CliError> check_question(std::string_view question, std::optional<api::AskImage> image,
                                                        std::optional<protocol::EffortChoice> effort, bool improve_off);

/// The outcome as the JSON document of `--json`: text, primary, queries,
/// usage, error.
protocol::JsonValue ask_json(const ::tessarin::ask::AskOutcome& outcome);

/// The lines of the text presentations, before they are joined; every text
/// of the service in them made terminal-safe. The outcome comes with the
/// credential masked (its text as it streamed, the rest by
/// `ask::mask_secret_in`); `secret` masks it once more in the rich answer
/// after its TeX is converted.
std::vector<std::string> ask_text_lines(const ::tessarin::ask::AskOutcome& outcome, const Sections& sections, bool rich,
                                        std::string_view secret = {});

using ::tessarin::ask::ask_limited_note;

/// Runs the command; 0 once the stream ended without an error event.
asio::awaitable<std::expected<std::uint8_t, CliError>> run(cli::AskArgs args, const Settings& settings);

}  // namespace tessarin::commands::ask
