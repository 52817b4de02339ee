#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "protocol/codec_record.hpp"
#include "protocol/enum.hpp"

namespace tessarin::protocol {

/// Where a request came from, as the service decides it from the credential
/// and the route.
enum class Surface : std::uint8_t { web, cli, agents, api, unknown };

template <>
struct Enum<Surface> : EnumTraits<Surface, Enum<Surface>> {
    static constexpr Surface catch_all = Surface::unknown;
    static constexpr std::string_view schema_name = "Surface";
    static constexpr std::string_view description =
        "Where a request came from, taken from the credential and the route, never from a client's word.";
    static constexpr std::array<EnumEntry<Surface>, 5> names{{
        {Surface::web, "web", "A visitor or a web session."},
        {Surface::cli, "cli", "A CLI sign-in: a device token, beginning with the device-token prefix, on REST."},
        {Surface::agents, "agents",
         "Anything on the `/mcp` route, and an OAuth token beginning with the device-token prefix anywhere."},
        {Surface::api, "api", "An API key, beginning with the API-key prefix, on REST."},
        {Surface::unknown, "unknown", "A surface this client does not know yet."},
    }};
};

/// What set the limit a run or a refusal met (`Usage::limited_by`, and
/// `details.limited_by` of the service's refusals).
enum class LimitSource : std::uint8_t { effort, plan, surface, day, key, balance, unknown };

template <>
struct Enum<LimitSource> : EnumTraits<LimitSource, Enum<LimitSource>> {
    static constexpr LimitSource catch_all = LimitSource::unknown;
    static constexpr std::string_view schema_name = "LimitSource";
    static constexpr std::string_view description =
        "What set the limit a run or a refusal met ([`Usage::limited_by`], `details.limited_by`).";
    static constexpr std::array<EnumEntry<LimitSource>, 7> names{{
        {LimitSource::effort, "effort", "The effort the request ran at: a level's credits, or the number it named."},
        {LimitSource::plan, "plan",
         "The most a question may spend on the plan or the API tier ([`crate::Limits::max_credits`])."},
        {LimitSource::surface, "surface",
         "The account's setting for the surface ([`crate::AccountSettings::efforts`])."},
        {LimitSource::day, "day", "The daily limit of the sign-in."},
        {LimitSource::key, "key", "The credit limit of the API key."},
        {LimitSource::balance, "balance", "What was left of the balance."},
        {LimitSource::unknown, "unknown", "A limit this client does not know yet."},
    }};
};

/// Something to tell the person about a charge. On the wire one object whose
/// member `kind` names the variant, the variant's members beside it. Every
/// kind this client does not know (and "unknown") is `Unknown`, its other
/// members dropped. Each variant's `kind` is its wire tag.
struct UsageNotice {
    /// The month's credits of the plan (or of the free month) went under a mark.
    struct CreditsLow {
        static constexpr std::string_view kind = "credits_low";
        static constexpr std::string_view description =
            "With this charge the month's credits of the plan, or the free month's, went under `below_percent` "
            "percent\nleft: 25, then 10 (a charge that passes both says 10).";
        std::uint8_t below_percent = 0;
        double left = 0;
        double allowance = 0;
        std::string resets_at{};

        static constexpr std::string_view json_name = "UsageNotice::CreditsLow";
        static constexpr bool json_struct_variant = true;
        static constexpr auto json_fields() {
            return std::tuple{
                codec::field("below_percent", &CreditsLow::below_percent),
                codec::field("left", &CreditsLow::left).described("What is left of them, in credits."),
                codec::field("allowance", &CreditsLow::allowance).described("The month's credits."),
                codec::field("resets_at", &CreditsLow::resets_at)
                    .described("When they come back, as [`crate::Balances::next_reset`]."),
            };
        }

        bool operator==(const CreditsLow&) const = default;
    };
    /// The CLI sign-in's daily limit went under its mark.
    struct DailyLimitLow {
        static constexpr std::string_view kind = "daily_limit_low";
        static constexpr std::string_view description =
            "With this charge the CLI sign-in's daily limit went under `below_percent` percent left (10).";
        std::uint8_t below_percent = 0;
        double left = 0;
        double limit = 0;
        std::string resets_at{};

