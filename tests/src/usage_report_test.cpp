// The rich usage page, read back as plain text line by line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/ui/usage.hpp"
#include "tests/src/usage_rows.hpp"

namespace tessarin::ui::usage {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Joins the runs of each line and drops everything but their text. One string per line keeps the
// positions, so a test can pick the title as element 1.
std::vector<std::string> page_text(const std::vector<TextLine>& lines) {
    std::vector<std::string> out;
    for (const TextLine& line : lines) {
        std::string row;
        for (const TextRun& run : line.runs) row += run.text;
        out.push_back(row);
    }
    return out;
}

using testing_support::usage_row;

// A fixed day, so that windows, labels and "all today" do not depend on when the tests run.
constexpr CivilDate kToday{2026, 12, 15};

// Defaults to 30 days, no account, 80 columns and Unicode glyphs, so a test names only what it
// varies up to its last argument.
std::vector<std::string> page(const std::vector<api::UsageTotal>& totals, std::uint32_t limit = 30, bool months = false,
                              const protocol::Me* me = nullptr, std::uint16_t width = 80, bool unicode = true) {
    return page_text(render_usage_report(UsageReportInput{totals, kToday, me, limit, months}, width, unicode));
}

/// The chart's glyphs: the middle span of the chart row.
std::string chart_of(const std::vector<TextLine>& lines) {
    // The chart row is known by its five runs and a label that starts with Daily or Monthly. A
    // change in how the row is split into runs has to be followed here.
    for (const TextLine& line : lines) {
        if (line.runs.size() == 5 &&
            (line.runs[1].text.starts_with("Daily") || line.runs[1].text.starts_with("Monthly")))
            return line.runs[3].text;
    }
    // No chart row gives an empty string, which counts as 0 columns and so fails the comparisons.
    return "";
}

// Counts characters in UTF-8 by skipping continuation bytes, whose top bits are 10. A block glyph
// takes three bytes and counts once.
std::size_t glyph_count(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

// A column takes the fewest whole days or months that keep the chart within 48 columns. 49 days
// need two per column, giving 25; 400 days need nine, giving 45; 120 months need three, giving 40.
TEST(UsageReport, ChartColumnsGroupTheWindowIntoAtMost48) {
    struct Case {
        std::uint32_t limit;
        bool months;
        std::string first;
        std::string last;
        std::size_t columns;
    };
    // The window includes today: 30 days up to 2026-12-15 start on 2026-11-16. Each row has use on
    // the first and the last date of its window.
    for (const Case& c : std::vector<Case>{{30, false, "2026-11-16", "2026-12-15", 30},
                                           {48, false, "2026-10-29", "2026-12-15", 48},
                                           {49, false, "2026-10-28", "2026-12-15", 25},
                                           {400, false, "2025-11-11", "2026-12-15", 45},
                                           {120, true, "2017-01", "2026-12", 40}}) {
        const std::vector<api::UsageTotal> totals = {usage_row(c.first, 1), usage_row(c.last, 2)};
        const auto lines = render_usage_report(UsageReportInput{totals, kToday, nullptr, c.limit, c.months}, 100, true);
        EXPECT_EQ(glyph_count(chart_of(lines)), c.columns) << c.limit;
        const auto text = page_text(lines);
        // Labels of days leave out the year, so the first five characters are cut: 2026-11-16
        // becomes 11-16. Labels of months stay whole.
        const std::string from = c.months ? c.first : c.first.substr(5);
        const std::string to = c.months ? c.last : c.last.substr(5);
        EXPECT_THAT(text, ::testing::Contains(HasSubstr(from + " "))) << c.limit;
        EXPECT_THAT(text, ::testing::Contains(::testing::EndsWith(" " + to))) << c.limit;
    }
    // 400 days: the last column holds four days, whose credits it sums.
    const std::vector<api::UsageTotal> tail = {usage_row("2025-11-11", 1), usage_row("2026-12-12", 1),
                                               usage_row("2026-12-15", 1)};
    const std::string chart =
        chart_of(render_usage_report(UsageReportInput{tail, kToday, nullptr, 400, false}, 100, true));
    // The last column sums 1 + 1 = 2 and is the highest, so it is full. The first holds 1, half of
    // that, and gets the half block.
    EXPECT_TRUE(chart.ends_with("█")) << chart;
    EXPECT_TRUE(chart.starts_with("▄")) << chart;
}

// Heights are relative to the largest value, here 8: 1 gives the lowest block, 2 the next and 8
// the full one. The window of four days starts on 12-13 less one day, which has no use and gets
// the mark, a blank in ASCII.
TEST(UsageReport, LevelsRiseWithTheValueAndZeroIsTheMark) {
    const std::vector<api::UsageTotal> totals = {usage_row("2026-12-13", 1), usage_row("2026-12-14", 2),
                                                 usage_row("2026-12-15", 8)};
    EXPECT_EQ(chart_of(render_usage_report(UsageReportInput{totals, kToday, nullptr, 4, false}, 80, true)), "·▁▂█");
    EXPECT_EQ(chart_of(render_usage_report(UsageReportInput{totals, kToday, nullptr, 4, false}, 80, false)), " _.#");
}

TEST(UsageReport, WithoutTheAccountThePageEndsWithItsLastRow) {
    const std::vector<api::UsageTotal> totals = {
        usage_row("2026-12-15", 2.5, protocol::Channel::interactive),
        usage_row("2026-12-15", 5, protocol::Channel::interactive, protocol::UsageKind::ask, 7),
        usage_row("2026-12-15", 1, protocol::Channel::unknown, protocol::UsageKind::step_check, 2)};
    // The credits add up to 2.5 + 5 + 1 = 8.5, while "3 queries" is not the sum of all counts,
    // which is 10. The title line ends two columns short of the width: 7 + 43 + 28 = 78.
    EXPECT_THAT(page(totals), ElementsAre("", "  Usage" + std::string(43, ' ') + "last 30 days · dates are UTC", "",
                                          "  Used   8.5 credits · 3 queries · all today"));
    // A single active day other than today is named by its date, and in months by the whole month.
    // Several are counted instead.
    EXPECT_THAT(page({usage_row("2026-12-01", 1)}).back(), HasSubstr("· all on 12-01"));
    EXPECT_THAT(page({usage_row("2026-12-01", 1), usage_row("2026-11-03", 1)}, 12, true),
                ::testing::Contains(HasSubstr("· 2 active months")));
    EXPECT_THAT(page({usage_row("2026-12-01", 1)}, 12, true).back(), HasSubstr("· all in 2026-12"));
    // A row without credits still counts its query but makes no day active, so the line ends
    // there.
    EXPECT_EQ(page({usage_row("2026-12-01", 0)}).back(), "  Used   0 credits · 1 query");
}

// The two texts take 7 and 28 columns and the right margin 2, which leaves 40 - 37 = 3 for the gap
// at width 40 and 2 at width 39. Below that the gap stays at 2 and the line runs past the width.
TEST(UsageReport, TheTitleGapShrinksToTwoSpacesWhenTooNarrow) {
    EXPECT_EQ(page({}, 30, false, nullptr, 20)[1], "  Usage  last 30 days · dates are UTC");
    EXPECT_EQ(page({}, 30, false, nullptr, 39)[1], "  Usage  last 30 days · dates are UTC");
    EXPECT_EQ(page({}, 30, false, nullptr, 40)[1], "  Usage   last 30 days · dates are UTC");
}

TEST(UsageReport, TheAvailableBlockShowsTheShareSourcesRenewalAndPacks) {
    protocol::Me me;
    me.balances.interactive = 99;
    me.balances.api = 40;
    me.balances.subscription = 50;
    me.balances.prepaid = 40;
    me.balances.next_reset = "2027-01-01T00:00:00Z";
    me.balances.packs = {{.amount = 50, .remaining = 40, .expires_at = "2027-06-01T00:00:00Z"}};
    const std::vector<api::UsageTotal> totals = {usage_row("2026-12-14", 1, protocol::Channel::interactive),
                                                 usage_row("2026-12-15", 10, protocol::Channel::api)};
    const auto text = page(totals, 30, false, &me);
    std::string daily_chart;
    // 28 of the 30 days have no use. The last two hold 1 and 10 credits, hence the lowest and the
    // full block.
    for (int i = 0; i < 28; ++i) daily_chart += "·";
    daily_chart += "▁█";
    // Skips the blank, title and blank lines. The share is what was used out of used plus left: 11
    // / (11 + 99) = 10%, which fills 2 of the 20 cells.
    EXPECT_THAT(
        std::vector<std::string>(text.begin() + 3, text.end()),
        ElementsAre("  Used        11 credits · 2 queries · 2 active days", "",
                    "  Daily       11-16 " + daily_chart + " 12-15", "  Channels    interactive 1 · api 10", "",
                    "  Available   99 credits · 40 for API keys", "              ██░░░░░░░░░░░░░░░░░░  10% used",
                    "              plan 50 · prepaid 40 · renews 2027-01-01",
                    "              pack: 40 left until 2027-06-01"));

    // Width 40: the joined line of 40 characters no longer fits in 26.
    const auto narrow = page(totals, 30, false, &me, 40);
    EXPECT_THAT(narrow, ::testing::Contains("              plan 50 · prepaid 40"));
    EXPECT_THAT(narrow, ::testing::Contains("              renews 2027-01-01"));
}

// Any use at all lights one cell: 1 of 100001 credits reads "under 1% used", not 0%. The bar is
// empty only when nothing was used.
TEST(UsageReport, ShareBarEdgesAndPackCounts) {
    protocol::Me me;
    me.balances.interactive = 100000;
    const auto tiny = page({usage_row("2026-12-15", 1)}, 30, false, &me);
    EXPECT_THAT(tiny, ::testing::Contains("              █░░░░░░░░░░░░░░░░░░░  under 1% used"));
    const auto unused = page({usage_row("2026-12-15", 0)}, 30, false, &me);
    EXPECT_THAT(unused, ::testing::Contains("              ░░░░░░░░░░░░░░░░░░░░  0% used"));
    // With nothing used and nothing left there is no total to take a share of, so the bar line is
    // left out. The match is case-sensitive, so the "Used" row does not disturb it.
    me.balances.interactive = 0;
    EXPECT_THAT(page({usage_row("2026-12-15", 0)}, 30, false, &me),
                ::testing::Not(::testing::Contains(HasSubstr("used"))));
    // Near-equal channel balances show no separate amount for keys.
    me.balances.interactive = 10;
    me.balances.api = 10.04;
    EXPECT_THAT(page({}, 30, false, &me), ::testing::Contains("  Available   10 credits"));

    // Up to three packs get a line each. From four on, a single line names the next to expire and
    // the number of packs.
    for (std::size_t count : {3u, 4u}) {
        me.balances.packs.clear();
        for (std::size_t i = 0; i < count; ++i)
            me.balances.packs.push_back(
                {.amount = 10, .remaining = 5.0 + i, .expires_at = "2027-0" + std::to_string(i + 1) + "-01"});
        const auto text = page({}, 30, false, &me);
        std::size_t packs = 0;
        // Counts lines, not words: the summary line holds "pack" twice and still adds one.
        for (const auto& line : text) packs += line.find("pack") != std::string::npos;
        EXPECT_EQ(packs, count == 3 ? 3u : 1u);
        if (count == 4) {
            EXPECT_THAT(text.back(), HasSubstr("next pack: 5 left until 2027-01-01 (4 packs)"));
        }
    }
}

TEST(UsageReport, AsciiGlyphsStandInForTheUnicodeOnes) {
    protocol::Me me;
    me.balances.interactive = 90;
    const auto text = page({usage_row("2026-12-14", 5), usage_row("2026-12-15", 5)}, 3, false, &me, 80, false);
    EXPECT_THAT(text, ::testing::Contains(HasSubstr("10 credits - 2 queries - 2 active days")));
    // 12-13 has no use and its ASCII mark is a blank, so two blanks stand before the equal columns
    // of the other two days.
    EXPECT_THAT(text, ::testing::Contains(HasSubstr("12-13  ## 12-15")));
    EXPECT_THAT(text, ::testing::Contains(HasSubstr("##------------------  10% used")));
}

TEST(UsageReport, TodayInUtcCountsDaysSince1970) {
    EXPECT_EQ(utc_date(0).day, 1u);
    // Five seconds before 1970 would fall in 1969. The expected year is 1970, so a time before the
    // epoch must not give an earlier date.
    const CivilDate before = utc_date(-5);
    EXPECT_EQ(before.year, 1970);
    const CivilDate later = utc_date(1765843200);  // 2025-12-16T00:00:00Z
    EXPECT_EQ(later.year, 2025);
    EXPECT_EQ(later.month, 12u);
    EXPECT_EQ(later.day, 16u);
}

// Dates come from the service as free text and reach the terminal, where control characters could
// change the screen or the reading order. The renewal, the pack and the usage row each carry some.
TEST(UsageReport, DatesFromTheServiceAreCleaned) {
    protocol::Me me;
    me.balances.interactive = 5;
    me.balances.free = 5;
    me.balances.next_reset = "2027\u202E-01-01\x1b[2J";
    me.balances.packs = {{.amount = 1, .remaining = 1, .expires_at = "\x1b]0;x\x07\u2066date"}};
    for (bool months : {false, true}) {
        for (const auto& line : page({usage_row("2026-\x1b[31m\u202E01", 1)}, 12, months, &me)) {
            // Escape, bell, the right-to-left override and the left-to-right isolate. Only these
            // are looked for, so printable remains of a sequence may stay.
            for (const char* bad : {"\x1b", "\x07", "\u202E", "\u2066"})
                EXPECT_THAT(line, ::testing::Not(HasSubstr(bad))) << line;
        }
    }
}

}  // namespace
}  // namespace tessarin::ui::usage
