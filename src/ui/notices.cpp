/*
 * Turns usage notices, ask phases and ages into localized words. For a notice,
 * `show_usage_notices` decides whether anything is due, `usage_notice_text` picks the wording by
 * the notice's alternative, and the result goes to stderr. The secret travels along as a view, so
 * its owner must keep it alive until the call returns. The functions keep no state of their own;
 * colours come from the settings or the current appearance.
 */
#include "src/ui/notices.hpp"

#include <variant>

#include "assist/render/amounts.hpp"
#include "platform/secret_mask.hpp"
#include "platform/terminal_safe.hpp"
#include "platform/utf8_text.hpp"
#include "l10n/render.hpp"
#include "src/ui/appearance.hpp"
#include "src/ui/canvas.hpp"
#include "src/base/output.hpp"
#include "term/style.hpp"

namespace tessarin::ui {
namespace {

// The day of a timestamp: its first ten bytes when they end on a character.
std::string day_of(std::string stamp) {
    // A stamp of 20 bytes is cut to 10; one of 10 or fewer is returned as it is, and so is one
    // whose tenth byte falls inside a multi-byte character.
    if (stamp.size() > 10 && platform::is_char_boundary(stamp, 10)) stamp.resize(10);
    return stamp;
}

// The visitor for a notice's alternatives. `std::visit` needs a matching overload for each of
// them, so a new alternative does not compile until it is handled here.
struct NoticeWords {
    std::string_view secret;

    // A text of the notice as it may be shown: the credential masked, then
    // cleaned (the other way round a key split by an escape sequence is missed).
    std::string safe(std::string_view text) const {
        return platform::terminal_safe(platform::mask_secret(text, secret));
    }

    std::optional<std::string> operator()(const protocol::UsageNotice::CreditsLow& n) const {
        // The stamp is masked whole and cut to its day afterwards; cutting first could leave a
        // piece of the secret that the mask no longer matches.
        return render_text_to_string(Text::message("output-notice-credits-low")
                                         .arg("percent", n.below_percent)
                                         .arg("left", assist::format_amount(n.left))
                                         .arg("date", day_of(safe(n.resets_at))));
    }
    std::optional<std::string> operator()(const protocol::UsageNotice::DailyLimitLow& n) const {
        return render_text_to_string(Text::message("output-notice-daily-limit-low")
                                         .arg("percent", n.below_percent)
                                         .arg("left", assist::format_credits(n.left)));
    }
    std::optional<std::string> operator()(const protocol::UsageNotice::RenewalFailed& n) const {
        return render_text_to_string(Text::message("output-notice-renewal-failed").arg("url", safe(n.url)));
    }
    std::optional<std::string> operator()(const protocol::UsageNotice::Unknown&) const { return std::nullopt; }
};

}  // namespace

std::optional<std::string> usage_notice_text(const protocol::UsageNotice& notice, std::string_view secret) {
    return std::visit(NoticeWords{secret}, notice.value);
}

void show_usage_notices(const Settings& settings, const std::optional<protocol::UsageNotice>& notice,
                        std::string_view secret) {
    if (settings.style.json || !notice) return;
    auto text = usage_notice_text(*notice, secret);
    if (!text) return;
    // Dimming comes after the text is complete, because cleaning it later would also act on the
    // escape sequences that `paint` adds.
    if (settings.style.color_stderr) *text = term::TextStyle{}.adding(term::Modifier::dim).paint(*text);
    if (!settings.global.quiet) print_err_line(*text);
}

TextLine ask_progress_word(protocol::AskPhase phase) {
    using protocol::AskPhase;
    const Text words = phase == AskPhase::solving   ? Text::message("output-ask-solving")
                       : phase == AskPhase::writing ? Text::message("output-ask-writing")
                                                    : Text::message("output-ask-reading");
    // The muted look of a label: the palette's colour, else dim.
    const TextStyle style = canvas::label_style(appearance::appearance());
    TextLine line;
    line.runs.push_back(TextRun{render_text_to_string(words), style});
    return line;
}

std::string ago_text(std::uint64_t seconds) {
    // The divisions drop the remainder: 59 seconds is still now, 60 is 1 minute, 3599 is 59
    // minutes, 86399 is 23 hours and 172799 is 1 day.
    constexpr std::uint64_t minute = 60, hour = 3600, day = 86400;
    if (seconds < minute) return render_text_to_string(Text::message("tui-ago-now"));
    if (seconds < hour) return render_text_to_string(Text::message("tui-ago-minutes").arg("count", seconds / minute));
    if (seconds < day) return render_text_to_string(Text::message("tui-ago-hours").arg("count", seconds / hour));
    return render_text_to_string(Text::message("tui-ago-days").arg("count", seconds / day));
}

}  // namespace tessarin::ui
