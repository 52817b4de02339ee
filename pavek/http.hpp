#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

namespace pavek {

/// Receives one answer: its final status, then its body in pieces. Returning
/// false stops the transfer at once.
class HttpSink {
public:
    virtual ~HttpSink() = default;
    virtual bool on_status(std::uint16_t status) = 0;
    virtual bool on_data(std::string_view chunk) = 0;
};

/// The HTTPS the updater needs, handed in by the program: a GET with the user
/// agent "pavek-updater/0.1.0", at most 10 redirects followed, a connect
/// time-out of 10 s, a failure after 30 s without data, and the total
/// time-out when one is given.
class HttpGet {
public:
    virtual ~HttpGet() = default;

    /// Completes when the body has been read, the sink stopped the transfer
    /// or the exchange failed; the error is the facility's text.
    virtual asio::awaitable<std::expected<void, std::string>> get(std::string url,
                                                                  std::optional<std::chrono::milliseconds> total,
                                                                  HttpSink& sink) = 0;
};

}  // namespace pavek
