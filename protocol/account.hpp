#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/effort.hpp"
#include "protocol/plan.hpp"
#include "protocol/usage.hpp"

namespace tessarin::protocol {

/// What a principal may do on one channel. Credit limits are whole numbers.
struct Limits {
    Effort max_effort = Effort::unknown;
    /// Sent as `requests_per_second` times 60; read the rate through `per_second`.
    std::uint32_t requests_per_minute = 0;
    /// 0 when a payload names only `requests_per_minute`.
    std::uint32_t requests_per_second = 0;
    std::uint32_t concurrency = 0;
    /// Also sent as `default_max_credits`, the member's former name.
    std::uint32_t max_credits = 0;

    /// The requests-a-second limit: `requests_per_second` when it is set,
    /// else `requests_per_minute` / 60 rounded down.
    static constexpr std::uint32_t per_second(const Limits& limits) noexcept {
        return limits.requests_per_second != 0 ? limits.requests_per_second : limits.requests_per_minute / 60;
    }

    bool operator==(const Limits&) const = default;
};

/// The limits of the two channels.
struct ChannelLimits {
    /// Web session and CLI sign-in.
    Limits interactive{};
    /// API keys.
    Limits api{};

    bool operator==(const ChannelLimits&) const = default;
};

/// What a credential spent today and what it may.
struct CallerToday {
    double spent = 0;
    /// Absent when the day has no limit (which is not a limit of 0).
    std::optional<double> limit{};

    bool operator==(const CallerToday&) const = default;
};

/// What the credential of the request may do now.
struct CallerLimits {
    Surface surface = Surface::unknown;
    /// The highest level a request may name.
    Effort effort = Effort::unknown;
    std::uint32_t max_credits = 0;
    /// Present only for a credential whose spending is counted per day.
    std::optional<CallerToday> today{};

    bool operator==(const CallerLimits&) const = default;
};

/// Spendable credits by source, and what each channel can spend now.
struct Balances {
    double subscription = 0;
    double free = 0;
    double prepaid = 0;
    double interactive = 0;
    double api = 0;
    std::optional<std::string> next_reset{};
    std::optional<double> granted{};
    bool free_claimed_elsewhere = false;
    /// In the service's order: the pack that ends first comes first.
    std::vector<PrepaidPack> packs{};

    bool operator==(const Balances&) const = default;
};

/// What the account may do now, as the service decides it. Decisions about
/// abilities are taken from here (and `Me::ask`), never from the plan's name.
struct Allowed {
    bool ask = false;
    bool mcp = false;
    bool cli_queries = false;
    bool api_keys = false;

    bool operator==(const Allowed&) const = default;
};

/// The account as GET /v1/me describes it to the asking credential. Read,
/// never written, by the client; it holds no secret.
struct Me {
    std::string id{};
    std::optional<std::string> email{};
    bool email_verified = false;
    PlanId plan = PlanId::unknown;
    std::optional<SubscriptionInfo> subscription{};
    /// 0 without purchases; grows with lifetime purchases.
    std::uint8_t api_tier = 0;
    Balances balances{};
    ChannelLimits limits{};
    std::optional<Allowed> allowed{};
    std::optional<std::string> terms_version{};
    std::optional<std::string> terms_accepted_at{};
    /// The same as `Allowed::ask`; present also when `allowed` is not.
    bool ask = false;
    std::optional<CallerLimits> caller{};

    bool operator==(const Me&) const = default;
};

}  // namespace tessarin::protocol
