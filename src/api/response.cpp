/*
 * Reads answers: picks the few headers the client acts on, collects the body under a cap, and
 * words sizes, statuses and durations for errors and debug lines. BodyCollector is the transport's
 * sink: on_head comes first and may start a helper thread that maps in the buffer's pages, on_data
 * appends behind it, and body() or the destructor joins that thread before the buffer can move or
 * be freed. The atomics shared with the thread only steer how much work it does. Header parsing is
 * lenient: a value that cannot be read counts as absent.
 */
#include "src/api/response.hpp"
#include "platform/ascii.hpp"
#include "platform/memory_pages.hpp"
#include "platform/utf8_text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>
#include <vector>

#include <fmt/format.h>

namespace tessarin::api {

namespace {

// From this announced size on, a body's pages are mapped in ahead of it.
constexpr std::uint64_t kMappedAhead = std::uint64_t{1} << 20;

bool is_space(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

/// An optional sign, then one or more digits, the whole text.
std::optional<std::int64_t> signed_int(std::string_view text) {
    std::int64_t value = 0;
    // from_chars takes a minus sign but no plus, so a leading plus is removed first.
    std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
    if (digits.empty()) return std::nullopt;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A number too large for 64 bits sets ec, and text after the digits leaves end short; both are
    // refused.
    if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian); a day
// past the end of its month simply rolls into the next.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) noexcept {
    // Years are counted from March, so that a leap day falls at the very end of its year; January
    // and February belong to the year before.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year with 1 March as 0. For 1970-01-01, y is 1969, era 4, yoe 369 and doy (153 *
    // 10 + 2) / 5 + 1 - 1 = 306; doe is then 135080, and 4 * 146097 + 135080 - 719468 gives 0.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::optional<std::int64_t> http_date(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !is_space(text[i])) ++i;
        if (i > start) parts.push_back(text.substr(start, i - start));
    }
    // The one shape accepted is six fields, as in "Thu, 01 Jan 1970 00:01:00 GMT", which gives 60.
    // The weekday is not compared with the date.
    if (parts.size() != 6 || parts[5] != "GMT") return std::nullopt;
    static constexpr std::array<std::string_view, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    unsigned month = 0;
    for (unsigned m = 0; m < months.size(); ++m)
        if (parts[2] == months[m]) month = m + 1;
    if (month == 0) return std::nullopt;
    const auto day = signed_int(parts[1]);
    const auto year = signed_int(parts[3]);
    if (!day || *day < 1 || *day > 31 || !year || *year < 1970 || *year > 9999) return std::nullopt;
    std::vector<std::string_view> clock;
    std::string_view rest = parts[4];
    while (true) {
        const auto colon = rest.find(':');
        // With no colon left, substr takes the whole rest, so the last field is stored before the
        // loop ends.
        clock.push_back(rest.substr(0, colon));
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    if (clock.size() < 3) return std::nullopt;
    const auto hour = signed_int(clock[0]);
    const auto minute = signed_int(clock[1]);
    const auto second = signed_int(clock[2]);
    // Second 60 is let through for leap seconds; the sum below makes it the first second of the
    // next minute.
    if (!hour || *hour < 0 || *hour > 23 || !minute || *minute < 0 || *minute > 59 || !second || *second < 0 ||
        *second > 60)
        return std::nullopt;
    return days_from_civil(*year, month, static_cast<unsigned>(*day)) * 86400 + *hour * 3600 + *minute * 60 + *second;
}

}  // namespace

std::optional<std::string> header_text(const ResponseHead& head, std::string_view name) {
    for (const auto& [key, value] : head.headers) {
        // The first header of that name decides: if its value holds a byte that is not allowed,
        // the result is none, and later ones of the same name are not tried.
        if (!platform::ascii_iequals(key, name)) continue;
        for (unsigned char c : value)
            if ((c < 0x20 && c != '\t') || c > 0x7e) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> parse_retry_after(std::string_view value, std::int64_t now_unix) {
    const std::string_view text = platform::trim_white_space(value);
    std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
    // Digits alone mean seconds. A count that fits 64 bits is cut to the cap, while a longer one
    // falls through to the date parser, which refuses it as a single field, so the result is none.
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
        std::uint64_t seconds = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
        if (ec == std::errc{} && end == digits.data() + digits.size()) return std::min(seconds, MAX_RETRY_AFTER_SECS);
    }
    const auto date = http_date(text);
    if (!date || now_unix < 0) return std::nullopt;
    // A date already reached means no delay at all, which differs from none: send falls back to
    // its own delay only on none.
    if (*date <= now_unix) return 0;
    return std::min(static_cast<std::uint64_t>(*date - now_unix), MAX_RETRY_AFTER_SECS);
}

ResponseHeaders read_response_headers(const ResponseHead& head, std::int64_t now_unix) {
    ResponseHeaders out;
    out.status = head.status;
    // Any type containing "json" counts, so "application/problem+json" does too; the comparison is
    // case-sensitive.
    if (auto type = header_text(head, "content-type")) out.is_json = type->find("json") != std::string::npos;
    if (auto retry = header_text(head, "retry-after")) out.retry_after = parse_retry_after(*retry, now_unix);
    out.min_cli = header_text(head, "x-tessarin-min-cli");
    out.location = header_text(head, "location");
    out.content_encoding = header_text(head, "content-encoding");
    return out;
}

bool BodyCollector::on_head(const ResponseHead& head) {
    head_ = head;
    // Set before the cap check, so has_head() is true even for an answer refused for its length.
    // The caller can then tell "too large" from "no answer".
    head_at_ = clock_.now();
    if (head.content_length && *head.content_length > cap_) {
        too_large_ = true;
        return false;
    }
    // Room for the announced body at once, not twice that by doubling.
    if (head.content_length) body_.reserve(static_cast<std::size_t>(*head.content_length));
    // The joinable test matters because assigning to a std::thread that is still joinable ends the
    // program. After a second head the first helper simply goes on.
    if (head.content_length && *head.content_length >= kMappedAhead && !mapper_.joinable()) {
        // The helper works on this raw pointer, so the buffer must stay where reserve() put it
        // until the thread is joined.
        char* const data = body_.data();
        const std::size_t bytes = body_.capacity();
        platform::prefer_large_pages(data, bytes);
        try {
            mapper_ = std::thread([this, data, bytes] {
                constexpr std::size_t kStep = std::size_t{256} << 10;
                // Steps of 256 KiB bound how long a join can wait, since done_ is looked at
                // between steps.
                for (std::size_t at = 0; at < bytes && !done_.load(std::memory_order_relaxed); at += kStep) {
                    // Pages the bytes have reached already are left to them.
                    if (written_.load(std::memory_order_relaxed) > at + kStep) continue;
                    platform::map_in_pages(data + at, std::min(kStep, bytes - at));
                }
            });
        } catch (const std::system_error&) {
            // Without a thread the pages are mapped in as the bytes arrive.
        }
    }
    return true;
}

bool BodyCollector::on_data(std::string_view chunk) {
    // Exactly cap_ bytes pass; the chunk that would go beyond is not stored even in part, and
    // returning false stops the transfer.
    if (body_.size() + chunk.size() > cap_) {
        too_large_ = true;
        return false;
    }
    body_.append(chunk);
    // Relaxed order is enough: the count is a hint for skipping pages, and the helper reads no
    // body bytes on the strength of it.
    written_.store(body_.size(), std::memory_order_relaxed);
    return true;
}

std::string& BodyCollector::body() noexcept {
    // The caller may move or change the string it gets, so the helper must have finished with the
    // buffer first.
    stop_mapping();
    return body_;
}

void BodyCollector::stop_mapping() noexcept {
    // The flag goes up before the join, or the join would wait for the whole buffer to be mapped.
    // A repeated call finds nothing to join and returns.
    done_.store(true, std::memory_order_relaxed);
    if (mapper_.joinable()) mapper_.join();
}

// Members are destroyed after this body runs, and destroying a joinable std::thread ends the
// program, so the join has to happen here.
BodyCollector::~BodyCollector() { stop_mapping(); }

// The figure shown comes from MAX_BODY_BYTES, 16777216 / 1048576 = 16, and not from the cap a
// particular collector was given.
CliError too_large_error(std::string_view base) {
    return CliError::internal(Text::message("errors-too-large")
                                  .arg("base", std::string(base))
                                  .arg("megabytes", MAX_BODY_BYTES / (1024 * 1024)))
        .with_hint(Text::message("errors-too-large-hint"));
}

CliError head_too_large_error(std::string_view base) {
    return CliError::internal(Text::message("errors-headers-too-large").arg("base", std::string(base)))
        .with_hint(Text::message("errors-too-large-hint"));
}

// The views point at string literals, so they stay valid for as long as the program runs.
std::string_view reason_phrase(std::uint16_t status) noexcept {
    switch (status) {
        case 100:
            return "Continue";
        case 101:
            return "Switching Protocols";
        case 102:
            return "Processing";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 203:
            return "Non Authoritative Information";
        case 204:
            return "No Content";
        case 205:
            return "Reset Content";
        case 206:
            return "Partial Content";
        case 207:
            return "Multi-Status";
        case 208:
            return "Already Reported";
        case 226:
            return "IM Used";
        case 300:
            return "Multiple Choices";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 305:
            return "Use Proxy";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 402:
            return "Payment Required";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 406:
            return "Not Acceptable";
        case 407:
            return "Proxy Authentication Required";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 411:
            return "Length Required";
        case 412:
            return "Precondition Failed";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 415:
            return "Unsupported Media Type";
        case 416:
            return "Range Not Satisfiable";
        case 417:
            return "Expectation Failed";
        case 418:
            return "I'm a teapot";
        case 421:
            return "Misdirected Request";
        case 422:
            return "Unprocessable Entity";
        case 423:
            return "Locked";
        case 424:
            return "Failed Dependency";
        case 426:
            return "Upgrade Required";
        case 428:
            return "Precondition Required";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 451:
            return "Unavailable For Legal Reasons";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        case 505:
            return "HTTP Version Not Supported";
        case 506:
            return "Variant Also Negotiates";
        case 507:
            return "Insufficient Storage";
        case 508:
            return "Loop Detected";
        case 510:
            return "Not Extended";
        case 511:
            return "Network Authentication Required";
        default:
            return "<unknown status code>";
    }
}

std::string format_elapsed(std::chrono::nanoseconds elapsed) {
    // A negative duration is shown as "0ns".
    const auto ns = static_cast<std::uint64_t>(std::max<std::int64_t>(0, elapsed.count()));
    auto with_fraction = [](std::uint64_t value, std::uint64_t unit, std::string_view suffix) {
        std::string out = std::to_string(value / unit);
        if (const auto rest = value % unit; rest != 0) {
            std::string digits = std::to_string(rest);
            // The fraction has as many places as the unit has zeros. For 1050000000 ns the rest
            // 50000000 has eight digits and the width is nine, so it is padded to "050000000" and
            // trimmed to "05", giving "1.05s". Without the padding it would read "1.5s".
            const std::size_t width = std::to_string(unit).size() - 1;
            digits.insert(0, width - digits.size(), '0');
            while (!digits.empty() && digits.back() == '0') digits.pop_back();
            out += '.';
            out += digits;
        }
        out += suffix;
        return out;
    };
    // The largest unit that gives at least 1 is chosen, so 999999 ns is still shown in
    // microseconds, as "999.999µs".
    if (ns >= 1'000'000'000) return with_fraction(ns, 1'000'000'000, "s");
    if (ns >= 1'000'000) return with_fraction(ns, 1'000'000, "ms");
    if (ns >= 1'000) return with_fraction(ns, 1'000, "µs");
    return std::to_string(ns) + "ns";
}

}  // namespace tessarin::api
