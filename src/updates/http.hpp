#pragma once

#include <chrono>
#include <memory>

#include "pavek/http.hpp"

namespace tessarin::updates {

/// The updater's HTTPS over the program's transport: user agent
/// "pavek-updater/0.1.0", no credential, at most 10 redirects, connect 10 s,
/// a failure after `stall` without data (30 s; shorter in tests). Plain http
/// only where the API client would allow it. The transport is made on the
/// first request, inside the runtime.
std::shared_ptr<pavek::HttpGet> updater_http(std::chrono::milliseconds stall = std::chrono::seconds(30));

}  // namespace tessarin::updates
