/*
 * Feeds JSON text to the account readers and checks the records, defaults and error messages that
 * come out. Every test goes through one helper that parses the text and hands the value to the
 * codec for the wanted type. The tests move from a full nested answer, through optional members
 * and a table of refusals, to the matching of enumeration names. Records appear in both accepted
 * shapes: an object with named fields, and an array in field order.
 */
#include "protocol/account_codec.hpp"

#include <gtest/gtest.h>

namespace tessarin::protocol {
namespace {

template <class T>
JsonResult<T> read(std::string_view text) {
    return codec::read_from_value<T>(JsonValue::parse(text));
}

// Some parts are irregular, and the assertions depend on them: legacy_price has no currency, and
// the api limits use an effort name that isn't recognised, leave out requests_per_second and say
// default_max_credits for max_credits. The extra member later in balances must not make the read
// fail.
constexpr std::string_view me_body = R"({
  "id": "u_1", "email": "a@b.c", "email_verified": true, "plan": "plus",
  "subscription": {"plan": "plus", "status": "past_due", "interval": "year",
    "current_period_end": "2026-01-01T00:00:00Z", "cancel_at_period_end": false, "currency": "eur",
    "scheduled_change": {"plan": "lite", "interval": "month", "at": "2026-01-01T00:00:00Z"},
    "legacy_price": {"plan": "plus", "interval": "year", "amount_cents": 9900}},
  "api_tier": 2,
  "balances": {"subscription": 100, "free": 0, "prepaid": 12.5, "interactive": 100, "api": 12.5,
    "next_reset": null, "granted": 300, "packs": [{"amount": 20, "remaining": 12.5, "expires_at": "2027-01-01"}],
    "later": {"x": [1]}},
  "limits": {
    "interactive": {"max_effort": "deep", "requests_per_minute": 120, "requests_per_second": 2, "concurrency": 4, "max_credits": 1000},
    "api": {"max_effort": "mythic", "requests_per_minute": 60, "concurrency": 2, "default_max_credits": 500}},
  "allowed": {"ask": true, "mcp": true, "cli_queries": true, "api_keys": false},
  "terms_version": "3",
  "ask": true,
  "caller": {"surface": "cli", "effort": "exhaustive", "max_credits": 5000, "today": {"spent": 3}}
})";

TEST(MeReader, ReadsARecordedAnswerWithEveryNestedRecord) {
    auto me = read<Me>(me_body);
    ASSERT_TRUE(me) << me.error().to_string();
    EXPECT_EQ(me->id, "u_1");
    EXPECT_EQ(me->plan, PlanId::plus);
    ASSERT_TRUE(me->subscription);
    EXPECT_EQ(me->subscription->status, SubscriptionStatus::past_due);
    EXPECT_EQ(me->subscription->currency, "eur");
    EXPECT_EQ(me->subscription->scheduled_change,
              (ScheduledChange{PlanId::lite, BillingInterval::month, "2026-01-01T00:00:00Z"}));
    // The text gives no currency here, so usd is the reader's default. An explicit null is refused
    // instead, as the error table shows.
    EXPECT_EQ(me->subscription->legacy_price, (LegacyPrice{PlanId::plus, BillingInterval::year, "usd", 9900}));
    EXPECT_EQ(me->api_tier, 2);
    EXPECT_EQ(me->balances.prepaid, 12.5);
    EXPECT_FALSE(me->balances.next_reset);
    EXPECT_EQ(me->balances.granted, 300.0);
    EXPECT_EQ(me->balances.packs, (std::vector<PrepaidPack>{{20, 12.5, "2027-01-01"}}));
    EXPECT_EQ(me->limits.interactive, (Limits{Effort::deep, 120, 2, 4, 1000}));
    // mythic becomes the unknown effort, the absent requests_per_second becomes 0, and 500 arrives
    // through default_max_credits, a second name for the last field.
    EXPECT_EQ(me->limits.api, (Limits{Effort::unknown, 60, 0, 2, 500}));
    EXPECT_EQ(me->allowed, (Allowed{true, true, true, false}));
    EXPECT_FALSE(me->terms_accepted_at);
    EXPECT_TRUE(me->ask);
    ASSERT_TRUE(me->caller);
    EXPECT_EQ(me->caller->surface, Surface::cli);
    EXPECT_EQ(me->caller->today, (CallerToday{3, std::nullopt}));
}

