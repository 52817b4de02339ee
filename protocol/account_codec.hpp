/*
 * Describes the account records and four small enumerations as compile-time tables that generic
 * codec code can walk. Each record gets a `RecordTable` specialisation whose `fields()` ties a
 * JSON key to a member pointer, with a marker for members a payload may leave out and, for many, a
 * text on their meaning. Each enumeration gets an `Enum` specialisation that pairs its values with
 * their spellings. Nested records stand before the records that hold them, ending with `Me`,
 * because a specialisation has to be declared before anything instantiates its template for that
 * type. The tables hold no state.
 */
#pragma once

// JSON forms of the account answer of GET /v1/me and its records, and the
// enumerations of the usage totals and API keys.

#include <array>
#include <cstdint>
#include <string_view>
#include <tuple>

#include "protocol/account.hpp"
#include "protocol/codec.hpp"
#include "protocol/plan.hpp"

namespace tessarin::protocol {

/// The channel a usage total counts.
enum class Channel : std::uint8_t { interactive, api, unknown };
/// Whether a usage total covers a day or a month.
enum class UsagePeriod : std::uint8_t { day, month, unknown };
/// What the credits of a usage total went to.
enum class UsageKind : std::uint8_t { query, ask, step_check, unknown };
/// The kind of an entry of the account's API keys.
enum class KeyKind : std::uint8_t { api, cli, unknown };

// `EnumTraits` receives this specialisation as its second argument, so the shared base can reach
// `catch_all` and `names` without virtual calls. The two wire names equal the keys `interactive`
// and `api` in `ChannelLimits` and `Balances`, but nothing ties them together: renaming one leaves
// the others as they are.
template <>
struct Enum<Channel> : EnumTraits<Channel, Enum<Channel>> {
    // `unknown` is the last enumerator, not the zero one: `Channel{}` is `interactive`. Code that
    // wants "not known" has to name it, as a value-initialised variable will not give it.
    static constexpr Channel catch_all = Channel::unknown;
    // The length is written by hand. With a new enumerator, raise it along with the new row: a
    // length too small does not compile, while one too large compiles and leaves a
    // value-initialised row at the end, whose enumerator would be the zero one, `interactive`.
    static constexpr std::array<EnumEntry<Channel>, 3> names{{
        {Channel::interactive, "interactive"},
        {Channel::api, "api"},
        {Channel::unknown, "unknown"},
    }};
};
template <>
struct Enum<UsagePeriod> : EnumTraits<UsagePeriod, Enum<UsagePeriod>> {
    // As with `Channel`, the zero value is a real one: `UsagePeriod{}` is `day`, so a total with
    // no period set would pass for a daily one.
    static constexpr UsagePeriod catch_all = UsagePeriod::unknown;
    static constexpr std::array<EnumEntry<UsagePeriod>, 3> names{{
        {UsagePeriod::day, "day"},
        {UsagePeriod::month, "month"},
        {UsagePeriod::unknown, "unknown"},
    }};
};
template <>
struct Enum<UsageKind> : EnumTraits<UsageKind, Enum<UsageKind>> {
    static constexpr UsageKind catch_all = UsageKind::unknown;
    // The spellings are the wire contract and the enumerators are not: an enumerator can be
    // renamed freely in C++, but a changed string no longer matches what the other side sends.
    static constexpr std::array<EnumEntry<UsageKind>, 4> names{{
        {UsageKind::query, "query"},
        {UsageKind::ask, "ask"},
        {UsageKind::step_check, "step_check"},
        {UsageKind::unknown, "unknown"},
    }};
};
// `api` here and `Channel::api` share a spelling but not a number: `KeyKind::api` is 0 and
// `Channel::api` is 1. Convert between the two by name or by a switch, never by casting, which
// would turn `KeyKind::api` into `Channel::interactive`.
template <>
struct Enum<KeyKind> : EnumTraits<KeyKind, Enum<KeyKind>> {
    static constexpr KeyKind catch_all = KeyKind::unknown;
    static constexpr std::array<EnumEntry<KeyKind>, 3> names{{
        {KeyKind::api, "api"},
        {KeyKind::cli, "cli"},
        {KeyKind::unknown, "unknown"},
    }};
};

namespace codec {

template <>
struct RecordTable<PrepaidPack> {
    static constexpr std::string_view name = "PrepaidPack";
    // Adjacent literals are joined with nothing between them, so each piece has to end in its own
    // space or line break, or two words run together. The view stays valid for the whole run
    // because it points at a literal.
    static constexpr std::string_view description =
        "A pack of prepaid credits bought for API keys ([`Balances::packs`]). What is left of it on `expires_at` "
        "ends then and\ncannot be extended.";
    // The return type is deduced because every field descriptor may have a type of its own,
    // depending on the member it points at. Adding a member to the struct does not add it here:
    // without a row of its own it is not part of the JSON form.
    static constexpr auto fields() {
        return std::tuple{
            field("amount", &PrepaidPack::amount).described("Credits bought."),
            field("remaining", &PrepaidPack::remaining).described("Credits left."),
            field("expires_at", &PrepaidPack::expires_at),
        };
    }
};

template <>
struct RecordTable<Limits> {
    static constexpr std::string_view name = "Limits";
    static constexpr std::string_view description = "What a principal may do on one channel.";
    // Only `requests_per_second` may be left out, and its 0 then makes `Limits::per_second` fall
    // back to the minute figure. A payload with only 120 a minute reads as 2 a second; 90 gives 1,
    // and 30 gives 0 because the division rounds down. A new field that older payloads lack needs
    // the same `defaulted` marker.
    static constexpr auto fields() {
        return std::tuple{
            field("max_effort", &Limits::max_effort),
            field("requests_per_minute", &Limits::requests_per_minute)
                .described(
                    "The requests a minute: `requests_per_second` times 60, for a client that counts in minutes. "
                    "The server counts\nrequests in whole seconds; read [`Limits::per_second`]."),
            field("requests_per_second", &Limits::requests_per_second, defaulted)
                .described(
                    "The most requests a second, counted in fixed one-second windows. 0 when a payload says only\n"
                    "`requests_per_minute`: [`Limits::per_second`] reads either.")
                .showing_default(),
            field("concurrency", &Limits::concurrency)
                .described(
                    "The queries a principal may have under way at once: a query or a step check holds one slot, "
                    "whatever its effort,\nan ask's model part none."),
            // The member's former name still fills it; both at once is a duplicate.
            field("max_credits", &Limits::max_credits)
                .also_named("default_max_credits")
                .described(
                    "The most a question may spend on this plan or tier, in whole credits, whatever its effort.\n"
                    "Also read from `default_max_credits`, the name the field had."),
        };
    }
};

// This table has no `description`, and neither has `SubscriptionInfo`, so code that walks the
// tables cannot count on that member being there.
template <>
struct RecordTable<ChannelLimits> {
    static constexpr std::string_view name = "ChannelLimits";
    static constexpr auto fields() {
        return std::tuple{
            field("interactive", &ChannelLimits::interactive).described("Web session and CLI login."),
            field("api", &ChannelLimits::api).described("API keys."),
        };
    }
};

template <>
struct RecordTable<Balances> {
    static constexpr std::string_view name = "Balances";
    static constexpr std::string_view description =
        "Spendable credits by source. `interactive` and `api` are what each channel\ncan spend right now.";
    // Two ways of being absent are kept apart. `next_reset` and `granted` are `optional` and stay
    // empty, so a missing grant is not taken for a grant of 0. `free_claimed_elsewhere` and
    // `packs` are `defaulted`: for them a missing key means the same as false or an empty list,
    // and callers need no check.
    static constexpr auto fields() {
        return std::tuple{
            field("subscription", &Balances::subscription),
            field("free", &Balances::free),
            field("prepaid", &Balances::prepaid),
            field("interactive", &Balances::interactive),
            field("api", &Balances::api),
            field("next_reset", &Balances::next_reset, optional)
                .described("When the plan's credits come back: the end of the subscription's month where there is one, "
                           "else of the month's\nfree credits."),
            field("granted", &Balances::granted, optional)
                .described("What the plan's month and the month's free credits granted, spent or not: `interactive` is "
                           "what is left of them\n(with any other credits the web and the CLI spend). After a plan "
                           "changed within the month it is less than a\nmonth of the new plan. `None` for a payload "
                           "that lacks it."),
            field("free_claimed_elsewhere", &Balances::free_claimed_elsewhere, defaulted)
                .described(
                    "This month's free credits went to another account at the same mailbox (one account a mailbox "
                    "a month: an\naccount deleted and made again, or one at an alias of the address), so `free` "
                    "stays 0 until `next_reset`.")
                .showing_default(),
            field("packs", &Balances::packs, defaulted)
                .described("The prepaid packs with credits left, the first to end first: `prepaid` is theirs, and each "
                           "ends on its own date.\nAbsent when there are none."),
        };
    }
};

template <>
struct RecordTable<CallerToday> {
    static constexpr std::string_view name = "CallerToday";
    static constexpr std::string_view description = "What a credential spent today and what it may, in credits.";
    // Test `limit` for presence before comparing. Reading it with a fallback of 0 would turn a day
    // without a limit into one where nothing may be spent.
    static constexpr auto fields() {
        return std::tuple{
            field("spent", &CallerToday::spent),
            field("limit", &CallerToday::limit, optional).described("Absent when the day has no limit."),
        };
    }
};

template <>
struct RecordTable<CallerLimits> {
    static constexpr std::string_view name = "CallerLimits";
    static constexpr std::string_view description =
        "What a credential may do now: its plan's or tier's limits with the account's setting for the\nsurface it "
        "is on, as the API decides them (`Me::caller`).";
    // `today` and the `limit` inside it nest two optionals, which gives three cases: no `today`
    // means spending is not counted by day; `today` with `spent` 3.5 and no `limit` means it is
    // counted but not capped; with a `limit` of 10, 6.5 credits are left.
    static constexpr auto fields() {
        return std::tuple{
            field("surface", &CallerLimits::surface),
            field("effort", &CallerLimits::effort).described("The highest level a request may name."),
            field("max_credits", &CallerLimits::max_credits)
                .described("The most a question may spend, in whole credits."),
            field("today", &CallerLimits::today, optional)
                .described("What it spent today, for a credential with a day to count."),
        };
    }
};

template <>
struct RecordTable<ScheduledChange> {
    static constexpr std::string_view name = "ScheduledChange";
    static constexpr std::string_view description =
        "The plan and interval a subscription moves to at `at`, the end of its current period.";
    // None of the three is marked as omissible: a change is described whole, and having none is
    // expressed one level up, by the absence of `scheduled_change` in `SubscriptionInfo`.
    static constexpr auto fields() {
        return std::tuple{
            field("plan", &ScheduledChange::plan),
            field("interval", &ScheduledChange::interval),
            field("at", &ScheduledChange::at),
        };
    }
};

template <>
struct RecordTable<LegacyPrice> {
    static constexpr std::string_view name = "LegacyPrice";
    static constexpr std::string_view description =
        "A price a subscription keeps after the plan's price changed: what it pays every `interval` for `plan`, "
        "for as long\nas it keeps both. Any change of plan or interval leaves it for the price offered then, and "
        "is made only when the\nrequest accepts that ([`PlanChangeRequest::accept_price_change`]).";
    // `amount_cents` means nothing without `currency`: 1200 is 12.00 in `eur` but 1200 yen in
    // `jpy`, so dividing by 100 regardless is wrong. The currency is `defaulted` since an older
    // payload without it has one definite meaning.
    static constexpr auto fields() {
        return std::tuple{
            field("plan", &LegacyPrice::plan),
            field("interval", &LegacyPrice::interval),
            field("currency", &LegacyPrice::currency, defaulted)  // starts as the default currency
                .described(
                    "ISO 4217, lowercase: the currency the subscription is billed in (`eur` where the price's table "
                    "for the\nbuyer's country is in euros). A server that did not send it meant US dollars.")
                .showing_default(),
            field("amount_cents", &LegacyPrice::amount_cents)
                .described("What it bills each interval, tax included, in the minor unit of `currency` (cents; yen for "
                           "`jpy`)."),
        };
    }
};

template <>
struct RecordTable<SubscriptionInfo> {
    static constexpr std::string_view name = "SubscriptionInfo";
    // `currency` is `optional` here although the same key in `LegacyPrice` is `defaulted`. Here
    // absence means the currency is not known, so filling in a default would present a guess as a
    // fact; keep the two markers different.
    static constexpr auto fields() {
        return std::tuple{
            field("plan", &SubscriptionInfo::plan),
            field("status", &SubscriptionInfo::status),
            field("interval", &SubscriptionInfo::interval),
            field("current_period_end", &SubscriptionInfo::current_period_end),
            field("cancel_at_period_end", &SubscriptionInfo::cancel_at_period_end),
            field("currency", &SubscriptionInfo::currency, optional)
                .described(
                    "ISO 4217, lowercase: the currency the subscription is billed in (`eur` where the price's table "
                    "for the\nbuyer's country is in euros). Absent while the server holds no price of the "
                    "subscription, and from a server\nthat does not send it: neither means US dollars."),
            field("scheduled_change", &SubscriptionInfo::scheduled_change, optional)
                .described("A plan change that waits for the end of the current period."),
            field("legacy_price", &SubscriptionInfo::legacy_price, optional)
                .described(
                    "The subscription pays a price that is no longer offered for its plan and interval. Absent on "
                    "the price offered now."),
        };
    }
};

template <>
struct RecordTable<Allowed> {
    static constexpr std::string_view name = "Allowed";
    static constexpr std::string_view description =
        "What the account may do now, as the server decides it (`Me::allowed`). A client reads these and never the "
        "plan's\nname: what each plan allows is the offering's, and changes without a client.";
    // All four flags are expected together, so the record is either there in full or missing as a
    // whole. `Me::allowed` being empty therefore differs from four false flags: the first says
    // nothing about the account, the second denies each ability.
    static constexpr auto fields() {
        return std::tuple{
            field("ask", &Allowed::ask)
                .described(
                    "The credential of the request may ask (`POST /v1/ask`): the same as [`Me::ask`]. An API key "
                    "never does."),
            field("mcp", &Allowed::mcp)
                .described(
                    "An MCP client signs in with this account and runs queries (the `/mcp` route, with the tokens "
                    "of an OAuth client, which begin with the device-token prefix)."),
            field("cli_queries", &Allowed::cli_queries)
                .described(
                    "A CLI sign-in (`tessarin login`) runs queries and step checks, not only reads the account."),
            field("api_keys", &Allowed::api_keys)
                .described("The account can make API keys now: it holds prepaid credits."),
        };
    }
};

template <>
struct RecordTable<Me> {
    static constexpr std::string_view name = "Me";
    static constexpr std::string_view description = "`GET /v1/me`";
    // `ask` stands beside `allowed` so that a payload without the latter still answers that one
    // question; with both missing it reads as false, which withholds the ability. For the other
    // three abilities a caller has to handle an empty `allowed` itself.
    static constexpr auto fields() {
        return std::tuple{
            field("id", &Me::id),
            field("email", &Me::email, optional),
            field("email_verified", &Me::email_verified),
            field("plan", &Me::plan),
            field("subscription", &Me::subscription, optional),
            field("api_tier", &Me::api_tier)
                .described("0 without purchases; grows with lifetime purchases (API rate limits)."),
            field("balances", &Me::balances),
            field("limits", &Me::limits),
            field("allowed", &Me::allowed, optional)
                .described(
                    "What the account may do now, as the server decides it. `None` for a payload that lacks it."),
            field("terms_version", &Me::terms_version, optional)
                .described("The terms of service version the user accepted; absent before acceptance is recorded."),
            field("terms_accepted_at", &Me::terms_accepted_at, optional),
            field("ask", &Me::ask, defaulted)
                .described(
                    "This account may ask now (`POST /v1/ask`): its plan has the ask (Plus and Pro; Free and Lite\n"
                    "do not) and the server offers it. False when a payload lacks it. [`Allowed::ask`] says it too.")
                .showing_default(),
            field("caller", &Me::caller, optional)
                .described("What the credential of this request may do now. `None` for a payload that lacks it."),
        };
    }
};

}  // namespace codec
}  // namespace tessarin::protocol
