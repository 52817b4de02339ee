#pragma once

#include <optional>
#include <utility>

#include <asio/awaitable.hpp>

#include "pavek/apply.hpp"

namespace tessarin::updates {

/// What an update of this process works on: the running executable, and the
/// program's debug log for the updater's events.
pavek::ApplyContext apply_context();

/// Installs the latest release when there is a newer one. A failure is one
/// warning line on stderr ("errors-auto-update-failed") and the run goes on.
/// After an installation the new program refreshes the skills, and the
/// versions before and after are given back.
asio::awaitable<std::optional<std::pair<pavek::SemVer, pavek::SemVer>>> auto_update(const pavek::UpdaterConfig& config);

}  // namespace tessarin::updates
