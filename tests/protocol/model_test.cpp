/*
 * Checks the protocol's enums and records apart from any transport. Typed tests run the same rules
 * over each listed enum's name table: order, lookup in both directions, and the fallback to a
 * catch-all for names that are not listed. Separate tests then fix the literal wire names, which
 * the typed tests cannot judge because they compare a table only with itself. The rest covers the
 * tags of usage notices, the defaults of records built with few or no members, the order of step
 * bindings, the per-second limit and error details of any shape.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/account.hpp"
#include "protocol/codec.hpp"
#include "protocol/error.hpp"
#include "protocol/response.hpp"
#include "protocol/usage_codec.hpp"

namespace tessarin::protocol {
namespace {

// Gives the names in table order, so one comparison checks spelling, order and count together.
template <class E>
std::vector<std::string_view> names_of() {
    std::vector<std::string_view> out;
    for (const auto& entry : Enum<E>::names) out.push_back(entry.name);
    return out;
}

// A name as the service sends it, read as a string.
template <class E>
JsonResult<E> read_name(std::string_view name) {
    // Goes through the codec and not Enum<E>::find: find gives nothing for an unlisted name, and
    // it is the codec read that turns such a name into the catch-all.
    return codec::read_from_value<E>(JsonValue(std::string(name)));
}

// Every name table, checked the same way.
template <class E>
class NameTableTest : public ::testing::Test {};

using AllEnums = ::testing::Types<Effort, StepCheckDepth, Format, Status, CheckKind, Surface, LimitSource, ErrorCode,
                                  PlanId, BillingInterval, SubscriptionStatus>;
// Each TYPED_TEST below runs once for each type in AllEnums, so a new enum gets these checks only
// after it is added to that list.
TYPED_TEST_SUITE(NameTableTest, AllEnums);

TYPED_TEST(NameTableTest, ListsEveryValueOnceInDeclarationOrder) {
    using E = TypeParam;
    std::set<std::string_view> seen;
    for (std::size_t i = 0; i < Enum<E>::names.size(); ++i) {
        const auto& entry = Enum<E>::names[i];
        // Row i must hold the enumerator whose number is i. In the Status table cut is the second
        // row, so Status::cut must be 1; a swapped row, or one left out in the middle, fails here.
        EXPECT_EQ(entry.value, static_cast<E>(i)) << entry.name;
        EXPECT_FALSE(entry.name.empty());
        EXPECT_TRUE(seen.insert(entry.name).second) << "name twice: " << entry.name;
    }
}

TYPED_TEST(NameTableTest, EveryNameLooksUpBackToItsValue) {
    using E = TypeParam;
    for (const auto& entry : Enum<E>::names) {
        EXPECT_EQ(Enum<E>::find(entry.name), entry.value) << entry.name;
        EXPECT_EQ(Enum<E>::name(entry.value), entry.name);
        EXPECT_EQ(Enum<E>::fmt(entry.value), entry.name);
        // Format and StepCheckDepth have no catch-all, and for them this branch is not compiled.
        if constexpr (CatchAllEnum<E>) {
            EXPECT_EQ(read_name<E>(entry.name), entry.value);
        }
    }
}

TYPED_TEST(NameTableTest, OtherNamesGiveTheCatchAllOrNothing) {
    using E = TypeParam;
    // Near misses that must not match: the empty name, an unlisted one and other spellings of
    // unknown, joined below by altered forms of each listed name.
    std::vector<std::string> others = {"", "no_such_name", "Unknown", "UNKNOWN"};
    for (const auto& entry : Enum<E>::names) {
        std::string upper(entry.name);
        // Moves the first letter from lower to upper case, so cut becomes Cut. This relies on each
        // name starting with a lower-case ASCII letter.
        upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
        others.push_back(upper);
        others.push_back(std::string(entry.name) + " ");
        others.push_back(" " + std::string(entry.name));
        // Appends a zero byte. A lookup that compared C strings would stop there and take the
        // result for the listed name, so the full length has to count.
        others.push_back(std::string(entry.name) + '\0');
    }
    for (const auto& name : others) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Enum<E>::find(name), std::nullopt);
        if constexpr (CatchAllEnum<E>) {
            EXPECT_EQ(read_name<E>(name), Enum<E>::catch_all);
        }
    }
    if constexpr (CatchAllEnum<E>) {
        // The catch-all comes last and is written "unknown", which reads back as itself.
        EXPECT_EQ(Enum<E>::names.back().value, Enum<E>::catch_all);
        EXPECT_EQ(Enum<E>::name(Enum<E>::catch_all), "unknown");
        EXPECT_EQ(read_name<E>("unknown"), Enum<E>::catch_all);
    }
}

// The names are part of the wire format. Renaming one in its table would still pass the typed
// tests, but it fails against these literals.
TEST(NameTableTest, WireNames) {
    using Names = std::vector<std::string_view>;
    EXPECT_EQ(names_of<Effort>(), (Names{"quick", "standard", "deep", "exhaustive", "unknown"}));
    EXPECT_EQ(names_of<StepCheckDepth>(), (Names{"form", "value"}));
    EXPECT_EQ(names_of<Format>(), (Names{"input", "tex"}));
    EXPECT_EQ(names_of<Status>(), (Names{"solved", "cut", "partial", "unevaluated", "error", "unknown"}));
    EXPECT_EQ(names_of<CheckKind>(),
              (Names{"exact_residual", "pullback_identity", "numeric", "by_construction", "unknown"}));
    EXPECT_EQ(names_of<Surface>(), (Names{"web", "cli", "agents", "api", "unknown"}));
    EXPECT_EQ(names_of<LimitSource>(), (Names{"effort", "plan", "surface", "day", "key", "balance", "unknown"}));
    EXPECT_EQ(names_of<PlanId>(), (Names{"free", "lite", "plus", "pro", "unknown"}));
    EXPECT_EQ(names_of<BillingInterval>(), (Names{"month", "year", "unknown"}));
    EXPECT_EQ(names_of<SubscriptionStatus>(),
              (Names{"active", "trialing", "past_due", "canceled", "paused", "unknown"}));
}

// Together with the typed order test this also fixes the numbers of the codes: syntax_error is 0,
// internal is 23 and unknown is 24. A new code has to be added both here and to the count below.
TEST(NameTableTest, ErrorCodesInOrder) {
    const std::vector<std::string_view> want = {
        "syntax_error",
        "invalid_request",
        "payload_too_large",
        "unauthenticated",
        "forbidden",
        "captcha_required",
        "key_expired",
        "insufficient_credits",
        "key_limit_reached",
        "effort_not_allowed",
        "upgrade_required",
        "rate_limited",
        "concurrency_limited",
        "overloaded",
        "billing_unavailable",
        "upstream_unavailable",
        "upstream_timeout",
        "not_found",
        "conflict",
        "authorization_pending",
        "slow_down",
        "access_denied",
        "expired_token",
        "internal",
        "unknown",
    };
    EXPECT_EQ(names_of<ErrorCode>(), want);
    EXPECT_EQ(want.size(), 24u + 1u);  // 24 codes and the catch-all
}

TEST(NameTableTest, DescribedValues) {
    // The values that carry a schema description; the rest have none.
    auto described = [](const auto& names) {
        std::vector<std::string_view> out;
        for (const auto& entry : names) {
            if (!entry.description.empty()) out.push_back(entry.name);
        }
        return out;
    };
    using Names = std::vector<std::string_view>;
    EXPECT_EQ(described(Enum<Effort>::names), Names{"unknown"});
    EXPECT_EQ(described(Enum<CheckKind>::names),
              (Names{"exact_residual", "pullback_identity", "numeric", "by_construction"}));
    EXPECT_EQ(described(Enum<PlanId>::names), Names{"lite"});
    EXPECT_EQ(described(Enum<BillingInterval>::names), Names{});
    EXPECT_EQ(described(Enum<SubscriptionStatus>::names), Names{});
    // Status, Surface and LimitSource describe all their values, so comparing the counts is
    // enough.
    EXPECT_EQ(described(Enum<Status>::names).size(), Enum<Status>::names.size());
    EXPECT_EQ(described(Enum<Surface>::names).size(), Enum<Surface>::names.size());
    EXPECT_EQ(described(Enum<LimitSource>::names).size(), Enum<LimitSource>::names.size());
    EXPECT_EQ(described(Enum<ErrorCode>::names),
              (Names{"syntax_error", "captcha_required", "key_expired", "key_limit_reached", "billing_unavailable",
                     "upstream_unavailable", "upstream_timeout", "authorization_pending", "slow_down", "access_denied",
                     "expired_token"}));
}

// The assertions are evaluated while compiling, so a lookup that can no longer run in a constant
// expression breaks the build and not just this test.
TEST(NameTableTest, LookupsAreConstantExpressions) {
    static_assert(Enum<Status>::find("cut") == Status::cut);
    static_assert(!Enum<Status>::find("Cut").has_value());
    static_assert(!Enum<Format>::find("latex").has_value());
    static_assert(!CatchAllEnum<Format>);
    static_assert(!CatchAllEnum<StepCheckDepth>);
    static_assert(CatchAllEnum<ErrorCode>);
    // A local enum with no name table, which must not count as a wire enum.
    enum class NotWire { a };
    static_assert(!WireEnum<NotWire>);
}

TEST(UsageNoticeTest, KindNames) {
    // Gives the position of the tag among the variant's alternatives, as the comparison with
    // index() further down confirms.
    const auto match = [](std::string_view tag) { return codec::detail::match_tag<UsageNotice::Variant>(tag); };
    EXPECT_EQ(match("credits_low"), 0u);
    EXPECT_EQ(match("daily_limit_low"), 1u);
    EXPECT_EQ(match("renewal_failed"), 2u);
    for (const std::string_view other : {"unknown", "", "Credits_low", "credits-low"}) {
        // 3 is the position of Unknown, the fourth alternative, so unlisted tags land there along
        // with the literal unknown. Case and punctuation count: Credits_low and credits-low do not
        // match.
        EXPECT_EQ(match(other), 3u) << other;
    }
    const UsageNotice notices[] = {
        {UsageNotice::CreditsLow{10, 4.5, 300, "2026-01-01T00:00:00Z"}},
        {UsageNotice::DailyLimitLow{10, 1, 10, "2026-01-01T00:00:00Z"}},
        {UsageNotice::RenewalFailed{"https://example.test/account#payment-methods"}},
        {UsageNotice::Unknown{}},
    };
    const std::string_view want[] = {"credits_low", "daily_limit_low", "renewal_failed", "unknown"};
    for (std::size_t i = 0; i < std::size(notices); ++i) {
        EXPECT_EQ(UsageNotice::kind(notices[i]), want[i]);
        // Ties the order of the alternatives to the tags. If two alternatives changed places
        // without their tags, a notice would be read as the wrong kind.
        EXPECT_EQ(match(want[i]), notices[i].value.index());
    }
    // A default notice is the unknown kind and not the first alternative, credits_low.
    EXPECT_EQ(UsageNotice::kind(UsageNotice{}), "unknown");
}

TEST(RecordDefaultsTest, QueryRequestWithQueryAlone) {
    // Only query is named, so the other members take their declared defaults. The optional ones
    // stay empty, which keeps a setting that was not given apart from one that was.
    const QueryRequest request{.query = "integrate(x, x)"};
    EXPECT_EQ(request.effort, std::nullopt);
    EXPECT_FALSE(request.steps);
    EXPECT_EQ(request.format, Enum<Format>::default_list());
    // The default is a list with one entry and not an empty list, so leaving format out still asks
    // for a rendering.
    EXPECT_EQ(request.format, std::vector<Format>{Format::input});
    EXPECT_EQ(request.improve, std::nullopt);
    EXPECT_EQ(request.alternatives, std::nullopt);
    EXPECT_FALSE(request.allow_unknown);

    QueryRequest no_renderings = request;
    no_renderings.format.clear();
    EXPECT_NE(no_renderings, request);  // an empty list is a value of its own
    EXPECT_EQ(MAX_ALTERNATIVES, 2);
}

TEST(RecordDefaultsTest, DefaultedMembersOfAnswers) {
    const QueryResponse response{};
    // The Status with number 0 is solved, so without a default of its own the member would start
    // as solved in an empty response.
    EXPECT_EQ(response.status, Status::unknown);
    EXPECT_TRUE(response.methods.empty());
    EXPECT_TRUE(response.messages.empty());
    EXPECT_FALSE(response.steps_available);
    // The chain is false only if each of these optionals is empty, so one check covers them
    // together.
    EXPECT_FALSE(response.result || response.check || response.steps || response.error);

    const Steps steps{};
    EXPECT_FALSE(steps.truncated);
    EXPECT_FALSE(steps.cut);
    EXPECT_TRUE(steps.assumptions.empty());
    EXPECT_TRUE(steps.alternatives.empty());

    const Step step{};
    EXPECT_TRUE(step.bind.empty());
    EXPECT_FALSE(step.parent || step.method || step.to || step.state || step.explanation);

    const Usage usage{};
    EXPECT_FALSE(usage.balance || usage.limited_by || usage.limit || usage.notice);
}

TEST(RecordDefaultsTest, DefaultedMembersOfTheAccount) {
    const Me me{};
    EXPECT_FALSE(me.ask);
    EXPECT_FALSE(me.allowed || me.caller || me.subscription || me.email || me.terms_version || me.terms_accepted_at);
    // The plan with number 0 is free, so the unknown default keeps an unfilled account from
    // passing as one on the free plan.
    EXPECT_EQ(me.plan, PlanId::unknown);

    const Balances balances{};
    EXPECT_FALSE(balances.free_claimed_elsewhere);
    EXPECT_TRUE(balances.packs.empty());
    EXPECT_FALSE(balances.next_reset || balances.granted);

    // A value of 0 here is what makes Limits::per_second fall back to the per-minute figure.
    EXPECT_EQ(Limits{}.requests_per_second, 0u);
    // LegacyPrice fills in usd when no currency is given, while SubscriptionInfo leaves it empty,
    // so a missing currency can still be told apart there.
    EXPECT_EQ(LegacyPrice{}.currency, "usd");
    EXPECT_EQ(LegacyPrice::default_currency(), "usd");
    EXPECT_EQ(SubscriptionInfo{}.currency, std::nullopt);
    EXPECT_EQ(CallerToday{}.limit, std::nullopt);  // no daily limit, not a limit of 0
}

TEST(StepTest, BindKeepsNamesInByteOrder) {
    Step step{.id = 1, .rule = "integrate.parts"};
    // Inserted out of order on purpose. The last name is é in UTF-8, whose first byte is 0xc3;
    // comparing signed chars would sort it before the ASCII names instead of after them.
    for (const char* name : {"v", "u", "\xc3\xa9", "du", "dv", "U"}) step.bind[name] = Rendered{.input = name};
    step.bind["u"] = Rendered{.input = "last"};  // a repeated name keeps its last value
    std::vector<std::string> order;
    for (const auto& [name, value] : step.bind) order.push_back(name);
    // Upper case before lower case, non-ASCII bytes after ASCII.
    EXPECT_EQ(order, (std::vector<std::string>{"U", "du", "dv", "u", "v", "\xc3\xa9"}));
    EXPECT_EQ(step.bind["u"].input, "last");
}

TEST(LimitsTest, PerSecond) {
    struct Case {
        std::uint32_t per_minute;
        std::uint32_t per_second;
        std::uint32_t want;
    };
    // A per-second figure other than 0 wins, so 60 a minute with 7 a second gives 7. Otherwise the
    // per-minute figure is divided by 60 and rounded down: 90 gives 1, 59 gives 0, and the largest
    // 32-bit value gives 71582788.
    const Case cases[] = {
        {90, 0, 1}, {59, 0, 0}, {120, 2, 2}, {0, 0, 0}, {600, 0, 10}, {60, 7, 7}, {4294967295u, 0, 71582788},
    };
    for (const auto& c : cases) {
        Limits limits{.requests_per_minute = c.per_minute, .requests_per_second = c.per_second};
        EXPECT_EQ(Limits::per_second(limits), c.want) << c.per_minute << "/min " << c.per_second << "/s";
    }
}

TEST(ApiErrorTest, DetailsHoldAnyValueUnchanged) {
    // The texts are already in compact form, so dump() can be compared with them byte for byte.
    // They cover a number, a string, an array and an object, since details need not be an object.
    for (const char* text : {"3", "\"x\"", "[1,{\"b\":2,\"a\":1}]", "{\"z\":1,\"a\":[true,null]}"}) {
        const auto details = AnyValue::parse(text);
        const ApiError error{.code = ErrorCode::key_limit_reached, .message = "m", .details = details};
        EXPECT_EQ(error.details->value().dump(), text);  // member order kept as sent
    }
    const ErrorBody body{};
    // syntax_error has number 0, so the unknown default keeps an empty error body from claiming a
    // specific fault.
    EXPECT_EQ(body.error.code, ErrorCode::unknown);
    EXPECT_FALSE(body.error.hint || body.error.details);
}

}  // namespace
}  // namespace tessarin::protocol
