#pragma once
// The notice that follows an answer when a charge crossed a mark, the
// progress line of a running ask, and the age of a saved answer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/ask_event.hpp"
#include "protocol/usage.hpp"
#include "src/session/settings.hpp"
#include "src/ui/style.hpp"

namespace tessarin::ui {

/// The words of a usage notice; none for a kind this client does not know.
/// The service's texts in it (the date, the URL) are made terminal-safe, and
/// a `secret` that is not empty (the request's token) is masked in them.
std::optional<std::string> usage_notice_text(const protocol::UsageNotice& notice, std::string_view secret = {});

/// Prints the notice's text on stderr, faint when stderr has colour; nothing
/// with JSON output, with quiet, without a notice or for an unknown kind.
/// The request's token, when given, is masked in it.
void show_usage_notices(const Settings& settings, const std::optional<protocol::UsageNotice>& notice,
                        std::string_view secret = {});

/// The progress line of a running ask by the phase the service reports (a
/// phase this client does not know reads as the first): one run in the
/// palette's muted colour, dim without a palette.
TextLine ask_progress_word(protocol::AskPhase phase);

/// The age of a saved answer in words: "just now" under a minute, else whole
/// minutes, hours or days ago.
std::string ago_text(std::uint64_t seconds);

}  // namespace tessarin::ui
