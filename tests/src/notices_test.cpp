// The usage notice after an answer: its words, and when and how it is shown;
// the progress line of an ask and the age of a saved answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

#include "l10n/render.hpp"
#include "src/ui/appearance.hpp"
#include "src/ui/notices.hpp"
#include "src/base/output.hpp"
#include "tests/src/stream_capture.hpp"

namespace tessarin::ui {
namespace {

using protocol::UsageNotice;

// The expected text comes from the same message catalogue, so these tests pin the message id and
// its arguments rather than the English wording.
std::string credits_low_text(double percent, std::string_view left, std::string_view date) {
    return render_text_to_string(
        Text::message("output-notice-credits-low").arg("percent", percent).arg("left", left).arg("date", date));
}

// Percent and allowance are fixed here. The expected text takes the percent, the amount left and
// the day, so the allowance of 300 must not show up in it.
UsageNotice credits_low(double left, std::string resets_at) {
    return UsageNotice{UsageNotice::CreditsLow{
        .below_percent = 10, .left = left, .allowance = 300, .resets_at = std::move(resets_at)}};
}

TEST(UsageNoticeText, CreditsLowShowsTheAmountAndTheDay) {
    struct Case {
        double left;
        std::string resets_at;
        std::string_view shown_left;
        std::string_view date;
    };
    // The day is the first ten bytes of the stamp: `2026-05-01T00:00:00Z` gives `2026-05-01`, and
    // the shorter `soon` stays as it is. Controls go before the cut, which the last case shows:
    // without its two control bytes the stamp begins `]0;x2026-05`, and ten bytes of that are
    // `]0;x2026-0`. That literal is in two parts because the hex escape would otherwise take the
    // digits after it.
    for (const Case& c : std::vector<Case>{
             {12.50, "2026-05-01T00:00:00Z", "12.5", "2026-05-01"},
             {30, "2026-05-01", "30", "2026-05-01"},
             {30, "soon", "30", "soon"},
             // The eleventh byte continues a character: the stamp stays whole.
             {30, "2026-05-0\xC3\xA9", "30", "2026-05-0\xC3\xA9"},
             // Controls from the service never reach the terminal.
             {30, "2026-05-01\x1b[2J", "30", "2026-05-01"},
             {30,
              "\x1b]0;x\x07"
              "2026-05-01T00:00:00Z",
              "30", "]0;x2026-0"},
         }) {
        EXPECT_EQ(usage_notice_text(credits_low(c.left, c.resets_at)), credits_low_text(10, c.shown_left, c.date))
            << c.resets_at;
    }
}

// An amount of 1 must read `1 credit`, in the singular. The limit of 50 and the reset text have no
// place in the expected message.
TEST(UsageNoticeText, DailyLimitRenewalAndUnknownKinds) {
    UsageNotice daily{UsageNotice::DailyLimitLow{.below_percent = 10, .left = 1, .limit = 50, .resets_at = "x"}};
    EXPECT_EQ(usage_notice_text(daily),
              render_text_to_string(
                  Text::message("output-notice-daily-limit-low").arg("percent", 10).arg("left", "1 credit")));

    // The escape byte and the two direction controls are dropped, while the printable rest of the
    // sequence, `[31m`, stays as harmless text inside the address.
    UsageNotice renewal{UsageNotice::RenewalFailed{.url = "https://pay.example/\x1b[31mfix\u202e\u2066now"}};
    EXPECT_EQ(usage_notice_text(renewal),
              render_text_to_string(
                  Text::message("output-notice-renewal-failed").arg("url", "https://pay.example/[31mfixnow")));

    // A kind this client does not know has no words, which is told apart from an empty text by
    // `nullopt`.
    EXPECT_EQ(usage_notice_text(UsageNotice{UsageNotice::Unknown{}}), std::nullopt);
}

TEST(UsageNoticeText, TheRequestsTokenIsMaskedInTheServicesTexts) {
    const std::string key = "tsk_live_0123456789abcdefghijklmnopqrstuv";
    // The escape byte splits the token, so the raw text does not contain it in one piece. Once
    // controls are dropped the halves join into the whole key, so masking has to work on the
    // cleaned text. The first eight characters, `tsk_live`, stay and an ellipsis stands for the
    // rest.
    UsageNotice renewal{UsageNotice::RenewalFailed{.url = "https://pay.example/?k=tsk_live_01\x1b"
                                                          "23456789abcdefghijklmnopqrstuv"}};
    EXPECT_EQ(usage_notice_text(renewal, key),
              render_text_to_string(
                  Text::message("output-notice-renewal-failed").arg("url", "https://pay.example/?k=tsk_live\u2026")));
    UsageNotice low{UsageNotice::CreditsLow{.below_percent = 10, .left = 4.5, .allowance = 300, .resets_at = key}};
    // `key.substr(8, 8)` is `_0123456`, the part right after the eight characters that masking may
    // leave visible.
    EXPECT_EQ(usage_notice_text(low, key)->find(key.substr(8, 8)), std::string::npos);
}

TEST(ShowUsageNotices, FaintOnAColourStderrAndNothingForJsonQuietOrNoNotice) {
    const auto notice = credits_low(12.5, "2026-05-01T00:00:00Z");
    const std::string text = credits_low_text(10, "12.5", "2026-05-01");
    struct Case {
        bool json;
        bool quiet;
        bool colour;
        bool has_notice;
        std::string expected;
    };
    // Colour wraps the words in faint and reset, with the line feed after the reset. JSON output
    // and quiet each silence a notice that is present, and the last row has nothing to show even
    // with colour on.
    for (const Case& c : std::vector<Case>{
             {false, false, false, true, text + "\n"},
             {false, false, true, true, "\x1b[2m" + text + "\x1b[0m\n"},
             {true, false, true, true, ""},
             {false, true, false, true, ""},
             {false, false, true, false, ""},
         }) {
        Settings settings;
        settings.style.json = c.json;
        settings.global.quiet = c.quiet;
        settings.style.color_stderr = c.colour;
        // The capture has to begin before the call, since it collects what is written to the
        // descriptor from then on.
        testing_support::StreamCapture capture(STDERR_FILENO);
        show_usage_notices(settings, c.has_notice ? std::optional(notice) : std::nullopt);
        EXPECT_EQ(capture.take(), c.expected) << c.json << c.quiet << c.colour << c.has_notice;
    }

    // Here a notice is present but has no text. Nothing at all may be written, not even an empty
    // line.
    Settings settings;
    testing_support::StreamCapture capture(STDERR_FILENO);
    show_usage_notices(settings, UsageNotice{UsageNotice::Unknown{}});
    EXPECT_EQ(capture.take(), "");
}

TEST(AskProgressWord, EveryPhaseGivesOneMutedRun) {
    using protocol::AskPhase;
    // The appearance is shared by the whole process, so it is kept here and put back at the end.
    // The checks between are EXPECTs, which do not return early and skip that.
    const appearance::Appearance before = appearance::appearance();
    appearance::Appearance palette = before;
    palette.color_mode = appearance::ColorMode::palette;
    // An unusual colour makes it plain that the run takes its colour from the muted role of the
    // palette in force.
    palette.palette.colors[static_cast<std::size_t>(appearance::Role::muted)] =
        TermColor{.kind = TermColor::Kind::rgb, .r = 1, .g = 2, .b = 3};
    appearance::Appearance ansi = before;
    ansi.color_mode = appearance::ColorMode::ansi;
    appearance::Appearance none = before;
    none.color_mode = appearance::ColorMode::none;

    struct Case {
        AskPhase phase;
        std::string words;
    };
    // A phase this client does not know falls back to the words for reading.
    for (const Case& c : std::vector<Case>{{AskPhase::reading, "reading the problem…"},
                                           {AskPhase::solving, "asking the engine…"},
                                           {AskPhase::writing, "writing the answer…"},
                                           {AskPhase::unknown, "reading the problem…"}}) {
        const std::string& words = c.words;
        // One run, the line itself without style or alignment.
        const auto line_of = [&](const TextStyle& style) {
            TextLine line;
            line.runs.push_back(TextRun{words, style});
            return line;
        };
        // The look must be in place before the call, because `ask_progress_word` is given the
        // phase alone and takes the style from the shared appearance.
        appearance::replace(palette);
        EXPECT_EQ(ask_progress_word(c.phase), line_of(TextStyle{}.with_fg(palette.palette[appearance::Role::muted])))
            << words;
        // Without a palette colour the run is dimmed instead, and this holds even when colour is
        // off.
        for (const auto& look : {ansi, none}) {
            appearance::replace(look);
            EXPECT_EQ(ask_progress_word(c.phase), line_of(TextStyle{}.adding(Modifier::dim)))
                << words << static_cast<int>(look.color_mode);
        }
    }
    appearance::replace(before);
}

TEST(AgoText, WholeUnitsOfTheAgeWithTheCataloguesPlurals) {
    struct Case {
        std::uint64_t seconds;
        std::string expected;
    };
    // Ages are rounded down to the largest whole unit, and the cases sit on both sides of each
    // change. So 3599 / 60 gives 59 minutes, 86399 / 3600 gives 23 hours, and 2 * 86400 - 1 is
    // still one day, which reads `yesterday`.
    for (const Case& c : std::vector<Case>{
             {0, "just now"},
             {59, "just now"},
             {60, "a minute ago"},
             {3599, "59 minutes ago"},
             {3600, "an hour ago"},
             {86399, "23 hours ago"},
             {86400, "yesterday"},
             {2 * 86400, "2 days ago"},
             {2 * 86400 - 1, "yesterday"},
         }) {
        EXPECT_EQ(ago_text(c.seconds), c.expected) << c.seconds;
    }
}

}  // namespace
}  // namespace tessarin::ui
