#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include <asio/awaitable.hpp>

#include "pavek/apply.hpp"
#include "platform/clock.hpp"

namespace tessarin::updates {

/// What an update of this process works on: the running executable, and the
/// program's debug log for the updater's events.
pavek::ApplyContext apply_context();

/// Installs the latest release when there is a newer one. A failure is one
/// warning line on stderr ("errors-auto-update-failed") and the run goes on;
/// a release that could not be installed is remembered in the update cache
/// and not tried again within the day (`now`, Unix seconds). After an
/// installation the new program refreshes the skills, and the versions before
/// and after are given back.
asio::awaitable<std::optional<std::pair<pavek::SemVer, pavek::SemVer>>> auto_update(
    const pavek::UpdaterConfig& config, pavek::ApplyContext context = apply_context(),
    std::uint64_t now = platform::unix_seconds());

}  // namespace tessarin::updates
