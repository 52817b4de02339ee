/*
 * Checks how a response is read: its headers, its body under a size cap, and small helpers for
 * durations, loopback hosts and token shape. A BodyCollector gets the head first and then the data
 * in pieces, and a false return from either call means the body went over the cap. The current
 * time is passed in as a number or a manual clock, so results don't depend on when the tests run.
 */
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "platform/url.hpp"
#include "src/api/errors.hpp"
#include "src/api/response.hpp"

namespace tessarin::api {
namespace {

TEST(RetryAfter, ReadsSecondsAndDates) {
    // 2031-03-03 08:49:37 UTC, which "31 Feb 2031" rolls into.
    constexpr std::int64_t march3 = 1930294177;
    // With now 90 seconds before the date, a correctly read date gives 90, and the :60 case gives
    // 113 because it lies 23 seconds after :37.
    const std::int64_t now = march3 - 90;
    struct Case {
        const char* text;
        std::optional<std::uint64_t> want;
    };
    // A number that fits 64 bits is cut to the maximum, while one too long for them gives no
    // value. A past date gives 0 and a far one the maximum. The weekday must be there but isn't
    // compared with the date: 3 March 2033 is a Thursday, yet "Tue" is accepted. Month names are
    // case-sensitive, and a field after the seconds is ignored.
    const Case cases[] = {
        {"120", 120},
        {" 120 ", 120},
        {"+5", 5},
        {"-5", std::nullopt},
        {"+", std::nullopt},
        {"0", 0},
        {"99999999999", MAX_RETRY_AFTER_SECS},
        {"99999999999999999999999", std::nullopt},
        {"Mon, 03 Mar 2031 08:49:37 GMT", 90},
        {"Sun, 31 Feb 2031 08:49:37 GMT", 90},
        {"Sun, 06 Nov 1994 08:49:37 GMT", 0},
        {"Tue, 03 Mar 2033 08:49:37 GMT", MAX_RETRY_AFTER_SECS},
        {"Mon, 03 Mar 2031 08:49:37:99 GMT", 90},
        {"Mon, 03 Mar 2031 08:49:60 GMT", 113},
        {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
        {"06 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 00 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:49 GMT", std::nullopt},
        {"soon", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_retry_after(c.text, now), c.want);
    }
    // A date needs a usable current time to count from, so a negative now gives no value.
    EXPECT_EQ(parse_retry_after("Mon, 03 Mar 2031 08:49:37 GMT", -1), std::nullopt);
}

TEST(ResponseHeaders, ReadsTheFourHeadersByTheirRules) {
    ResponseHead head;
    head.status = 429;
    // A +json suffix counts as JSON and the parameters after the semicolon don't matter. Of the
    // two retry headers, whose names differ in case, the first wins.
    head.headers = {{"Content-Type", "application/problem+json; charset=utf-8"},
                    {"retry-after", "3"},
                    {"Retry-After", "9"},
                    {"X-Tessarin-Min-Cli", "0.3.0"},
                    {"Location", "/caf\xc3\xa9"}};
    const auto headers = read_response_headers(head, 0);
    EXPECT_EQ(headers.status, 429);
    EXPECT_TRUE(headers.is_json);
    EXPECT_EQ(headers.retry_after, 3u);
    EXPECT_EQ(headers.min_cli, "0.3.0");
    EXPECT_FALSE(headers.location.has_value());  // not visible ASCII

    // The media type is compared case-sensitively, unlike the header names.
    for (const char* type : {"text/html", "application/JSON"}) {
        ResponseHead other;
        other.headers = {{"content-type", type}};
        EXPECT_FALSE(read_response_headers(other, 0).is_json) << type;
    }
    EXPECT_FALSE(read_response_headers(ResponseHead{}, 0).is_json);
}

TEST(BodyCollector, HoldsTheCapExactly) {
    platform::ManualClock clock;
    {
        BodyCollector sink(clock, 10);
        ResponseHead head;
        // One byte over the cap of 10, so the body is refused from its announced length before
        // data arrives.
        head.content_length = 11;
        EXPECT_FALSE(sink.on_head(head));
        EXPECT_TRUE(sink.too_large());
    }
    {
        BodyCollector sink(clock, 10);
        // Without an announced length the cap is enforced on the data: 5 + 5 bytes fill it
        // exactly, and the next byte is refused without disturbing the ten already held.
        EXPECT_TRUE(sink.on_head(ResponseHead{}));
        EXPECT_TRUE(sink.on_data("12345"));
        EXPECT_TRUE(sink.on_data("67890"));
        EXPECT_FALSE(sink.on_data("x"));
        EXPECT_TRUE(sink.too_large());
        EXPECT_EQ(sink.body(), "1234567890");
    }
}

TEST(BodyCollector, ALongAnnouncedBodyArrivesWholeWhateverComes) {
    // Pages are mapped in ahead of a long announced body; what arrives is
    // kept as it came, shorter or longer than announced, taken early or not.
    platform::ManualClock clock;
    const std::size_t announced = std::size_t{3} << 20;
    // Covers nothing sent, a third, the exact length and an overrun. The longest is 3,215,728
    // bytes, so the collector's default cap must be at least that.
    for (const std::size_t sent : {std::size_t{0}, announced / 3, announced, announced + 70'000}) {
        BodyCollector sink(clock);
        ResponseHead head;
        head.content_length = announced;
        ASSERT_TRUE(sink.on_head(head));
        std::string expected;
        for (std::size_t at = 0; at < sent; at += 65'536) {
            // The last piece is cut to what remains. The letter changes from one piece to the next
            // (a, q, g), so a lost or swapped piece shows up in the comparison.
            const std::string piece(std::min<std::size_t>(65'536, sent - at), static_cast<char>('a' + at % 26));
            expected += piece;
            ASSERT_TRUE(sink.on_data(piece));
        }
        EXPECT_EQ(sink.body(), expected) << sent;
    }
}

TEST(Elapsed, ShowsItsUnit) {
    using namespace std::chrono;
    EXPECT_EQ(format_elapsed(nanoseconds(0)), "0ns");
    EXPECT_EQ(format_elapsed(nanoseconds(80)), "80ns");
    // Fractions keep just the digits they need, and the largest unit that gives at least 1 is
    // chosen. A negative duration shows as zero.
    EXPECT_EQ(format_elapsed(nanoseconds(12'500)), "12.5µs");
    EXPECT_EQ(format_elapsed(milliseconds(250)), "250ms");
    EXPECT_EQ(format_elapsed(microseconds(1'234'567)), "1.234567s");
    EXPECT_EQ(format_elapsed(seconds(2)), "2s");
    EXPECT_EQ(format_elapsed(nanoseconds(-5)), "0ns");
}

TEST(Loopback, OnlyThisMachineCounts) {
    struct Case {
        const char* url;
        bool loopback;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080", true},
        {"http://127.8.9.10", true},
        {"http://localhost", true},
        {"http://api.localhost", true},
        {"http://[::1]:9", true},
        {"http://10.0.0.5", false},
        {"http://0.0.0.0", false},
        {"http://localhost.example.com", false},
        {"http://[::ffff:127.0.0.1]", false},
        {"http://example.com", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto url = platform::Url::parse(c.url);
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(is_loopback_host(*url), c.loopback);
    }
}

TEST(TokenShape, VisibleAsciiUpTo512Bytes) {
    EXPECT_TRUE(token_well_formed(std::string(512, 'a')));
    EXPECT_FALSE(token_well_formed(std::string(513, 'a')));
    EXPECT_FALSE(token_well_formed(""));
    EXPECT_FALSE(token_well_formed("ab cd"));
    EXPECT_FALSE(token_well_formed("ab\x7f"));
    EXPECT_FALSE(token_well_formed("caf\xc3\xa9"));
    // These are the two ends of the accepted range, 0x21 and 0x7e; space and 0x7f lie just outside
    // it.
    EXPECT_TRUE(token_well_formed("!~"));
}

}  // namespace
}  // namespace tessarin::api