        static constexpr std::string_view json_name = "UsageNotice::DailyLimitLow";
        static constexpr bool json_struct_variant = true;
        static constexpr auto json_fields() {
            return std::tuple{
                codec::field("below_percent", &DailyLimitLow::below_percent),
                codec::field("left", &DailyLimitLow::left).described("What is left of the limit today, in credits."),
                codec::field("limit", &DailyLimitLow::limit),
                codec::field("resets_at", &DailyLimitLow::resets_at)
                    .described(
                        "The end of the UTC day, when it starts again (as `details.resets_at` of a refusal at the "
                        "limit)."),
            };
        }

        bool operator==(const DailyLimitLow&) const = default;
    };
    /// The subscription's renewal payment failed.
    struct RenewalFailed {
        static constexpr std::string_view kind = "renewal_failed";
        static constexpr std::string_view description =
            "The subscription is past due: its renewal payment failed, and the plan's credits wait for it. The "
            "first\ncharge of each UTC day carries it while it lasts.";
        std::string url{};

        static constexpr std::string_view json_name = "UsageNotice::RenewalFailed";
        static constexpr bool json_struct_variant = true;
        static constexpr auto json_fields() {
            return std::tuple{
                codec::field("url", &RenewalFailed::url)
                    .described("The page where the card is updated (`/account#payment-methods` on the site).")};
        }

        bool operator==(const RenewalFailed&) const = default;
    };
    /// A notice this client does not know yet.
    struct Unknown {
        static constexpr std::string_view kind = "unknown";
        static constexpr std::string_view description = "A notice this client does not know yet.";

        bool operator==(const Unknown&) const = default;
    };

    using Variant = std::variant<CreditsLow, DailyLimitLow, RenewalFailed, Unknown>;
    /// Every reader below reads `Variant` as a tagged record and wraps it.
    using tagged_variant = Variant;
    Variant value = Unknown{};

    static constexpr std::string_view description =
        "A notice of a charge ([`Usage::notice`], [`crate::AskUsage::notice`]): each client words it itself. A mark "
        "is\ncrossed by exactly one charge of a period (charges of an account are settled one at a time), so a "
        "client shows what\nit is given and keeps nothing to show it only once.";

    /// The wire tags, indexed like the alternatives of `Variant`.
    static constexpr std::array<std::string_view, 4> kind_names{CreditsLow::kind, DailyLimitLow::kind,
                                                                RenewalFailed::kind, Unknown::kind};

    /// The wire tag of a notice.
    static constexpr std::string_view kind(const UsageNotice& notice) noexcept {
        return kind_names[notice.value.index()];
    }

    /// A notice: an object tagged by "kind" anywhere among its members, or an
    /// array whose first element is the kind. The other members are buffered
    /// and read by the variant's buffered reader in every form. Not optional:
    /// read `std::optional<UsageNotice>` for a member that may be null.
    static JsonResult<UsageNotice> read_from_value(JsonValue v);
    static JsonResult<UsageNotice> read_from_text(JsonReader& r);
    static JsonResult<UsageNotice> read_from_content(Content c);

    bool operator==(const UsageNotice&) const = default;
};

/// What a query cost, what the credential has left, and which limit (if any)
/// stopped the run. Credits here are amounts, hence doubles.
struct Usage {
    double credits = 0;
    /// Credits left for this channel after the charge; absent for anonymous use.
    std::optional<double> balance{};
    /// Present together with `limit` exactly when a limit stopped the run.
    std::optional<LimitSource> limited_by{};
    std::optional<double> limit{};
    std::optional<UsageNotice> notice{};

    static constexpr std::string_view json_name = "Usage";
    static constexpr std::string_view json_description = "What the query cost.";
    static constexpr auto json_fields() {
        return std::tuple{
            codec::field("credits", &Usage::credits),
            codec::field("balance", &Usage::balance, codec::optional)
                .described("Credits left for this channel after the charge (absent for anonymous use)."),
            codec::field("limited_by", &Usage::limited_by, codec::optional)
                .described("What stopped the run; absent when nothing did."),
            codec::field("limit", &Usage::limit, codec::optional)
                .described("How many credits that limit allowed; absent when nothing stopped the run."),
            codec::field("notice", &Usage::notice, codec::optional)
                .described("Something to tell the person, carried by the one response whose charge crossed its mark; "
                           "absent from every\nother. Only the web's and the CLI's credits (sessions and CLI sign-ins) "
                           "have notices."),
        };
    }

    bool operator==(const Usage&) const = default;
};

}  // namespace tessarin::protocol
