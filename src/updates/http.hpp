#pragma once

#include <chrono>
#include <memory>

#include "pavek/http.hpp"
#include "platform/clock.hpp"

namespace tessarin::updates {

/// Which of the runtime's pools runs the transfers: the command's, or the one
/// for work beside the command (the background check), so that neither waits
/// on the other.
enum class HttpLane { command, background };

/// The updater's HTTPS over the program's transport: user agent
/// "pavek-updater/0.1.0", no credential, at most 10 redirects, connect 10 s,
/// a failure after `stall` without data (30 s; shorter in tests). Plain http
/// only where the API client would allow it. The transport is made on the
/// first request, inside the runtime, its transfers on `lane`; a request's
/// total time-out counts from when it is asked for on `clock`, the making of
/// the transport included.
std::shared_ptr<pavek::HttpGet> updater_http(std::chrono::milliseconds stall = std::chrono::seconds(30),
                                             HttpLane lane = HttpLane::command,
                                             platform::Clock& clock = platform::real_clock());

/// `inner` with every request over by `deadline` on `clock`: each gets at
/// most the time left as its total time-out, and none is sent once the
/// deadline has passed (a failure that says so).
std::shared_ptr<pavek::HttpGet> within_deadline(std::shared_ptr<pavek::HttpGet> inner,
                                                platform::Clock::TimePoint deadline,
                                                platform::Clock& clock = platform::real_clock());

}  // namespace tessarin::updates
