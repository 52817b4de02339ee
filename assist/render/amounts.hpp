#pragma once

// Credit amounts, costs, status words and check kinds as short texts. Every
// place that shows credits goes through these, so an amount reads the same on
// every page.

#include <optional>
#include <string>
#include <string_view>

#include "protocol/check.hpp"
#include "protocol/response.hpp"

namespace tessarin::assist {

/// An amount with at most one decimal: rounded to one decimal (a value that
/// lies exactly halfway goes to the even digit), then trailing zeros and a
/// trailing point dropped: 2.25 gives "2.2", 100 gives "100", -0.04 gives "-0".
std::string format_amount(double amount);

/// The amount and " credit" when it reads back as exactly 1 or -1, else " credits".
std::string format_credits(double amount);

/// "(charged 3 credits)".
std::string format_charged(double amount);

/// "cost: 3 credits", with " (balance 120)" when the balance is known.
std::string format_cost(double cost, std::optional<double> balance);

/// The text in yellow when `color` is on, else unchanged.
std::string paint(bool color, std::string_view text);

/// The status word, green for solved, yellow for cut, partial and unevaluated,
/// red for error and unknown, when `color` is on.
std::string paint_status(protocol::Status status, bool color);

/// The kind's wire name, with "(12 points)" when the check sampled points.
std::string format_check(const protocol::Check& check);

}  // namespace tessarin::assist
