#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/enum.hpp"

namespace tessarin::protocol {

/// The account's plan. Shown by name only: what an account may do comes from
/// `Allowed`, never from the plan.
enum class PlanId : std::uint8_t { free, lite, plus, pro, unknown };

template <>
struct Enum<PlanId> : EnumTraits<PlanId, Enum<PlanId>> {
    static constexpr PlanId catch_all = PlanId::unknown;
    static constexpr std::string_view schema_name = "PlanId";
    static constexpr std::array<EnumEntry<PlanId>, 5> names{{
        {PlanId::free, "free"},
        {PlanId::lite, "lite", "Engine only, for personal use: no ask."},
        {PlanId::plus, "plus"},
        {PlanId::pro, "pro"},
        {PlanId::unknown, "unknown"},
    }};
};

enum class BillingInterval : std::uint8_t { month, year, unknown };

template <>
struct Enum<BillingInterval> : EnumTraits<BillingInterval, Enum<BillingInterval>> {
    static constexpr BillingInterval catch_all = BillingInterval::unknown;
    static constexpr std::string_view schema_name = "BillingInterval";
    static constexpr std::array<EnumEntry<BillingInterval>, 3> names{{
        {BillingInterval::month, "month"},
        {BillingInterval::year, "year"},
        {BillingInterval::unknown, "unknown"},
    }};
};

/// The payment provider's subscription statuses.
enum class SubscriptionStatus : std::uint8_t { active, trialing, past_due, canceled, paused, unknown };

template <>
struct Enum<SubscriptionStatus> : EnumTraits<SubscriptionStatus, Enum<SubscriptionStatus>> {
    static constexpr SubscriptionStatus catch_all = SubscriptionStatus::unknown;
    static constexpr std::string_view schema_name = "SubscriptionStatus";
    static constexpr std::string_view description = "Mirrors Paddle's subscription status.";
    static constexpr std::array<EnumEntry<SubscriptionStatus>, 6> names{{
        {SubscriptionStatus::active, "active"},
        {SubscriptionStatus::trialing, "trialing"},
        {SubscriptionStatus::past_due, "past_due"},
        {SubscriptionStatus::canceled, "canceled"},
        {SubscriptionStatus::paused, "paused"},
        {SubscriptionStatus::unknown, "unknown"},
    }};
};

/// A plan change that waits for the end of the current period.
struct ScheduledChange {
    PlanId plan = PlanId::unknown;
    BillingInterval interval = BillingInterval::unknown;
    /// A time as the service sent it.
    std::string at{};

    bool operator==(const ScheduledChange&) const = default;
};

/// A price a subscription keeps after its plan's price changed.
struct LegacyPrice {
    /// The currency of a price that names none: US dollars.
    static std::string default_currency() { return "usd"; }

    PlanId plan = PlanId::unknown;
    BillingInterval interval = BillingInterval::unknown;
    /// ISO 4217, lower case; never absent (unlike `SubscriptionInfo::currency`).
    std::string currency = default_currency();
    /// Tax included, in the minor unit of `currency` (cents; whole yen for "jpy").
    std::int64_t amount_cents = 0;

    bool operator==(const LegacyPrice&) const = default;
};

/// The subscription that holds the account's plan.
struct SubscriptionInfo {
    PlanId plan = PlanId::unknown;
    SubscriptionStatus status = SubscriptionStatus::unknown;
    BillingInterval interval = BillingInterval::unknown;
    std::string current_period_end{};
    /// The subscription ends at `current_period_end` instead of renewing.
    bool cancel_at_period_end = false;
    /// ISO 4217, lower case. Absent means no currency known, not US dollars.
    std::optional<std::string> currency{};
    std::optional<ScheduledChange> scheduled_change{};
    std::optional<LegacyPrice> legacy_price{};

    bool operator==(const SubscriptionInfo&) const = default;
};

/// A pack of prepaid credits bought for API keys; what is left ends at `expires_at`.
struct PrepaidPack {
    double amount = 0;
    double remaining = 0;
    std::string expires_at{};

    bool operator==(const PrepaidPack&) const = default;
};

}  // namespace tessarin::protocol