// The two texts differ only in leaving the optional members out or giving them as null, and the
// records must compare equal. Balances is in array form: its five numbers fill the required
// fields, and the other four of the nine take their defaults.
TEST(MeReader, AbsentAndNullOptionalsReadAlike) {
    const std::string base = R"("id":"u","email_verified":false,"plan":"free","api_tier":0,)"
                             R"("balances":[0,0,0,0,0],"limits":[["quick",1,0,1,30],["quick",1,0,1,30]])";
    auto bare = read<Me>("{" + base + "}");
    ASSERT_TRUE(bare) << bare.error().to_string();
    auto nulls = read<Me>(
        "{" + base +
        R"(,"email":null,"subscription":null,"allowed":null,"terms_version":null,"terms_accepted_at":null,"caller":null})");
    ASSERT_TRUE(nulls) << nulls.error().to_string();
    EXPECT_EQ(*bare, *nulls);
    EXPECT_FALSE(bare->ask);
    EXPECT_TRUE(bare->balances.packs.empty());
}

// Messages are compared whole, so any rewording breaks a row. The first problem met is the one
// reported: the negative u32 row also lacks concurrency, yet its message is about -1.
TEST(AccountReaders, RefuseWithTheExactErrors) {
    struct Case {
        const char* what;
        // The readers return a different result type for each record, so rows share this
        // signature, which keeps only the error.
        JsonResult<void> (*read)(std::string_view);
        const char* text;
        const char* message;
    };
    // The unary plus turns the captureless lambda into a plain function pointer, as Case::read
    // needs.
    auto limits = +[](std::string_view t) -> JsonResult<void> {
        auto r = read<Limits>(t);
        if (!r) return std::unexpected(r.error());
        return {};
    };
    auto balances = +[](std::string_view t) -> JsonResult<void> {
        auto r = read<Balances>(t);
        if (!r) return std::unexpected(r.error());
        return {};
    };
    auto price = +[](std::string_view t) -> JsonResult<void> {
        auto r = read<LegacyPrice>(t);
        if (!r) return std::unexpected(r.error());
        return {};
    };
    auto sub = +[](std::string_view t) -> JsonResult<void> {
        auto r = read<SubscriptionInfo>(t);
        if (!r) return std::unexpected(r.error());
        return {};
    };
    auto channels = +[](std::string_view t) -> JsonResult<void> {
        auto r = read<ChannelLimits>(t);
        if (!r) return std::unexpected(r.error());
        return {};
    };
    auto plan = +[](std::string_view t) -> JsonResult<void> {
        auto r = read<PlanId>(t);
        if (!r) return std::unexpected(r.error());
        return {};
    };
    const char* lim = R"("max_effort":"deep","requests_per_minute":1,"concurrency":1)";
    // Case stores bare pointers, so these strings need names that live as long as the table;
    // c_str() of a temporary would dangle.
    const std::string both1 = std::string("{") + lim + R"(,"max_credits":1,"default_max_credits":2})";
    const std::string both2 = std::string("{") + lim + R"(,"default_max_credits":2,"max_credits":1})";
    const std::string neither = std::string("{") + lim + "}";
    // The length in a message counts fields passed, not just elements given. In the short limits
    // row the array has two elements; the third field may be absent and takes its default, so the
    // reader stops at the fourth and reports length 3. Null isn't absence: the null third row is
    // refused for its type.
    const Case cases[] = {
        {"both names", limits, both1.c_str(), "duplicate field `max_credits`"},
        {"both names reversed", limits, both2.c_str(), "duplicate field `max_credits`"},
        {"neither name", limits, neither.c_str(), "missing field `max_credits`"},
        {"negative u32", limits, R"({"max_effort":"deep","requests_per_minute":-1})",
         "invalid value: integer `-1`, expected u32"},
        {"big u32", limits, R"({"max_effort":"deep","requests_per_minute":10000000000})",
         "invalid value: integer `10000000000`, expected u32"},
        {"float u32", limits, R"({"max_effort":"deep","requests_per_minute":2.0})",
         "invalid type: floating point `2.0`, expected u32"},
        {"null effort", limits, R"({"max_effort":null})", "invalid type: null, expected string or map"},
        {"short limits", limits, R"(["deep",1])", "invalid length 3, expected struct Limits with 5 elements"},
        {"four limits", limits, R"(["deep",1,0,1])", "invalid length 4, expected struct Limits with 5 elements"},
        {"null third", limits, R"(["deep",1,null,1,1])", "invalid type: null, expected u32"},
        {"empty balances", balances, "{}", "missing field `subscription`"},
        {"no interactive", balances, R"({"subscription":1,"free":1,"prepaid":1,"api":1})",
         "missing field `interactive`"},
        {"null claimed", balances, R"([0,0,0,0,0,null,null,null])", "invalid type: null, expected a boolean"},
        {"null packs", balances, R"({"subscription":1,"free":1,"prepaid":1,"interactive":1,"api":1,"packs":null})",
         "invalid type: null, expected a sequence"},
        {"four balances", balances, "[0,0,0,0]", "invalid length 4, expected struct Balances with 9 elements"},
        {"ten balances", balances, "[0,0,0,0,0,null,null,false,[],1]",
         "invalid length 10, expected fewer elements in array"},
        {"bad pack", balances, R"([0,0,0,0,0,null,null,false,[5]])",
         "invalid type: integer `5`, expected struct PrepaidPack"},
        {"short price", price, R"(["plus","year","usd"])",
         "invalid length 3, expected struct LegacyPrice with 4 elements"},
        {"null currency", price, R"({"plan":"plus","interval":"year","currency":null,"amount_cents":1})",
         "invalid type: null, expected a string"},
        {"short subscription", sub, R"(["plus","active","month","x"])",
         "invalid length 4, expected struct SubscriptionInfo with 8 elements"},
        {"long subscription", sub, R"(["plus","active","month","x",false,null,null,null,1])",
         "invalid length 9, expected fewer elements in array"},
        {"null channels", channels, "null", "invalid type: null, expected struct ChannelLimits"},
        {"no api", channels, R"({"interactive":["deep",1,0,1,1]})", "missing field `api`"},
        {"plan value", plan, R"({"pro":1})", "invalid type: integer `1`, expected unit"},
        {"plan two keys", plan, R"({"free":null,"pro":null})", "invalid value: map, expected map with a single key"},
        {"plan number", plan, "3", "invalid type: integer `3`, expected string or map"},
    };
    for (const auto& c : cases) {
        auto r = c.read(c.text);
        // ASSERT, because r.error() on the next line may be read only when there is no value.
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error().message, c.message) << c.what;
    }
}

