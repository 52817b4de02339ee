/*
 * Renders account data as localised text for the terminal. render_account_summary collects
 * messages in a fixed order, leaves out those whose optional data is absent, and renders the list
 * once at the end. Amounts go through the shared amount helpers, and the email and dates go
 * through terminal_safe, because control characters in them could otherwise reach the terminal.
 * Both limit entries use format_limits_line, whose finished text becomes an argument of the outer
 * message.
 */
#include "assist/render/account.hpp"

#include <vector>

#include "assist/render/amounts.hpp"
#include "l10n/render.hpp"
#include "platform/terminal_safe.hpp"
#include "protocol/effort.hpp"
#include "protocol/plan.hpp"
#include "protocol/usage.hpp"

namespace tessarin::assist {

using platform::terminal_safe;

namespace {

// Gives the protocol's own name of an enum value. It is shown as it is and not looked up as a
// message, so it does not change with the language.
template <class E>
std::string_view word(E value) {
    return protocol::Enum<E>::name(value);
}

std::string yes_no(bool flag) {
    return l10n::render(flag ? Text::message("account-summary-yes") : Text::message("account-summary-no"));
}

}  // namespace

// max_credits goes through format_credits, which brings its own unit word; the other values are
// passed without one.
std::string format_limits_line(const protocol::Limits& limits) {
    return l10n::render(Text::message("account-summary-limits")
                            .arg("effort", word(limits.max_effort))
                            .arg("rate", protocol::Limits::per_second(limits))
                            .arg("slots", limits.concurrency)
                            .arg("most", format_credits(limits.max_credits)));
}

// Email, plan, two balance entries and two limit entries are present in every case, so there are
// six entries at least. Subscription, reset, allowed and caller add one each, up to ten.
std::string render_account_summary(const protocol::Me& me) {
    std::vector<Text> lines;
    auto email =
        me.email_verified ? Text::message("account-summary-email-verified") : Text::message("account-summary-email");
    // A missing email shows as "-", whichever of the two messages was chosen.
    lines.push_back(std::move(email).arg("email", me.email ? terminal_safe(*me.email) : std::string("-")));
    lines.push_back(Text::message("account-summary-plan").arg("plan", word(me.plan)));
    if (const auto& sub = me.subscription) {
        auto line = sub->cancel_at_period_end ? Text::message("account-summary-subscription-ends")
                                              : Text::message("account-summary-subscription-renews");
        lines.push_back(std::move(line)
                            .arg("plan", word(sub->plan))
                            .arg("status", word(sub->status))
                            .arg("date", terminal_safe(sub->current_period_end)));
    }
    const protocol::Balances& b = me.balances;
    lines.push_back(Text::message("account-summary-balance")
                        .arg("interactive", format_amount(b.interactive))
                        .arg("api", format_amount(b.api)));
    lines.push_back(Text::message("account-summary-sources")
                        .arg("subscription", format_amount(b.subscription))
                        .arg("free", format_amount(b.free))
                        .arg("prepaid", format_amount(b.prepaid)));
    if (b.next_reset) lines.push_back(Text::message("account-summary-reset").arg("date", terminal_safe(*b.next_reset)));
    if (const auto& a = me.allowed) {
        lines.push_back(Text::message("account-summary-allowed")
                            .arg("ask", yes_no(a->ask))
                            .arg("mcp", yes_no(a->mcp))
                            .arg("cli_queries", yes_no(a->cli_queries))
                            .arg("api_keys", yes_no(a->api_keys)));
    }
    if (const auto& caller = me.caller) {
        auto line = Text::message("account-summary-credential")
                        .arg("surface", word(caller->surface))
                        .arg("effort", word(caller->effort))
                        .arg("most", format_credits(caller->max_credits));
        if (const auto& today = caller->today) {
            // The credential text built so far becomes an argument of a longer message, so it
            // still takes one entry in the list. With a limit, spent is a bare number and the
            // limit carries the credit word; without one, spent carries it. The test is for
            // presence, so a limit of 0 is still shown.
            line = today->limit ? Text::message("account-summary-credential-limit")
                                      .arg("credential", std::move(line))
                                      .arg("spent", format_amount(today->spent))
                                      .arg("limit", format_credits(*today->limit))
                                : Text::message("account-summary-credential-today")
                                      .arg("credential", std::move(line))
                                      .arg("spent", format_credits(today->spent));
        }
        lines.push_back(std::move(line));
    }
    lines.push_back(
        Text::message("account-summary-limits-interactive").arg("limits", format_limits_line(me.limits.interactive)));
    lines.push_back(Text::message("account-summary-limits-api")
                        .arg("limits", format_limits_line(me.limits.api))
                        .arg("tier", me.api_tier));
    return l10n::render(Text::lines(std::move(lines)));
}

}  // namespace tessarin::assist
