/*
 * Checks the plain text summary of an account, one line for each fact in a fixed order. The tests
 * start from bare_account(), which has no optional parts, and then fill these in or take them away
 * to see which lines and phrases come and go. A last test feeds control characters through the
 * service's texts.
 */
#include "assist/render/account.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessarin::assist {
namespace {

using protocol::Effort;

// The numbers are picked up by rounding in the output: 12.25 prints as 12.2 and 0.25 as 0.2, ties
// going to the even digit. The rate per minute is divided by 60 and loses its fraction, so 90
// shows as 1 req/s and 59 as 0.
protocol::Me bare_account() {
    protocol::Me me;
    me.plan = protocol::PlanId::free;
    me.balances.interactive = 100;
    me.balances.api = 12.25;
    me.balances.free = 0.25;
    me.limits.interactive = {
        .max_effort = Effort::standard, .requests_per_minute = 90, .concurrency = 2, .max_credits = 300};
    me.limits.api = {.max_effort = Effort::deep, .requests_per_minute = 59, .concurrency = 1, .max_credits = 1};
    return me;
}

TEST(AccountSummary, ABareAccountHasSixLines) {
    // Compares the whole text, which also shows that absent parts leave no blank lines and that
    // the summary ends without a line feed.
    EXPECT_EQ(render_account_summary(bare_account()),
              "email: - (not verified)\n"
              "plan: free\n"
              "balance: interactive 100, api 12.2\n"
              "sources: subscription 0, free 0.2, prepaid 0\n"
              "limits interactive: effort standard, 1 req/s, 2 slots, at most 300 credits a question\n"
              "limits api: effort deep, 0 req/s, 1 slots, at most 1 credit a question (tier 0)");
}

TEST(AccountSummary, EveryOptionalLineInItsPlace) {
    // The plan stays "free" while the subscription below says "pro": the two lines come from
    // separate fields and neither is derived from the other.
    protocol::Me me = bare_account();
    me.email = "a@b.test";
    me.email_verified = true;
    me.api_tier = 3;
    me.subscription = protocol::SubscriptionInfo{};
    me.subscription->plan = protocol::PlanId::pro;
    me.subscription->status = protocol::SubscriptionStatus::active;
    me.subscription->current_period_end = "2027-01-01";
    me.balances.next_reset = "2026-12-16T00:00:00Z";
    me.allowed = protocol::Allowed{.ask = true, .mcp = false, .cli_queries = true, .api_keys = false};
    me.caller = protocol::CallerLimits{.surface = protocol::Surface::cli,
                                       .effort = Effort::quick,
                                       .max_credits = 30,
                                       .today = protocol::CallerToday{.spent = 12.5, .limit = 100}};
    // A rate per second, when given, replaces the one worked out from requests_per_minute, which
    // would still print 0 for 59.
    me.limits.api.requests_per_second = 7;
    const std::string summary = render_account_summary(me);
    EXPECT_EQ(summary,
              "email: a@b.test (verified)\n"
              "plan: free\n"
              "subscription: pro (active, renews 2027-01-01)\n"
              "balance: interactive 100, api 12.2\n"
              "sources: subscription 0, free 0.2, prepaid 0\n"
              "reset: 2026-12-16T00:00:00Z\n"
              "allowed: ask yes, mcp no, cli queries yes, api keys no\n"
              "credential: cli, effort quick, at most 30 credits a question, 12.5 of 100 credits today\n"
              "limits interactive: effort standard, 1 req/s, 2 slots, at most 300 credits a question\n"
              "limits api: effort deep, 7 req/s, 1 slots, at most 1 credit a question (tier 3)");

    // The date stays the same; only the word before it changes from "renews" to "ends".
    me.subscription->cancel_at_period_end = true;
    // Without a daily limit the spent amount stands alone, with no "of 100".
    me.caller->today->limit.reset();
    const std::string cancelled = render_account_summary(me);
    EXPECT_THAT(cancelled, ::testing::HasSubstr("(active, ends 2027-01-01)"));
    EXPECT_THAT(cancelled, ::testing::HasSubstr("a question, 12.5 credits today\n"));
    me.caller->today.reset();
    // The "\nlimits" right after the question limit proves that nothing about today is left on the
    // credential line.
    EXPECT_THAT(render_account_summary(me), ::testing::HasSubstr("at most 30 credits a question\nlimits"));
}

TEST(AccountSummary, TheServicesTextsAreCleaned) {
    protocol::Me me = bare_account();
    me.email = "a@b.test\x1b[2J";
    me.subscription = protocol::SubscriptionInfo{};
    me.subscription->current_period_end = "2027\u202E-01-01";
    me.balances.next_reset = "soon\x1b]0;title\x07";
    const std::string summary = render_account_summary(me);
    // Checks only that the escape, the bell and the right-to-left override are gone. Printable
    // remains of a sequence, such as "[2J", may stay in the text.
    for (const char* bad : {"\x1b", "\x07", "\u202E"}) EXPECT_THAT(summary, ::testing::Not(::testing::HasSubstr(bad)));
}

}  // namespace
}  // namespace tessarin::assist
