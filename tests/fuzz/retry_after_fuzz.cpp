// Retry-After values, delay-seconds or an HTTP date: every delay keeps the
// cap, a date's delay shrinks by one second for each second the clock moves
// on (to no less than zero), and a date written back in the fixed HTTP form
// gives the same delay.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "src/api/response.hpp"
#include "tests/fuzz/fuzz_checks.hpp"

using fuzz::require;
using tessarin::api::MAX_RETRY_AFTER_SECS;
using tessarin::api::parse_retry_after;

namespace {

/// The IMF-fixdate of `unix` seconds (1970 or later).
std::string http_date(std::int64_t unix) {
    static constexpr std::array<const char*, 7> days{"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
    static constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::int64_t day_count = unix / 86400;
    const std::int64_t secs = unix % 86400;
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    const std::int64_t z = day_count + 719468;
    const std::int64_t era = z / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return fmt::format("{}, {:02} {} {} {:02}:{:02}:{:02} GMT", days[day_count % 7], d, months[m - 1], y, secs / 3600,
                       secs / 60 % 60, secs % 60);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view value(reinterpret_cast<const char*>(data), size);
    constexpr std::array<std::int64_t, 4> clocks{0, 784111777, fuzz::kNow,
                                                 std::numeric_limits<std::int64_t>::max() - 1};
    for (const std::int64_t now : clocks) {
        const auto delay = parse_retry_after(value, now);
        const auto later = parse_retry_after(value, now + 1);
        require(delay.has_value() == later.has_value());
        if (!delay) continue;
        require(*delay <= MAX_RETRY_AFTER_SECS && *later <= *delay && *delay - *later <= 1);
    }
    // Dates only: delay-seconds read the same with the clock at -1, dates give none.
    if (parse_retry_after(value, -1)) return 0;
    const auto delay = parse_retry_after(value, fuzz::kNow);
    if (!delay || *delay == 0 || *delay == MAX_RETRY_AFTER_SECS) return 0;
    const std::string written = http_date(fuzz::kNow + static_cast<std::int64_t>(*delay));
    require(parse_retry_after(written, fuzz::kNow) == delay);
    return 0;
}
