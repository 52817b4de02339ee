#pragma once
// The compact account summary that `whoami` prints.

#include <string>

#include "protocol/account.hpp"

namespace tessarin::assist {

/// "effort standard, 1 req/s, 2 slots, at most 300 credits a question":
/// requests per second, else per minute over 60 rounded down.
std::string format_limits_line(const protocol::Limits& limits);

/// Email, plan, subscription, balances, reset, what the account and the
/// credential may do, and both channels' limits; one line each, joined with
/// "\n", no final line feed. Texts from the service are made terminal-safe.
std::string render_account_summary(const protocol::Me& me);

}  // namespace tessarin::assist
