#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/clock.hpp"
#include "src/api/transport.hpp"
#include "src/base/error.hpp"

namespace tessarin::api {

/// The largest answer body the client accepts (16 MiB); exactly this many
/// bytes pass.
inline constexpr std::uint64_t MAX_BODY_BYTES = 16'777'216;
/// The cap on a Retry-After delay (365 days).
inline constexpr std::uint64_t MAX_RETRY_AFTER_SECS = 31'536'000;

/// What the client reads from an answer's head.
struct ResponseHeaders {
    std::optional<std::uint64_t> retry_after;
    std::optional<std::string> min_cli;
    std::optional<std::string> location;
    /// The encoding the body is in, as the answer names it (the client asks
    /// for none).
    std::optional<std::string> content_encoding;
    std::uint16_t status = 0;
    /// A content-type header is present and contains "json".
    bool is_json = false;
};

/// The first value of a header (name without regard to case), only when
/// every byte is visible ASCII or a tab.
std::optional<std::string> header_text(const ResponseHead& head, std::string_view name);

/// A Retry-After value: delay-seconds, or an HTTP date counted from
/// `now_unix` (seconds since 1970; a negative clock gives none for dates).
std::optional<std::uint64_t> parse_retry_after(std::string_view value, std::int64_t now_unix);

ResponseHeaders read_response_headers(const ResponseHead& head, std::int64_t now_unix);

/// Collects a whole answer under the body cap: an announced length above the
/// cap stops the transfer before any byte is read, and so does the chunk that
/// would pass it. Notes when the head arrived, by `clock`.
class BodyCollector final : public ResponseSink {
public:
    explicit BodyCollector(const platform::Clock& clock, std::uint64_t cap = MAX_BODY_BYTES)
        : clock_(clock), cap_(cap) {}
    BodyCollector(const BodyCollector&) = delete;
    BodyCollector& operator=(const BodyCollector&) = delete;
    ~BodyCollector() override;

    bool on_head(const ResponseHead& head) override;
    bool on_data(std::string_view chunk) override;

    bool has_head() const noexcept { return head_at_.has_value(); }
    const ResponseHead& head() const noexcept { return head_; }
    platform::Clock::TimePoint head_at() const noexcept { return head_at_.value_or(platform::Clock::TimePoint{}); }
    bool too_large() const noexcept { return too_large_; }
    /// The body so far; once it is taken, nothing more is given.
    std::string& body() noexcept;

private:
    void stop_mapping() noexcept;

    const platform::Clock& clock_;
    std::uint64_t cap_;
    ResponseHead head_;
    std::optional<platform::Clock::TimePoint> head_at_;
    std::string body_;
    bool too_large_ = false;
    // Maps in the pages of a long announced body ahead of its bytes, so that
    // the thread that receives it copies without taking a fault a page.
    std::thread mapper_;
    std::atomic<std::size_t> written_{0};
    std::atomic<bool> done_{false};
};

/// "errors-too-large" {base, megabytes 16}; `internal`, exit code 1.
CliError too_large_error(std::string_view base);

/// "errors-headers-too-large" {base} with the hint of a body too large;
/// `internal`, exit code 1.
CliError head_too_large_error(std::string_view base);

/// The standard reason phrase of a status, or "<unknown status code>".
std::string_view reason_phrase(std::uint16_t status) noexcept;

/// A duration with its unit, as the debug lines show it: "1.5s", "250ms",
/// "12.5µs", "80ns".
std::string format_elapsed(std::chrono::nanoseconds elapsed);

}  // namespace tessarin::api
