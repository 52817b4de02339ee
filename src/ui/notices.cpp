#include "src/ui/notices.hpp"

#include <variant>

#include "assist/render/amounts.hpp"
#include "assist/text.hpp"
#include "src/l10n/render.hpp"
#include "src/ui/output.hpp"

namespace tessarin::ui {
namespace {

// The day of a timestamp: its first ten bytes when they end on a character.
std::string day_of(std::string stamp) {
    if (stamp.size() > 10 && (static_cast<unsigned char>(stamp[10]) & 0xC0) != 0x80) stamp.resize(10);
    return stamp;
}

struct NoticeWords {
    std::optional<std::string> operator()(const protocol::UsageNotice::CreditsLow& n) const {
        return render_text_to_string(Text::message("output-notice-credits-low")
                                         .arg("percent", n.below_percent)
                                         .arg("left", assist::format_amount(n.left))
                                         .arg("date", day_of(assist::terminal_safe(n.resets_at))));
    }
    std::optional<std::string> operator()(const protocol::UsageNotice::DailyLimitLow& n) const {
        return render_text_to_string(Text::message("output-notice-daily-limit-low")
                                         .arg("percent", n.below_percent)
                                         .arg("left", assist::format_credits(n.left)));
    }
    std::optional<std::string> operator()(const protocol::UsageNotice::RenewalFailed& n) const {
        return render_text_to_string(
            Text::message("output-notice-renewal-failed").arg("url", assist::terminal_safe(n.url)));
    }
    std::optional<std::string> operator()(const protocol::UsageNotice::Unknown&) const { return std::nullopt; }
};

}  // namespace

std::optional<std::string> usage_notice_text(const protocol::UsageNotice& notice) {
    return std::visit(NoticeWords{}, notice.value);
}

void show_usage_notices(const Settings& settings, const std::optional<protocol::UsageNotice>& notice) {
    if (settings.style.json || !notice) return;
    auto text = usage_notice_text(*notice);
    if (!text) return;
    if (settings.style.color_stderr) *text = "\x1b[2m" + *text + "\x1b[0m";
    if (!settings.style.quiet) print_err_line(*text);
}

}  // namespace tessarin::ui
