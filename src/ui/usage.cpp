#include "src/ui/usage.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <string>

#include <fmt/format.h>

#include "assist/render/amounts.hpp"
#include "assist/text.hpp"
#include "platform/utf8_text.hpp"
#include "protocol/account_codec.hpp"
#include "src/l10n/render.hpp"
#include "src/ui/appearance.hpp"
#include "term/width.hpp"

namespace tessarin::ui::usage {

namespace {

struct Glyphs {
    std::array<std::string_view, 8> levels;
    std::string_view zero;
    std::string_view fill;
    std::string_view empty;
    std::string_view separator;
};

constexpr Glyphs kUnicode{{"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"}, "·", "█", "░", "·"};
constexpr Glyphs kAscii{{"_", ".", "-", "~", "=", "+", "*", "#"}, " ", "#", "-", "-"};

constexpr std::size_t kMaxColumns = 48;
constexpr int kBarCells = 20;

struct Styles {
    TextStyle plain;
    TextStyle bold;
    TextStyle muted;
    TextStyle accent;
};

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

struct Row {
    bool blank = false;
    std::string label;
    std::vector<TextRun> spans;
};

std::string text(const Text& message) { return render_text_to_string(message); }

/// The bytes [from, to) when both ends start characters (or `to` is the end), else the whole text.
std::string cut(std::string_view key, std::size_t from, std::size_t to) {
    if (key.size() < to) return std::string(key);
    if (!platform::is_char_boundary(key, from) || !platform::is_char_boundary(key, to)) return std::string(key);
    return std::string(key.substr(from, to - from));
}

/// A month key: the first 7 bytes of a longer date when byte 7 starts a character.
std::string month_key(std::string_view date) {
    if (date.size() > 7 && platform::is_char_boundary(date, 7)) return std::string(date.substr(0, 7));
    return std::string(date);
}

std::string short_label(std::string_view label, bool months) { return months ? month_key(label) : cut(label, 5, 10); }

std::string date_part(std::string_view time) { return cut(time, 0, 10); }

std::vector<std::string> window_labels(const CivilDate& today, std::uint32_t count, bool months) {
    using namespace std::chrono;
    const std::uint32_t n = std::max<std::uint32_t>(count, 1);
    std::vector<std::string> labels;
    labels.reserve(n);
    if (months) {
        const std::int64_t last = today.year * 12 + static_cast<std::int64_t>(today.month) - 1;
        for (std::int64_t i = static_cast<std::int64_t>(n) - 1; i >= 0; --i) {
            const std::int64_t m = last - i;
            const std::int64_t y = m >= 0 ? m / 12 : -((-m + 11) / 12);
            labels.push_back(fmt::format("{:04}-{:02}", y, m - y * 12 + 1));
        }
        return labels;
    }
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
    const std::size_t group = (labels.size() + kMaxColumns - 1) / kMaxColumns;
    std::vector<double> columns;
    for (std::size_t start = 0; start < labels.size(); start += group) {
        double value = 0;
        for (std::size_t i = start; i < std::min(labels.size(), start + group); ++i) {
            if (auto found = credits.find(labels[i]); found != credits.end()) value += found->second;
        }
        columns.push_back(value);
    }
    const double max = std::max(0.0, *std::max_element(columns.begin(), columns.end()));
    std::string out;
    for (const double value : columns) {
        if (value <= 0 || max == 0) {
            out += glyphs.zero;
            continue;
        }
        const auto level = std::clamp(static_cast<int>(std::ceil(value / max * 8)), 1, 8);
        out += glyphs.levels[static_cast<std::size_t>(level - 1)];
    }
    return out;
}

}  // namespace

CivilDate utc_date(std::int64_t unix_seconds) {
    using namespace std::chrono;
    const std::int64_t whole_days = unix_seconds < 0 ? 0 : unix_seconds / 86400;
    const year_month_day d{sys_days{days{whole_days}}};
    return {static_cast<int>(d.year()), static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day())};
}

