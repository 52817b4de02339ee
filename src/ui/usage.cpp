/*
 * Turns usage totals and, when given, an account's balances into the styled lines of a report. The
 * totals are summed once by date or month; those sums then feed the text rows, the column chart
 * and the share bar, so the figures agree. Rows are collected with their labels apart and become
 * lines only at the end, when the widest label is known. Dates from the service pass through
 * terminal_safe before they are shown. Two further functions give the UTC date and the caller's
 * limits as plain text lines.
 */
#include "src/ui/usage.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "assist/render/amounts.hpp"
#include "platform/terminal_safe.hpp"
#include "platform/utf8_text.hpp"
#include "protocol/account_codec.hpp"
#include "l10n/render.hpp"
#include "src/ui/appearance.hpp"
#include "term/width.hpp"

namespace tessarin::ui::usage {

namespace {

// Each glyph is a string_view, not a char, because the Unicode ones take several UTF-8 bytes. The
// levels run from lowest to highest, and chart picks one by index.
struct Glyphs {
    std::array<std::string_view, 8> levels;
    std::string_view zero;
    std::string_view fill;
    std::string_view empty;
    std::string_view separator;
};

constexpr Glyphs kUnicode{{"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"}, "·", "█", "░", "·"};
constexpr Glyphs kAscii{{"_", ".", "-", "~", "=", "+", "*", "#"}, " ", "#", "-", "-"};

// The most columns a chart may have; a longer window puts several dates into one column.
constexpr std::size_t kMaxColumns = 48;
constexpr int kBarCells = 20;

struct Styles {
    TextStyle plain;
    TextStyle bold;
    TextStyle muted;
    TextStyle accent;
};

// Only the palette mode takes colours from the look. The ansi mode dims muted text and names
// yellow for the accent; with no colour the accent is bold, so it still stands out from the dimmed
// text.
Styles styles_of(const appearance::Appearance& look) {
    Styles s;
    s.bold.add = Modifier::bold;
    switch (look.color_mode) {
        case appearance::ColorMode::palette:
            s.muted.fg = look.palette[appearance::Role::muted];
            s.accent.fg = look.palette[appearance::Role::accent];
            break;
        case appearance::ColorMode::ansi:
            s.muted.add = Modifier::dim;
            s.accent.fg = TermColor::named(TermColor::Kind::yellow);
            break;
        case appearance::ColorMode::none:
            s.muted.add = Modifier::dim;
            s.accent.add = Modifier::bold;
            break;
    }
    return s;
}

// A row with an empty label continues the one above it: its spans still start in the common
// column. A blank row gives an empty line, and its other fields are not read.
struct Row {
    bool blank = false;
    std::string label;
    std::vector<TextRun> spans;
};

std::string text(const Text& message) { return render_text_to_string(message); }

/// The bytes [from, to) when both ends start characters (or `to` is the end), else the whole text.
std::string cut(std::string_view key, std::size_t from, std::size_t to) {
    // The length is checked first, so a text that ends before `to`, such as an empty one, comes
    // back unchanged rather than cut short.
    if (key.size() < to) return std::string(key);
    if (!platform::is_char_boundary(key, from) || !platform::is_char_boundary(key, to)) return std::string(key);
    return std::string(key.substr(from, to - from));
}

/// A month key: the first 7 bytes of a longer date when byte 7 starts a character.
std::string month_key(std::string_view date) {
    if (date.size() > 7 && platform::is_char_boundary(date, 7)) return std::string(date.substr(0, 7));
    return std::string(date);
}

// For days 2025-02-14 becomes 02-14, bytes 5 to 10; for months the year stays, as in 2025-02.
std::string short_label(std::string_view label, bool months) { return months ? month_key(label) : cut(label, 5, 10); }

std::string date_part(std::string_view time) { return cut(time, 0, 10); }

// Gives the labels oldest first, ending with the current day or month. Their form, YYYY-MM-DD or
// YYYY-MM, must match the keys of the credit sums, since chart looks them up there. A count of 0
// is raised to 1, so the list is never empty; chart and activity_text rely on that.
std::vector<std::string> window_labels(const CivilDate& today, std::uint32_t count, bool months) {
    using namespace std::chrono;
    const std::uint32_t n = std::max<std::uint32_t>(count, 1);
    std::vector<std::string> labels;
    labels.reserve(n);
    if (months) {
        // Months are counted from year 0 so that going back is plain subtraction. For February
        // 2025 and three labels, last is 24301; two less is 24299, which gives year 2024 and month
        // 24299 - 24288 + 1 = 12, thus 2024-12, followed by 2025-01 and 2025-02.
        const std::int64_t last = today.year * 12 + static_cast<std::int64_t>(today.month) - 1;
        for (std::int64_t i = static_cast<std::int64_t>(n) - 1; i >= 0; --i) {
            const std::int64_t m = last - i;
            // Integer division rounds toward zero, so a negative count needs its own rounding
            // down: -1 must give year -1 and month 12, not year 0 and month 0.
            const std::int64_t y = m >= 0 ? m / 12 : -((-m + 11) / 12);
            labels.push_back(fmt::format("{:04}-{:02}", y, m - y * 12 + 1));
        }
        return labels;
    }
    // Subtracting from a count of days, not from the day of the month, carries over month ends,
    // year ends and leap days.
    const sys_days end{year_month_day{year{static_cast<int>(today.year)}, month{today.month}, day{today.day}}};
    for (std::int64_t i = static_cast<std::int64_t>(n) - 1; i >= 0; --i) {
        const year_month_day d{end - days{i}};
        labels.push_back(fmt::format("{:04}-{:02}-{:02}", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                                     static_cast<unsigned>(d.day())));
    }
    return labels;
}

std::string chart(const std::vector<std::string>& labels, const std::map<std::string, double, std::less<>>& credits,
                  const Glyphs& glyphs) {
    // Rounded up so that the chart stays within 48 columns: 30 labels give groups of 1, 49 give
    // groups of 2 and thus 25 columns, 90 give 45. The last group may hold fewer dates.
    const std::size_t group = (labels.size() + kMaxColumns - 1) / kMaxColumns;
    std::vector<double> columns;
    for (std::size_t start = 0; start < labels.size(); start += group) {
        double value = 0;
        for (std::size_t i = start; i < std::min(labels.size(), start + group); ++i) {
            if (auto found = credits.find(labels[i]); found != credits.end()) value += found->second;
        }
        columns.push_back(value);
    }
    // Needs at least one column, since the result of max_element is dereferenced.
    const double max = std::max(0.0, *std::max_element(columns.begin(), columns.end()));
    std::string out;
    for (const double value : columns) {
        if (value <= 0 || max == 0) {
            out += glyphs.zero;
            continue;
        }
        // Heights are relative to the largest column and rounded up, so a small amount still
        // shows. With a maximum of 10, a value of 1 gives 0.8 and so level 1, 5 gives level 4, and
        // 10 gives level 8.
        const auto level = std::clamp(static_cast<int>(std::ceil(value / max * 8)), 1, 8);
        out += glyphs.levels[static_cast<std::size_t>(level - 1)];
    }
    return out;
}

}  // namespace

CivilDate utc_date(std::int64_t unix_seconds) {
    using namespace std::chrono;
    // Only whole days count: 86399 seconds is still 1970-01-01, and 86400 is 1970-01-02.
    const std::int64_t whole_days = unix_seconds < 0 ? 0 : unix_seconds / 86400;
    const year_month_day d{sys_days{days{whole_days}}};
    return {static_cast<int>(d.year()), static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day())};
}

