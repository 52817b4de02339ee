#pragma once
// The notice that follows an answer when a charge crossed a mark.

#include <optional>
#include <string>

#include "protocol/usage.hpp"
#include "src/settings.hpp"

namespace tessarin::ui {

/// The words of a usage notice; none for a kind this client does not know.
/// The service's texts in it (the date, the URL) are made terminal-safe.
std::optional<std::string> usage_notice_text(const protocol::UsageNotice& notice);

/// Prints the notice's text on stderr, faint when stderr has colour; nothing
/// with JSON output, with quiet, without a notice or for an unknown kind.
void show_usage_notices(const Settings& settings, const std::optional<protocol::UsageNotice>& notice);

}  // namespace tessarin::ui