// Names match byte for byte: a capital or a trailing space gives unknown, not an error. A map with
// one key and a null value reads as that key, so lite is found this way and gold becomes unknown.
TEST(AccountEnumerations, ReadNamesExactlyWithACatchAll) {
    EXPECT_EQ(*read<PlanId>(R"("pro")"), PlanId::pro);
    EXPECT_EQ(*read<PlanId>(R"("Pro")"), PlanId::unknown);
    EXPECT_EQ(*read<PlanId>(R"("pro ")"), PlanId::unknown);
    EXPECT_EQ(*read<PlanId>(R"({"lite":null})"), PlanId::lite);
    EXPECT_EQ(*read<PlanId>(R"({"gold":null})"), PlanId::unknown);
    EXPECT_EQ(*read<SubscriptionStatus>(R"("past-due")"), SubscriptionStatus::unknown);
    EXPECT_EQ(*read<BillingInterval>(R"("month")"), BillingInterval::month);
    // Each enumeration has its own names: month is known to both UsagePeriod and BillingInterval,
    // but year is unknown to the first and day to the second.
    EXPECT_EQ(*read<UsagePeriod>(R"("month")"), UsagePeriod::month);
    EXPECT_EQ(*read<UsagePeriod>(R"("year")"), UsagePeriod::unknown);
    EXPECT_EQ(*read<BillingInterval>(R"("day")"), BillingInterval::unknown);
    EXPECT_EQ(*read<KeyKind>(R"("api")"), KeyKind::api);
    EXPECT_EQ(*read<Channel>(R"("api")"), Channel::api);
    EXPECT_EQ(*read<UsageKind>(R"("step_check")"), UsageKind::step_check);
    // The enumerator doesn't carry the text it was read from, so every unrecognised name formats
    // as this one word.
    EXPECT_EQ(Enum<UsagePeriod>::fmt(UsagePeriod::unknown), "unknown");
}

}  // namespace
}  // namespace tessarin::protocol