namespace {

/// What the report is drawn with: the width, the glyphs and styles, the separator between spans.
struct Look {
    std::uint16_t width;
    // Refers to one of the two glyph constants, which outlive the report.
    const Glyphs& glyphs;
    Styles style;
    std::string separator;
};

/// The totals by date (or month) and the sums the rows show.
struct Sums {
    std::map<std::string, double, std::less<>> credits;
    std::uint64_t queries = 0;
    double interactive = 0;
    double api = 0;
    double used = 0;
    std::vector<std::string> active;  // the dates with credits used, in order
};

// Rows with the same date, or the same month when months are shown, add up under one key. Rows of
// kind ask count toward the credits but not toward the queries.
Sums sum_usage(const UsageReportInput& input) {
    Sums sums;
    for (const api::UsageTotal& row : input.totals) {
        sums.credits[input.months ? month_key(row.date) : row.date] += row.credits;
        if (row.kind != protocol::UsageKind::ask) sums.queries += row.count;
        if (row.channel == protocol::Channel::interactive) sums.interactive += row.credits;
        if (row.channel == protocol::Channel::api) sums.api += row.credits;
    }
    // The map iterates in key order, which for year-first labels is date order, so active needs no
    // sorting. A date whose credits come to zero or less is left out of it.
    for (const auto& [key, amount] : sums.credits) {
        sums.used += amount;
        if (amount > 0) sums.active.push_back(key);
    }
    return sums;
}

/// The title on the left, the window and the time zone on the right.
TextLine header_line(const UsageReportInput& input, const Look& look) {
    const std::string title = text(Text::message("account-rich-usage"));
    const std::string window = text(input.months ? Text::message("account-rich-window-months").arg("count", input.limit)
                                                 : Text::message("account-rich-window-days").arg("count", input.limit));
    const std::string subtitle =
        window + " " + std::string(look.glyphs.separator) + " " + text(Text::message("account-usage-utc"));
    // Signed arithmetic keeps a narrow width from wrapping round. The room leaves two columns free
    // at the right edge: at width 80, a title of 5 and a subtitle of 20 columns give a pad of 78 -
    // 27 = 51. When fewer than 3 are left, a gap of 2 keeps the texts apart, and the line may run
    // past the width.
    const std::int64_t room = std::max<std::int64_t>(0, static_cast<std::int64_t>(look.width) - 2);
    const std::int64_t pad =
        room - static_cast<std::int64_t>(2 + term::display_width(title) + term::display_width(subtitle));
    const std::size_t gap = pad < 3 ? 2 : static_cast<std::size_t>(pad);
    TextLine line;
    line.runs = {{"  ", look.style.plain},
                 {title, look.style.bold},
                 {std::string(gap, ' '), look.style.plain},
                 {subtitle, look.style.muted}};
    return line;
}

/// On how many days (months) credits went, or the one date they all went on.
std::string activity_text(const UsageReportInput& input, const Sums& sums, const std::vector<std::string>& labels) {
    // active must not be empty, as its first entry is read below; usage_rows checks that before
    // the call. The last label is today, so comparing with it tells whether all the credits went
    // today.
    const std::vector<std::string>& active = sums.active;
    if (active.size() > 1) {
        return text(input.months ? Text::message("account-rich-active-months").arg("count", active.size())
                                 : Text::message("account-rich-active-days").arg("count", active.size()));
    }
    if (input.months) return text(Text::message("account-rich-all-in").arg("date", platform::terminal_safe(active[0])));
    if (active[0] == labels.back()) return text(Text::message("account-rich-today-only"));
    return text(Text::message("account-rich-all-on").arg("date", platform::terminal_safe(cut(active[0], 5, 10))));
}

/// The rows of the window: what was used, the chart, the split between channels.
std::vector<Row> usage_rows(const UsageReportInput& input, const Sums& sums, const Look& look) {
    const Styles& style = look.style;
    const std::vector<std::string> labels = window_labels(input.today, input.limit, input.months);
    std::vector<Row> rows;
    Row used_row{false, text(Text::message("account-rich-used")), {}};
    used_row.spans = {{assist::format_credits(sums.used), style.bold},
                      {look.separator, style.muted},
                      {text(Text::message("account-rich-queries-count").arg("count", sums.queries)), style.muted}};
    if (!sums.active.empty()) {
        used_row.spans.push_back({look.separator, style.muted});
        used_row.spans.push_back({activity_text(input, sums, labels), style.muted});
    }
    rows.push_back(std::move(used_row));
    // When neither a chart nor a channel row follows, this blank row is the last one:
    // add_balance_rows then takes it as its own gap, and lay_out_rows drops it if nothing comes
    // after.
    rows.push_back(Row{true, {}, {}});
    // With a single active date the chart would show one filled column, and the activity text
    // already says when that was.
    if (sums.active.size() > 1) {
        Row chart_row{false,
                      text(input.months ? Text::message("account-rich-monthly") : Text::message("account-rich-daily")),
                      {}};
        chart_row.spans = {{short_label(labels.front(), input.months) + " ", style.muted},
                           {chart(labels, sums.credits, look.glyphs), style.accent},
                           {" " + short_label(labels.back(), input.months), style.muted}};
        rows.push_back(std::move(chart_row));
    }
    // Without credits on both sides there is no split to show.
    if (sums.interactive > 0 && sums.api > 0) {
        Row channels{false, text(Text::message("account-rich-channels")), {}};
        channels.spans = {{text(Text::message("account-rich-interactive")) + " ", style.muted},
                          {assist::format_amount(sums.interactive), style.plain},
                          {look.separator, style.muted},
                          {text(Text::message("account-rich-api")) + " ", style.muted},
                          {assist::format_amount(sums.api), style.plain}};
        rows.push_back(std::move(channels));
    }
    return rows;
}

/// The bar of the share of all credits that the window used, with its percentage.
std::optional<Row> share_row(const protocol::Balances& b, double used, const Look& look) {
    // The whole is what is left plus what was used, taking the larger of the two balances, not
    // their sum. With 90 left and 30 used the share is 0.25: 5 of 20 cells and 25 percent. A whole
    // of zero gives no row, which also avoids dividing by it.
    const double whole = std::max(b.interactive, b.api) + used;
    if (whole <= 0) return std::nullopt;
    const double share = std::clamp(used / whole, 0.0, 1.0);
    // Use above zero fills at least one cell. For 1 credit of 1000 both the cells and the
    // percentage round to 0, so one cell is drawn and the text for a small share replaces the
    // number.
    const int filled = used <= 0 ? 0 : std::clamp(static_cast<int>(std::round(kBarCells * share)), 1, kBarCells);
    std::string bar;
    std::string rest;
    for (int i = 0; i < filled; ++i) bar += look.glyphs.fill;
    for (int i = filled; i < kBarCells; ++i) rest += look.glyphs.empty;
    const auto percent = static_cast<std::int64_t>(std::round(100 * share));
    const std::string share_text = used > 0 && percent == 0
                                       ? text(Text::message("account-rich-share-little"))
                                       : text(Text::message("account-rich-share").arg("percent", percent));
    return Row{false, {}, {{bar, look.style.accent}, {rest, look.style.muted}, {"  " + share_text, look.style.muted}}};
}

/// Where the credits come from and when they renew: one line when both fit, else two.
std::vector<std::string> source_lines(const protocol::Balances& b, const Look& look) {
    std::vector<std::string> sources;
    if (b.subscription > 0)
        sources.push_back(
            text(Text::message("account-rich-source-plan").arg("amount", assist::format_amount(b.subscription))));
    if (b.free > 0)
        sources.push_back(text(Text::message("account-rich-source-free").arg("amount", assist::format_amount(b.free))));
    if (b.prepaid > 0)
        sources.push_back(
            text(Text::message("account-rich-source-prepaid").arg("amount", assist::format_amount(b.prepaid))));
    std::string joined;
    for (const std::string& source : sources) joined += (joined.empty() ? "" : look.separator) + source;
    std::optional<std::string> renewal;
    if (b.next_reset)
        renewal =
            text(Text::message("account-rich-resets").arg("date", platform::terminal_safe(date_part(*b.next_reset))));
    if (!joined.empty() && renewal) {
        std::string both = joined + look.separator + *renewal;
        // The test keeps the unsigned subtraction from wrapping at narrow widths: 80 columns allow
        // 66 characters, while 14 or fewer allow none and put the sources and the renewal on
        // separate lines.
        const std::size_t most = look.width > 14 ? look.width - 14u : 0u;
        if (platform::count_chars(both) <= most) return {std::move(both)};
        return {std::move(joined), std::move(*renewal)};
    }
    if (!joined.empty()) return {std::move(joined)};
    if (renewal) return {std::move(*renewal)};
    return {};
}

/// The prepaid packs: each of a few, else the next to expire and how many there are.
std::vector<std::string> pack_lines(const protocol::Balances& b) {
    const auto pack_date = [](const protocol::PrepaidPack& pack) {
        return platform::terminal_safe(date_part(pack.expires_at));
    };
    std::vector<std::string> lines;
    // No packs give no lines. With more than three, the first pack stands for the next to expire;
    // nothing here sorts them, so this rests on the order in which they arrive. The count includes
    // that first pack.
    if (b.packs.size() <= 3) {
        for (const protocol::PrepaidPack& pack : b.packs)
            lines.push_back(text(Text::message("account-rich-pack")
                                     .arg("left", assist::format_amount(pack.remaining))
                                     .arg("date", pack_date(pack))));
    } else {
        lines.push_back(text(Text::message("account-rich-pack-next")
                                 .arg("left", assist::format_amount(b.packs[0].remaining))
                                 .arg("date", pack_date(b.packs[0]))
                                 .arg("count", b.packs.size())));
    }
    return lines;
}

/// The account's balances after the window's rows: what is available, the share used, the sources.
void add_balance_rows(std::vector<Row>& rows, const protocol::Balances& b, double used, const Look& look) {
    // Reads the last row, so rows must not be empty; usage_rows gives at least two. The test
    // avoids two empty lines in succession.
    if (!rows.back().blank) rows.push_back(Row{true, {}, {}});
    Row available{false,
                  text(Text::message("account-rich-available")),
                  {{assist::format_credits(b.interactive), look.style.bold}}};
    // The second balance is named only when it tells something new: 12.03 beside 12.00 counts as
    // equal, and 0.04 is too little to mention.
    if (b.api > 0.05 && std::abs(b.api - b.interactive) > 0.05) {
        available.spans.push_back({look.separator, look.style.muted});
        available.spans.push_back(
            {text(Text::message("account-rich-for-keys").arg("amount", assist::format_amount(b.api))),
             look.style.muted});
    }
    rows.push_back(std::move(available));
    if (auto share = share_row(b, used, look)) rows.push_back(std::move(*share));
    std::vector<std::string> continuations = source_lines(b, look);
    std::ranges::move(pack_lines(b), std::back_inserter(continuations));
    // The empty label lines these texts up under the available amount.
    for (std::string& line : continuations) rows.push_back(Row{false, {}, {{std::move(line), look.style.muted}}});
}

/// The rows as lines, their labels padded to one column; trailing blank rows dropped.
void lay_out_rows(std::vector<TextLine>& lines, std::vector<Row> rows, const Styles& style) {
    while (!rows.empty() && rows.back().blank) rows.pop_back();
    std::size_t label_width = 0;
    for (const Row& row : rows)
        if (!row.blank) label_width = std::max(label_width, platform::count_chars(row.label));
    for (Row& row : rows) {
        TextLine line;
        if (!row.blank) {
            std::string label = row.label;
            // Padded to the widest label plus 3, so the spans of all rows start in one column:
            // with a widest label of 9 characters, one of 4 gets 8 spaces and an empty one gets
            // 12. label_width covers each row that reaches this step, so the subtraction cannot go
            // below zero.
            label.append(label_width - platform::count_chars(row.label) + 3, ' ');
            line.runs.push_back({"  ", style.plain});
            line.runs.push_back({std::move(label), style.muted});
            for (TextRun& span : row.spans) line.runs.push_back(std::move(span));
        }
        lines.push_back(std::move(line));
    }
}

}  // namespace

