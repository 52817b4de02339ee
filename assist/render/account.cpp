#include "assist/render/account.hpp"

#include <fmt/format.h>

#include "assist/render/amounts.hpp"
#include "platform/terminal_safe.hpp"
#include "protocol/effort.hpp"
#include "protocol/plan.hpp"
#include "protocol/usage.hpp"

namespace tessarin::assist {

using platform::terminal_safe;

namespace {

template <class E>
std::string_view word(E value) {
    return protocol::Enum<E>::name(value);
}

std::string_view yes_no(bool flag) { return flag ? "yes" : "no"; }

}  // namespace

std::string format_limits_line(const protocol::Limits& limits) {
    return fmt::format("effort {}, {} req/s, {} slots, at most {} a question", word(limits.max_effort),
                       protocol::Limits::per_second(limits), limits.concurrency, format_credits(limits.max_credits));
}

std::string render_account_summary(const protocol::Me& me) {
    std::string out = fmt::format("email: {} ({})", me.email ? terminal_safe(*me.email) : std::string("-"),
                                  me.email_verified ? "verified" : "not verified");
    out += fmt::format("\nplan: {}", word(me.plan));
    if (const auto& sub = me.subscription) {
        out += fmt::format("\nsubscription: {} ({}, {} {})", word(sub->plan), word(sub->status),
                           sub->cancel_at_period_end ? "ends" : "renews", terminal_safe(sub->current_period_end));
    }
    const protocol::Balances& b = me.balances;
    out += fmt::format("\nbalance: interactive {}, api {}", format_amount(b.interactive), format_amount(b.api));
    out += fmt::format("\nsources: subscription {}, free {}, prepaid {}", format_amount(b.subscription),
                       format_amount(b.free), format_amount(b.prepaid));
    if (b.next_reset) out += "\nreset: " + terminal_safe(*b.next_reset);
    if (const auto& a = me.allowed) {
        out += fmt::format("\nallowed: ask {}, mcp {}, cli queries {}, api keys {}", yes_no(a->ask), yes_no(a->mcp),
                           yes_no(a->cli_queries), yes_no(a->api_keys));
    }
    if (const auto& caller = me.caller) {
        out += fmt::format("\ncredential: {}, effort {}, at most {} a question", word(caller->surface),
                           word(caller->effort), format_credits(caller->max_credits));
        if (const auto& today = caller->today) {
            if (today->limit)
                out += fmt::format(", {} of {} today", format_amount(today->spent), format_credits(*today->limit));
            else
                out += fmt::format(", {} today", format_credits(today->spent));
        }
    }
    out += "\nlimits interactive: " + format_limits_line(me.limits.interactive);
    out += fmt::format("\nlimits api: {} (tier {})", format_limits_line(me.limits.api), me.api_tier);
    return out;
}

}  // namespace tessarin::assist
