#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include <asio/awaitable.hpp>

#include "pavek/cache.hpp"
#include "pavek/config.hpp"
#include "platform/clock.hpp"

namespace tessarin::updates {

/// What the background check takes from outside: the wall clock, how long
/// the release folder may take, and when the check began.
struct CheckSeams {
    std::function<std::uint64_t()> unix_now = {};
    std::chrono::milliseconds fetch_limit{800};
    /// The limit counts from here (none: from the task's own start), on the
    /// real monotonic clock.
    std::optional<platform::Clock::TimePoint> started = std::nullopt;
};

/// The check before a command: nothing in `Off` mode or without a key; the
/// cache when it is less than a day old, else the latest manifest within the
/// fetch limit (a failure or a time-out only logged), and the cache rewritten
/// with the time of the attempt. A notice when the known latest is newer than
/// the running version. Never prints. The manifest and its signature are
/// fetched within the one limit: no request outlasts it, and none is sent
/// after it.
asio::awaitable<std::optional<pavek::UpdateNotice>> background_check(pavek::UpdaterConfig config,
                                                                     pavek::UpdateMode mode, CheckSeams seams = {});

/// The updater's debug events in the program's log.
void updater_debug(std::string_view target, std::string_view line);

}  // namespace tessarin::updates