// The header goes in directly between two empty lines and takes no part in the label alignment.
// The used figure of the first row is also the one given to the balance rows, so the share bar
// agrees with it. Without an account the page ends after the window's rows.
std::vector<TextLine> render_usage_report(const UsageReportInput& input, std::uint16_t width, bool unicode) {
    const Glyphs& glyphs = unicode ? kUnicode : kAscii;
    const Look look{width, glyphs, styles_of(appearance::appearance()), fmt::format(" {} ", glyphs.separator)};
    const Sums sums = sum_usage(input);
    std::vector<TextLine> lines;
    lines.emplace_back();
    lines.push_back(header_line(input, look));
    lines.emplace_back();
    std::vector<Row> rows = usage_rows(input, sums, look);
    if (input.me != nullptr) add_balance_rows(rows, input.me->balances, sums.used, look);
    lay_out_rows(lines, std::move(rows), look.style);
    return lines;
}

// Gives one line on the caller's limits and a second only when there is a record for today. With a
// limit for the day that second line tells the amount spent and the limit, without one just the
// amount.
std::vector<std::string> render_caller_lines(const protocol::CallerLimits& caller) {
    std::vector<std::string> lines;
    lines.push_back(
        render_text_to_string(Text::message("account-caller")
                                  .arg("surface", std::string(protocol::Enum<protocol::Surface>::name(caller.surface)))
                                  .arg("effort", std::string(protocol::Enum<protocol::Effort>::name(caller.effort)))
                                  .arg("most", assist::format_credits(caller.max_credits))));
    if (const auto& today = caller.today) {
        const std::string spent = today->limit
                                      ? render_text_to_string(Text::message("account-key-spent-of")
                                                                  .arg("spent", assist::format_amount(today->spent))
                                                                  .arg("limit", assist::format_credits(*today->limit)))
                                      : assist::format_credits(today->spent);
        lines.push_back(render_text_to_string(Text::message("account-caller-today").arg("spent", spent)));
    }
    return lines;
}

}  // namespace tessarin::ui::usage
