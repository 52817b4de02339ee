#pragma once
// The account pages: `whoami` and `usage`, and the lines they are made of.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "protocol/account.hpp"
#include "protocol/text_utils.hpp"
#include "src/api/endpoints.hpp"
#include "src/base/error.hpp"
#include "src/cli/args.hpp"

namespace tessarin {
struct Settings;
}

namespace tessarin::commands::account {

/// The sums of one date of the usage totals.
struct UsageDayTotals {
    std::uint64_t queries = 0;
    double interactive = 0;
    double api = 0;
    double total = 0;
};

/// `whoami`: the account summary, the credential in force and what it may
/// do, and the prepaid packs; with JSON output the answer as received.
asio::awaitable<std::expected<void, CliError>> whoami(const Settings& settings);

/// `usage`: the window checked before anything is sent, then the totals as
/// aligned lines, or with JSON output as received.
asio::awaitable<std::expected<void, CliError>> usage(const cli::UsageArgs& args, const Settings& settings);

/// One row of the usage table: the label and the four figures.
protocol::UsageRow render_usage_totals(std::string label, const UsageDayTotals& totals);

/// One line per date in byte order of the date text and a closing line of
/// all, in columns two spaces apart; asks are left out of the query counts.
/// No final line feed.
std::string render_usage_lines(const std::vector<api::UsageTotal>& rows, bool months);

/// What the credential may do now, and what it has spent today when known.
std::vector<std::string> render_caller_lines(const protocol::CallerLimits& caller);

}  // namespace tessarin::commands::account
