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

template <>
struct Enum<Channel> : EnumTraits<Channel, Enum<Channel>> {
    static constexpr Channel catch_all = Channel::unknown;
    static constexpr std::array<EnumEntry<Channel>, 3> names{{
        {Channel::interactive, "interactive"},
        {Channel::api, "api"},
        {Channel::unknown, "unknown"},
    }};
};
template <>
struct Enum<UsagePeriod> : EnumTraits<UsagePeriod, Enum<UsagePeriod>> {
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
    static constexpr std::array<EnumEntry<UsageKind>, 4> names{{
        {UsageKind::query, "query"},
        {UsageKind::ask, "ask"},
        {UsageKind::step_check, "step_check"},
        {UsageKind::unknown, "unknown"},
    }};
};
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
    static constexpr auto fields() {
        return std::tuple{
            field("amount", &PrepaidPack::amount),
            field("remaining", &PrepaidPack::remaining),
            field("expires_at", &PrepaidPack::expires_at),
        };
    }
};

template <>
struct RecordTable<Limits> {
    static constexpr std::string_view name = "Limits";
    static constexpr auto fields() {
        return std::tuple{
            field("max_effort", &Limits::max_effort),
            field("requests_per_minute", &Limits::requests_per_minute),
            field("requests_per_second", &Limits::requests_per_second, defaulted),
            field("concurrency", &Limits::concurrency),
            // The member's former name still fills it; both at once is a duplicate.
            field("max_credits", &Limits::max_credits).also_named("default_max_credits"),
        };
    }
};

template <>
struct RecordTable<ChannelLimits> {
    static constexpr std::string_view name = "ChannelLimits";
    static constexpr auto fields() {
        return std::tuple{
            field("interactive", &ChannelLimits::interactive),
            field("api", &ChannelLimits::api),
        };
    }
};

template <>
struct RecordTable<Balances> {
    static constexpr std::string_view name = "Balances";
    static constexpr auto fields() {
        return std::tuple{
            field("subscription", &Balances::subscription),
            field("free", &Balances::free),
            field("prepaid", &Balances::prepaid),
            field("interactive", &Balances::interactive),
            field("api", &Balances::api),
            field("next_reset", &Balances::next_reset, optional),
            field("granted", &Balances::granted, optional),
            field("free_claimed_elsewhere", &Balances::free_claimed_elsewhere, defaulted),
            field("packs", &Balances::packs, defaulted),
        };
    }
};

template <>
struct RecordTable<CallerToday> {
    static constexpr std::string_view name = "CallerToday";
    static constexpr auto fields() {
        return std::tuple{
            field("spent", &CallerToday::spent),
            field("limit", &CallerToday::limit, optional),
        };
    }
};

template <>
struct RecordTable<CallerLimits> {
    static constexpr std::string_view name = "CallerLimits";
    static constexpr auto fields() {
        return std::tuple{
            field("surface", &CallerLimits::surface),
            field("effort", &CallerLimits::effort),
            field("max_credits", &CallerLimits::max_credits),
            field("today", &CallerLimits::today, optional),
        };
    }
};

template <>
struct RecordTable<ScheduledChange> {
    static constexpr std::string_view name = "ScheduledChange";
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
    static constexpr auto fields() {
        return std::tuple{
            field("plan", &LegacyPrice::plan),
            field("interval", &LegacyPrice::interval),
            field("currency", &LegacyPrice::currency, defaulted),  // starts as the default currency
            field("amount_cents", &LegacyPrice::amount_cents),
        };
    }
};

template <>
struct RecordTable<SubscriptionInfo> {
    static constexpr std::string_view name = "SubscriptionInfo";
    static constexpr auto fields() {
        return std::tuple{
            field("plan", &SubscriptionInfo::plan),
            field("status", &SubscriptionInfo::status),
            field("interval", &SubscriptionInfo::interval),
            field("current_period_end", &SubscriptionInfo::current_period_end),
            field("cancel_at_period_end", &SubscriptionInfo::cancel_at_period_end),
            field("currency", &SubscriptionInfo::currency, optional),
            field("scheduled_change", &SubscriptionInfo::scheduled_change, optional),
            field("legacy_price", &SubscriptionInfo::legacy_price, optional),
        };
    }
};

template <>
struct RecordTable<Allowed> {
    static constexpr std::string_view name = "Allowed";
    static constexpr auto fields() {
        return std::tuple{
            field("ask", &Allowed::ask),
            field("mcp", &Allowed::mcp),
            field("cli_queries", &Allowed::cli_queries),
            field("api_keys", &Allowed::api_keys),
        };
    }
};

template <>
struct RecordTable<Me> {
    static constexpr std::string_view name = "Me";
    static constexpr auto fields() {
        return std::tuple{
            field("id", &Me::id),
            field("email", &Me::email, optional),
            field("email_verified", &Me::email_verified),
            field("plan", &Me::plan),
            field("subscription", &Me::subscription, optional),
            field("api_tier", &Me::api_tier),
            field("balances", &Me::balances),
            field("limits", &Me::limits),
            field("allowed", &Me::allowed, optional),
            field("terms_version", &Me::terms_version, optional),
            field("terms_accepted_at", &Me::terms_accepted_at, optional),
            field("ask", &Me::ask, defaulted),
            field("caller", &Me::caller, optional),
        };
    }
};

}  // namespace codec
}  // namespace tessarin::protocol