std::vector<TextLine> render_usage_report(const UsageReportInput& input, std::uint16_t width, bool unicode) {
    const Glyphs& glyphs = unicode ? kUnicode : kAscii;
    const Styles style = styles_of(appearance::appearance());
    const std::string separator = fmt::format(" {} ", glyphs.separator);

    // Step 1: the totals by date, and the sums.
    std::map<std::string, double, std::less<>> credits;
    std::uint64_t queries = 0;
    double interactive = 0;
    double api = 0;
    for (const api::UsageTotal& row : input.totals) {
        credits[input.months ? month_key(row.date) : row.date] += row.credits;
        if (row.kind != protocol::UsageKind::ask) queries += row.count;
        if (row.channel == protocol::Channel::interactive) interactive += row.credits;
        if (row.channel == protocol::Channel::api) api += row.credits;
    }
    double used = 0;
    std::vector<std::string> active;
    for (const auto& [key, amount] : credits) {
        used += amount;
        if (amount > 0) active.push_back(key);
    }
    const std::vector<std::string> labels = window_labels(input.today, input.limit, input.months);

    // Step 4: the header.
    std::vector<TextLine> lines;
    lines.emplace_back();
    {
        const std::string title = text(Text::message("account-rich-usage"));
        const std::string window =
            text(input.months ? Text::message("account-rich-window-months").arg("count", input.limit)
                              : Text::message("account-rich-window-days").arg("count", input.limit));
        const std::string subtitle =
            window + " " + std::string(glyphs.separator) + " " + text(Text::message("account-usage-utc"));
        const std::int64_t room = std::max<std::int64_t>(0, static_cast<std::int64_t>(width) - 2);
        const std::int64_t pad =
            room - static_cast<std::int64_t>(2 + term::display_width(title) + term::display_width(subtitle));
        const std::size_t gap = pad < 3 ? 2 : static_cast<std::size_t>(pad);
        TextLine line;
        line.runs = {
            {"  ", style.plain}, {title, style.bold}, {std::string(gap, ' '), style.plain}, {subtitle, style.muted}};
        lines.push_back(std::move(line));
    }
    lines.emplace_back();

    // Step 5: the rows.
    std::vector<Row> rows;
    {
        Row used_row{false, text(Text::message("account-rich-used")), {}};
        used_row.spans = {{assist::format_credits(used), style.bold},
                          {separator, style.muted},
                          {text(Text::message("account-rich-queries-count").arg("count", queries)), style.muted}};
        if (!active.empty()) {
            std::string activity;
            if (active.size() > 1) {
                activity = text(input.months ? Text::message("account-rich-active-months").arg("count", active.size())
                                             : Text::message("account-rich-active-days").arg("count", active.size()));
            } else if (input.months) {
                activity = text(Text::message("account-rich-all-in").arg("date", assist::terminal_safe(active[0])));
            } else if (active[0] == labels.back()) {
                activity = text(Text::message("account-rich-today-only"));
            } else {
                activity = text(
                    Text::message("account-rich-all-on").arg("date", assist::terminal_safe(cut(active[0], 5, 10))));
            }
            used_row.spans.push_back({separator, style.muted});
            used_row.spans.push_back({std::move(activity), style.muted});
        }
        rows.push_back(std::move(used_row));
    }
    rows.push_back(Row{true, {}, {}});
    if (active.size() > 1) {
        Row chart_row{false,
                      text(input.months ? Text::message("account-rich-monthly") : Text::message("account-rich-daily")),
                      {}};
        chart_row.spans = {{short_label(labels.front(), input.months) + " ", style.muted},
                           {chart(labels, credits, glyphs), style.accent},
                           {" " + short_label(labels.back(), input.months), style.muted}};
        rows.push_back(std::move(chart_row));
    }
    if (interactive > 0 && api > 0) {
        Row channels{false, text(Text::message("account-rich-channels")), {}};
        channels.spans = {{text(Text::message("account-rich-interactive")) + " ", style.muted},
                          {assist::format_amount(interactive), style.plain},
                          {separator, style.muted},
                          {text(Text::message("account-rich-api")) + " ", style.muted},
                          {assist::format_amount(api), style.plain}};
        rows.push_back(std::move(channels));
    }
    if (input.me != nullptr) {
        const protocol::Balances& b = input.me->balances;
        const auto continuation = [&rows, &style](std::string line) {
            rows.push_back(Row{false, {}, {{std::move(line), style.muted}}});
        };
        if (!rows.back().blank) rows.push_back(Row{true, {}, {}});
        Row available{false,
                      text(Text::message("account-rich-available")),
                      {{assist::format_credits(b.interactive), style.bold}}};
        if (b.api > 0.05 && std::abs(b.api - b.interactive) > 0.05) {
            available.spans.push_back({separator, style.muted});
            available.spans.push_back(
                {text(Text::message("account-rich-for-keys").arg("amount", assist::format_amount(b.api))),
                 style.muted});
        }
        rows.push_back(std::move(available));
        const double whole = std::max(b.interactive, b.api) + used;
        if (whole > 0) {
            const double share = std::clamp(used / whole, 0.0, 1.0);
            const int filled =
                used <= 0 ? 0 : std::clamp(static_cast<int>(std::round(kBarCells * share)), 1, kBarCells);
            std::string bar;
            std::string rest;
            for (int i = 0; i < filled; ++i) bar += glyphs.fill;
            for (int i = filled; i < kBarCells; ++i) rest += glyphs.empty;
            const auto percent = static_cast<std::int64_t>(std::round(100 * share));
            const std::string share_text = used > 0 && percent == 0
                                               ? text(Text::message("account-rich-share-little"))
                                               : text(Text::message("account-rich-share").arg("percent", percent));
            rows.push_back(
                Row{false, {}, {{bar, style.accent}, {rest, style.muted}, {"  " + share_text, style.muted}}});
        }
        std::vector<std::string> sources;
        if (b.subscription > 0)
            sources.push_back(
                text(Text::message("account-rich-source-plan").arg("amount", assist::format_amount(b.subscription))));
        if (b.free > 0)
            sources.push_back(
                text(Text::message("account-rich-source-free").arg("amount", assist::format_amount(b.free))));
        if (b.prepaid > 0)
            sources.push_back(
                text(Text::message("account-rich-source-prepaid").arg("amount", assist::format_amount(b.prepaid))));
        std::string joined;
        for (const std::string& source : sources) joined += (joined.empty() ? "" : separator) + source;
        std::optional<std::string> renewal;
        if (b.next_reset)
            renewal =
                text(Text::message("account-rich-resets").arg("date", assist::terminal_safe(date_part(*b.next_reset))));
        if (!joined.empty() && renewal) {
            const std::string both = joined + separator + *renewal;
            const std::size_t most = width > 14 ? width - 14u : 0u;
            if (platform::count_chars(both) <= most) {
                continuation(both);
            } else {
                continuation(joined);
                continuation(*renewal);
            }
        } else if (!joined.empty()) {
            continuation(joined);
        } else if (renewal) {
            continuation(*renewal);
        }
        const auto pack_date = [](const protocol::PrepaidPack& pack) {
            return assist::terminal_safe(date_part(pack.expires_at));
        };
        if (b.packs.size() <= 3) {
            for (const protocol::PrepaidPack& pack : b.packs)
                continuation(text(Text::message("account-rich-pack")
                                      .arg("left", assist::format_amount(pack.remaining))
                                      .arg("date", pack_date(pack))));
        } else {
            continuation(text(Text::message("account-rich-pack-next")
                                  .arg("left", assist::format_amount(b.packs[0].remaining))
                                  .arg("date", pack_date(b.packs[0]))
                                  .arg("count", b.packs.size())));
        }
    }

    // Step 6: the layout.
    while (!rows.empty() && rows.back().blank) rows.pop_back();
    std::size_t label_width = 0;
    for (const Row& row : rows)
        if (!row.blank) label_width = std::max(label_width, platform::count_chars(row.label));
    for (Row& row : rows) {
        TextLine line;
        if (!row.blank) {
            std::string label = row.label;
            label.append(label_width - platform::count_chars(row.label) + 3, ' ');
            line.runs.push_back({"  ", style.plain});
            line.runs.push_back({std::move(label), style.muted});
            for (TextRun& span : row.spans) line.runs.push_back(std::move(span));
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace tessarin::ui::usage
