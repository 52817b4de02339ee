#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "pavek/http.hpp"
#include "pavek/update_error.hpp"

namespace pavek {

struct UpdaterConfig;

/// The updater's HTTP client: the program's GET and the total time-out that
/// each of its requests gets in full.
struct UpdaterHttpClient {
    std::shared_ptr<HttpGet> http;
    std::optional<std::chrono::milliseconds> total_timeout;
};

/// The client of `config`'s HTTP with a total time-out per request (none: no
/// total limit); `Network` when the program handed in none.
std::expected<UpdaterHttpClient, UpdateError> updater_http_client(const UpdaterConfig& config,
                                                                  std::optional<std::chrono::milliseconds> total);

/// One GET of `url` (an absolute URL with a host, else `Network`): a final
/// status outside 200 to 299 is `Status` with the URL as given, and the body
/// is not read; otherwise each piece of the body goes to `on_chunk`, whose
/// false stops the transfer (the result is then success: the caller knows
/// why). A transport failure is `Network`.
asio::awaitable<std::expected<void, UpdateError>> send_get(const UpdaterHttpClient& client, std::string_view url,
                                                           const std::function<bool(std::string_view)>& on_chunk);

/// The whole body of a GET, at most `limit` bytes; one byte more is
/// `TooLarge`, whatever length the server announced.
asio::awaitable<std::expected<std::string, UpdateError>> get_limited(const UpdaterHttpClient& client,
                                                                     std::string_view url, std::uint64_t limit);

}  // namespace pavek
