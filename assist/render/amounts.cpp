/*
 * Formats credit amounts, costs, statuses and checks as short text. format_amount makes the bare
 * number and format_credits adds the localised unit; the charge and cost texts build on these, so
 * they round alike. Colour is added only when the caller asks for it.
 */
#include "assist/render/amounts.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "l10n/render.hpp"
#include "term/style.hpp"

namespace tessarin::assist {

std::string format_amount(double amount) {
    if (std::isnan(amount)) return "NaN";
    if (std::isinf(amount)) return amount < 0 ? "-inf" : "inf";
    // A zero is not negative: -0.0 reads as "0". A negative value that rounds
    // to zero keeps its sign.
    if (amount == 0) amount = 0;
    // to_chars rounds the exact binary value, so a tie exists only where the
    // double is exactly halfway (2.25); 0.15 is stored just below and gives 0.1.
    std::array<char, 400> buffer{};
    // The buffer holds the longest result: a double has at most 309 digits before the point, so
    // 312 characters cover sign, digits, point and one decimal.
    const auto written =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), amount, std::chars_format::fixed, 1);
    // One decimal is always written, so stripping zeros stops at the point and keeps those before
    // it: "100.0" becomes "100." and then "100". For -0.04 the text "-0.0" ends as "-0".
    std::string text(buffer.data(), written.ptr);
    while (!text.empty() && text.back() == '0') text.pop_back();
    while (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// Reads the formatted text back to get the rounded value for the count: 1.04 shows as "1" and
// counts as 1. The sign is dropped from the count, so -1 takes the same word form as 1. If the
// text cannot be read in full, the unrounded amount is used.
std::string format_credits(double amount) {
    std::string text = format_amount(amount);
    double shown = amount;
    const char* first = text.data();
    const char* last = first + text.size();
    double parsed = 0;
    const auto read = std::from_chars(first, last, parsed);
    if (read.ec == std::errc{} && read.ptr == last) shown = parsed;
    // The amount as shown decides the word: 0.96 shows as "1" and reads "1 credit".
    return l10n::render(Text::message("output-credits").arg("amount", std::move(text)).arg("count", std::fabs(shown)));
}

std::string format_charged(double amount) {
    return l10n::render(Text::message("output-charged").arg("credits", format_credits(amount)));
}

// A balance of 0 is still shown; only an absent one selects the shorter message.
std::string format_cost(double cost, std::optional<double> balance) {
    if (!balance) return l10n::render(Text::message("output-cost").arg("credits", format_credits(cost)));
    return l10n::render(Text::message("output-cost-balance")
                            .arg("credits", format_credits(cost))
                            .arg("balance", format_amount(*balance)));
}

std::string paint(bool color, std::string_view text) {
    return color ? term::foreground(term::TermColor::Kind::yellow).paint(text) : std::string(text);
}

std::string paint_status(protocol::Status status, bool color) {
    using protocol::Status;
    const std::string_view word = protocol::Enum<Status>::name(status);
    if (!color) return std::string(word);
    using K = term::TermColor::Kind;
    // Red also remains for a value that matches no case, since the switch has no default.
    K colour = K::red;
    switch (status) {
        case Status::solved:
            colour = K::green;
            break;
        case Status::cut:
        case Status::partial:
        case Status::unevaluated:
            colour = K::yellow;
            break;
        case Status::error:
        case Status::unknown:
            colour = K::red;
            break;
    }
    return term::foreground(colour).paint(word);
}

// A kind with an empty name reads "unknown". A point count of 0 still counts as present and uses
// the longer message.
std::string format_check(const protocol::Check& check) {
    std::string text(protocol::Enum<protocol::CheckKind>::name(check.kind));
    if (text.empty()) text = "unknown";
    if (!check.points) return text;
    return l10n::render(Text::message("output-check-points").arg("check", std::move(text)).arg("count", *check.points));
}

}  // namespace tessarin::assist
