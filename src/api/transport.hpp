#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/awaitable_fwd.hpp"

namespace tessarin::api {

/// The methods the service's API uses.
enum class Method : std::uint8_t { get, post, del };

/// "GET", "POST", "DELETE".
std::string_view method_name(Method method) noexcept;

/// One request header. A sensitive value (the credential) is never shown in
/// diagnostics and is wiped from memory when the header is dropped.
struct HeaderField {
    std::string name;
    std::string value;
    bool sensitive = false;

    HeaderField(std::string name, std::string value, bool sensitive = false);
    HeaderField(const HeaderField& other) = default;
    HeaderField& operator=(const HeaderField& other);
    HeaderField(HeaderField&& other) noexcept;
    HeaderField& operator=(HeaderField&& other) noexcept;
    ~HeaderField();
};

/// Raised by whoever started a transfer to stop it; checked while the
/// transfer runs.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

/// One HTTP exchange, ready to send.
struct HttpRequest {
    Method method = Method::get;
    std::string url;
    /// In the order they were added.
    std::vector<HeaderField> headers;
    /// Covers the whole exchange: connecting, sending, and reading the body.
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::string> body;
    /// Plain http is refused unless this is set; https is always allowed.
    bool allow_plain_http = false;
    /// Whether the transport may send it again on a new connection when a
    /// reused one dies before the answer. One that must never go twice still
    /// rides a cached connection when it has a body, which is then handed out
    /// once, so such a retry fails; without a body it takes a fresh one.
    bool repeatable = true;
    /// The awaiting task waits on nothing else until the exchange ends (no
    /// timer races it, no reader runs beside it): on a worker of the runtime
    /// the exchange then runs on that worker, which would only wait, instead
    /// of going to the pool for blocking work and back.
    bool caller_waits = false;
    CancelFlag cancel;

    /// The first value of a header, by name without regard to case.
    const HeaderField* find_header(std::string_view name) const noexcept;
};

/// The head of an answer, as it came: header names and values unchanged, in
/// their order, repeated names kept.
struct ResponseHead {
    std::uint16_t status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    /// The announced exact length of the body (content-length), if any.
    std::optional<std::uint64_t> content_length;
};

/// Receives an answer as it arrives: first the head, then the body in chunks.
/// Returning false from either stops the transfer at once (the exchange then
/// ends with `TransportFailure::Kind::stopped`). Streaming readers (the ask's
/// event stream) and the collecting reader of JSON answers both build on it.
class ResponseSink {
public:
    virtual ~ResponseSink() = default;
    virtual bool on_head(const ResponseHead& head) = 0;
    virtual bool on_data(std::string_view chunk) = 0;
};

/// Why an exchange gave no (complete) answer.
struct TransportFailure {
    enum class Kind : std::uint8_t {
        invalid_request,  ///< the request could not be built or sent as asked
        dns,              ///< the host name could not be resolved
        connect,          ///< no connection (refused, unreachable)
        tls,              ///< the TLS handshake or the certificate check failed
        timeout,          ///< the request's time-out ran out
        transfer,         ///< the connection broke while sending or receiving
        cancelled,        ///< stopped through the cancel flag or at shutdown
        stopped,          ///< stopped by the response sink
        head_too_large,   ///< the answer's headers passed the HTTP client's limits
        proxy_refused,    ///< the proxy answered the tunnel's CONNECT with a refusal
    };

    Kind kind = Kind::transfer;
    /// The failure's causes, outermost first; each one's own text.
    std::vector<std::string> causes;
    /// The operating system's error number behind it, 0 when none.
    int os_errno = 0;
    /// True when nothing of the request had been sent yet: the failure
    /// happened while connecting (name resolution, TCP, TLS).
    bool while_connecting = false;
    /// True when the head of an answer had arrived (the body failed).
    bool head_received = false;
    /// True when the connection closed (or could not be used again) after
    /// the request went out and before any answer came: it may have been sent.
    bool closed_unanswered = false;
    /// The proxy's status for a refused tunnel (`proxy_refused`), else 0.
    std::uint16_t proxy_status = 0;

    bool timed_out() const noexcept { return kind == Kind::timeout; }
    /// Whether the same request may fare otherwise a moment later: not after
    /// a time-out, nor when an answer came that was too large, nor when a
    /// proxy refused the tunnel for good (only its 502 to 504 may pass, as
    /// the service's own may).
    bool worth_retrying() const noexcept;
    bool connection_refused() const noexcept;
    /// The causes joined with ": ".
    std::string text() const;
};

/// The failure of a request that could not be built or sent as asked:
/// "invalid request" and why, before anything was sent.
TransportFailure invalid_request_failure(std::string why);

/// The outside world of the API client: something that performs one HTTP
/// exchange. The real one is libcurl (`make_curl_transport`); tests may put
/// their own in its place.
class Transport {
public:
    virtual ~Transport() = default;

    /// Performs the exchange, feeding the answer to `sink`; completes when the
    /// body has been read or the exchange has failed.
    virtual Awaitable<std::expected<void, TransportFailure>> exchange(const HttpRequest& request,
                                                                      ResponseSink& sink) = 0;
};

/// Settings of the libcurl transport.
struct CurlOptions {
    /// Sent as `user-agent` on every request.
    std::string user_agent;
    /// Trust these PEM certificates instead of the system's roots (tests
    /// only; verification stays on either way).
    std::optional<std::string> ca_pem;
    /// The system's roots from a file and a folder of hashed names in place
    /// of libcurl's built-in ones; when unset, `make_curl_transport` takes
    /// them from SSL_CERT_FILE and SSL_CERT_DIR, as OpenSSL's own tools do.
    std::optional<std::string> ca_file;
    std::optional<std::string> ca_dir;
    std::chrono::milliseconds connect_timeout{10'000};
    /// Redirects followed in a row; one more fails the exchange. 0: none is
    /// followed and a redirect is the answer.
    long max_redirects = 0;
    /// A transfer fails when this long passes without any data arriving.
    std::optional<std::chrono::milliseconds> stall_timeout;
};

/// The libcurl transport: transfers run on `blocking` (the runtime's pool for
/// blocking work) and share one connection cache, so connections are reused
/// across requests. It follows redirects only as `CurlOptions` says, to the
/// schemes the request allows, and then delivers the final head alone. It never asks for compressed
/// bodies, always verifies TLS certificates, and resolves names under
/// `.localhost` only to the loopback addresses. Fails when libcurl cannot be
/// set up, with libcurl's own words.
std::expected<std::shared_ptr<Transport>, std::string> make_curl_transport(asio::any_io_executor blocking,
                                                                           CurlOptions options);

/// Starts opening libcurl on the current runtime's pool for blocking work, so
/// that a command known to need the network overlaps the library's loading
/// with its own start; the first transport made waits for it. Later calls,
/// and calls outside a runtime, do nothing.
void start_loading_transport();

/// A transport that makes the libcurl one on its first exchange, so that its
/// owner never waits for the library before that; a library that cannot be
/// set up fails that exchange (and every later one) as an invalid request
/// with libcurl's words as its cause.
std::shared_ptr<Transport> deferred_curl_transport(asio::any_io_executor blocking, CurlOptions options);

/// A time-out in whole milliseconds for libcurl, saturating instead of
/// overflowing; zero and negative durations give 1 ms (0 would mean none).
long saturating_millis(std::chrono::milliseconds duration) noexcept;

}  // namespace tessarin::api
