/*
 * Fetches the account record or the usage totals and prints them as a page. Both commands open a
 * client, await one answer and pass an error straight up; with JSON output they print the answer
 * as received and stop there. Otherwise whoami appends its lines to a rendered summary, while
 * usage draws a report for rich pages or sums the rows into an aligned table.
 */
#include "src/commands/account.hpp"

#include <map>

#include "assist/render/account.hpp"
#include "assist/render/amounts.hpp"
#include "platform/terminal_safe.hpp"
#include "platform/utf8_text.hpp"
#include "protocol/account_codec.hpp"
#include "protocol/effort.hpp"
#include "protocol/usage.hpp"
#include "src/api/base_url.hpp"
#include "src/auth/credential.hpp"
#include "src/base/error_output.hpp"
#include "src/base/output.hpp"
#include "src/auth/client.hpp"
#include "l10n/render.hpp"
#include "src/session/settings.hpp"
#include "src/ui/appearance.hpp"
#include "src/ui/canvas.hpp"
#include "src/ui/print_lines.hpp"
#include "src/ui/usage.hpp"

namespace tessarin::commands::account {

namespace {

// The default and the largest window, in days and in months; usage picks one pair by args.months.
constexpr std::uint32_t kDefaultDays = 30;
constexpr std::uint32_t kMaxDays = 400;
constexpr std::uint32_t kDefaultMonths = 12;
constexpr std::uint32_t kMaxMonths = 120;

Text source_word(api::CredentialSource source) {
    switch (source) {
        case api::CredentialSource::env:
            return Text::message("account-from-env");
        case api::CredentialSource::keychain:
            return Text::message("account-from-keychain");
        case api::CredentialSource::file:
            return Text::message("account-from-file");
    }
    // Reached only by a value that no case names; it is worded like the environment.
    return Text::message("account-from-env");
}

// The API key test comes first, so the "no queries" wording is for other credentials only, and
// only when the record says so: without an allowed block the credential counts as a plain sign-in.
// The source is nested as an argument of the kind, and the kind as an argument of the line.
std::string credential_line(const auth::Credential& credential, const protocol::Me& me) {
    const Text from = source_word(credential.source);
    Text kind = Text::message("account-credential-signin");
    if (api::is_api_key(credential.token.view()))
        kind = Text::message("account-credential-key");
    else if (me.allowed && !me.allowed->cli_queries)
        kind = Text::message("account-credential-no-queries");
    return render_text_to_string(
        Text::message("account-credential").arg("credential", std::move(kind).arg("from", from)));
}

std::expected<void, CliError> print_page(const Settings& settings, std::string_view text) {
    return ui::print_lines(text, settings.style.color_stdout, settings.style.pages == Presentation::rich);
}

}  // namespace

asio::awaitable<std::expected<void, CliError>> whoami(const Settings& settings) {
    auto client = auth::api_client(settings);
    if (!client) co_return std::unexpected(std::move(client.error()));
    auto me = co_await api::me(*client);
    if (!me) co_return std::unexpected(std::move(me.error()));
    // JSON output leaves before the base URL and the credential are looked up below, so a failure
    // there cannot hold the answer back.
    if (settings.style.json) co_return print_json(settings.style.stdout_terminal, me->json);

    // The caller's facts are told below in the command's own lines, with the
    // credential in force: the summary leaves them out rather than say them twice.
    protocol::Me summary = me->record;
    summary.caller.reset();
    std::string text = assist::render_account_summary(summary);
    auto base = api::base_url(settings);
    if (!base) co_return std::unexpected(std::move(base.error()));
    auto credential = auth::credential(*base);
    if (!credential) co_return std::unexpected(std::move(credential.error()));
    // A failed lookup has ended the command above; a lookup that found no credential only leaves
    // this line out.
    if (*credential) text += "\n" + credential_line(**credential, me->record);
    if (me->record.caller) {
        for (const std::string& line : render_caller_lines(*me->record.caller)) text += "\n" + line;
    }
    // Every added line brings its line feed in front, so the text ends without one whichever parts
    // are present.
    for (const protocol::PrepaidPack& pack : me->record.balances.packs) {
        text += "\n" + render_text_to_string(Text::message("account-pack")
                                                 .arg("left", assist::format_amount(pack.remaining))
                                                 .arg("amount", assist::format_amount(pack.amount))
                                                 .arg("ends", platform::terminal_safe(pack.expires_at)));
    }
    co_return print_page(settings, text);
}

asio::awaitable<std::expected<void, CliError>> usage(const cli::UsageArgs& args, const Settings& settings) {
    const std::uint32_t max = args.months ? kMaxMonths : kMaxDays;
    const std::uint32_t count = args.limit.value_or(args.months ? kDefaultMonths : kDefaultDays);
    // The limit depends on the unit: 121 is refused for months (at most 120) but passes for days
    // (at most 400). Zero is refused for both. This stands before the client is opened, so a bad
    // window costs no request.
    if (count < 1 || count > max)
        co_return std::unexpected(
            CliError::usage((args.months ? Text::message("errors-usage-months") : Text::message("errors-usage-days"))
                                .arg("value", count)
                                .arg("max", max)));
    auto client = auth::api_client(settings);
    if (!client) co_return std::unexpected(std::move(client.error()));
    const auto period = args.months ? protocol::UsagePeriod::month : protocol::UsagePeriod::day;
    auto totals = co_await api::usage(*client, period, count);
    if (!totals) co_return std::unexpected(std::move(totals.error()));
    if (settings.style.json) co_return print_json(settings.style.stdout_terminal, totals->json);
    if (totals->record.empty()) {
        // An empty answer is a success: standard output stays empty, and the remark goes to the
        // error stream unless quiet is set.
        if (!settings.global.quiet)
            print_err_line(render_text_to_string(
                (args.months ? Text::message("account-no-usage-months") : Text::message("account-no-usage-days"))
                    .arg("count", count)));
        co_return std::expected<void, CliError>{};
    }
    if (settings.style.pages == Presentation::rich) {
        // The page is drawn without the account when it cannot be had.
        std::optional<protocol::Me> me;
        // Either step may fail without ending the command, as the totals are already in hand; me
        // then stays empty.
        if (auto second = auth::api_client(settings)) {
            if (auto account = co_await api::me(*second)) me = std::move(account->record);
        }
        // The input keeps a pointer to the record inside me, so me is declared outside the lookup
        // above and must live until the report is rendered.
        const ui::usage::UsageReportInput input{totals->record,
                                                ui::usage::utc_date(api::ApiClient::system_unix_seconds()),
                                                me ? &*me : nullptr, count, args.months};
        const auto options = ui::appearance::answer_width(settings.style.escapes);
        const auto lines = ui::usage::render_usage_report(input, options.width, ui::appearance::appearance().unicode);
        co_return print_line(ui::canvas::print_canvas(lines, options));
    }
    // Sent to the error stream, so that standard output carries the table alone.
    if (!settings.global.quiet) print_err_line(render_text_to_string(Text::message("account-usage-utc")));
    co_return print_page(settings, render_usage_lines(totals->record, args.months));
}

// The order of the cells matters: render_usage_lines pads the first four and appends the fifth,
// the total, without padding.
protocol::UsageRow render_usage_totals(std::string label, const UsageDayTotals& totals) {
    return {
        std::move(label),
        render_text_to_string(Text::message("account-usage-queries").arg("count", totals.queries)),
        render_text_to_string(
            Text::message("account-usage-interactive").arg("credits", assist::format_credits(totals.interactive))),
        render_text_to_string(Text::message("account-usage-api").arg("credits", assist::format_credits(totals.api))),
        render_text_to_string(
            Text::message("account-usage-total").arg("credits", assist::format_credits(totals.total))),
    };
}

std::string render_usage_lines(const std::vector<api::UsageTotal>& rows, bool months) {
    // The map merges rows of the same date and sorts them, so the rows may arrive in any order.
    std::map<std::string, UsageDayTotals, std::less<>> by_date;
    UsageDayTotals all;
    for (const api::UsageTotal& row : rows) {
        UsageDayTotals& day = by_date[row.date];
        // An ask adds no queries, but its credits still count below. An ask row with count 4 and 2
        // credits plus another row with count 3 and 1 credit on the same date give 3 queries and 3
        // credits in total.
        if (row.kind != protocol::UsageKind::ask) {
            day.queries += row.count;
            all.queries += row.count;
        }
        // Each row goes into its date and into the closing sums in one pass. A row of some other
        // channel would raise only the total, so the total is summed by itself and not derived
        // from the two channels.
        for (UsageDayTotals* sums : {&day, &all}) {
            if (row.channel == protocol::Channel::interactive) sums->interactive += row.credits;
            if (row.channel == protocol::Channel::api) sums->api += row.credits;
            sums->total += row.credits;
        }
    }
    std::vector<protocol::UsageRow> table;
    for (const auto& [date, totals] : by_date) {
        // A month is written YYYY-MM: a longer key is cut there when that is a character boundary.
        const bool cut = months && date.size() > 7 && platform::is_char_boundary(date, 7);
        // Only the label is cut; the sums stay keyed by the whole date text.
        table.push_back(render_usage_totals(platform::terminal_safe(cut ? date.substr(0, 7) : date), totals));
    }
    // Added before the widths are measured, so the closing line is aligned with the rest, and
    // after the loop, so it comes last whatever its label.
    table.push_back(render_usage_totals(render_text_to_string(Text::message("account-usage-all")), all));
    std::array<std::size_t, 4> widths{};
    for (std::size_t column = 0; column < widths.size(); ++column)
        widths[column] = protocol::usage_table_column_width(table, column).value_or(0);
    std::string out;
    for (const protocol::UsageRow& row : table) {
        // A line feed goes before each row but the first, which leaves none at the end.
        if (!out.empty()) out += '\n';
        for (std::size_t column = 0; column < widths.size(); ++column) {
            out += row[column];
            // Pads to the column width plus two: a cell of 7 characters in a column of 10 gets 5
            // spaces. The subtraction is unsigned, so a width must never be less than the
            // character count of a cell in its column.
            out.append(widths[column] - platform::count_chars(row[column]) + 2, ' ');
        }
        out += row[4];
    }
    return out;
}

}  // namespace tessarin::commands::account
