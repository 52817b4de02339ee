// The pages over the body: the text pages and the wipe confirmation over the
// page it came from.
#include "src/tui/pages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "l10n/render.hpp"
#include "src/tui/app.hpp"
#include "src/tui/frame.hpp"
#include "tests/tui/process_look.hpp"
#include "term/width.hpp"

namespace tessarin::tui {
namespace {

using term::Modifier;
using term::Rect;
namespace look_ns = ui::appearance;

// Draws through draw_frame, so the tests see the page, the dialog and the click regions together
// as one screen. The buffer outlives the call, which lets a test check the style of single cells
// as well as the text.
class WorkbenchPages : public tui_testing::ProcessLook {
protected:
    // One whole frame of the workbench.
    std::vector<std::string> frame(std::uint16_t width, std::uint16_t height) {
        buffer_ = term::Buffer(Rect(0, 0, width, height));
        term::Frame f{buffer_, std::nullopt};
        draw_frame(f, app_, 0, look_);
        return buffer_.rows();
    }
    // Where the dialog was registered.
    std::optional<Rect> dialog() const {
        // Finds the dialog by its popup region, so its place is taken from what was registered for
        // clicks and not from the drawn border.
        for (const auto& r : app_.click_regions)
            if (r.target == ClickTarget{click::Area{click::Area::Kind::popup}}) return r.area;
        return std::nullopt;
    }
    // Targets are compared whole, values included: the yes and the no button are counted apart.
    std::size_t count(const ClickTarget& target) const {
        return static_cast<std::size_t>(std::count_if(app_.click_regions.begin(), app_.click_regions.end(),
                                                      [&](const ClickRegion& r) { return r.target == target; }));
    }

    App app_{};
    term::Buffer buffer_{};
};

// Looks at one row at a time, so text wrapped over two rows is not found. Callers pass a short
// prefix where that can happen.
bool pages_has(const std::vector<std::string>& rows, std::string_view text) {
    return std::any_of(rows.begin(), rows.end(),
                       [&](const std::string& r) { return r.find(text) != std::string::npos; });
}

TEST_F(WorkbenchPages, UsagePageBeforeAndAfterTheTask) {
    app_.pages.overlay = Overlay::Usage;
    auto rows = frame(80, 24);
    EXPECT_TRUE(pages_has(rows, render_message_id("tui-title-usage")));
    EXPECT_TRUE(pages_has(rows, render_message_id("tui-title-working")));
    // Filling in the lines by hand plays the part of the finished task. A failure message is shown
    // like other lines, and the working title must give way to it.
    app_.pages.usage_lines = {term::TextLine{{{"could not reach the service", {}}}, {}, {}}};
    rows = frame(80, 24);
    EXPECT_FALSE(pages_has(rows, render_message_id("tui-title-working")));
    EXPECT_TRUE(pages_has(rows, "could not reach the service"));
}

TEST_F(WorkbenchPages, HelpPageScrollsWithTheAnswerOffset) {
    app_.pages.overlay = Overlay::Help;
    auto rows = frame(80, 12);
    // The maximum is read after drawing because it depends on how much of the text fits; 12 rows
    // are too few for the help. The page shares its offset with the answer, so setting
    // answer.scroll moves it.
    EXPECT_GT(app_.answer.scroll_max, 0);
    const std::string first = render_message_id("tui-help").substr(0, 12);
    EXPECT_TRUE(pages_has(rows, first));
    app_.answer.scroll = app_.answer.scroll_max;
    rows = frame(80, 12);
    EXPECT_FALSE(pages_has(rows, first));
}

TEST_F(WorkbenchPages, DialogSizeAndPlace) {
    struct Case {
        std::uint16_t width, height;
        look_ns::BorderStyle borders;
        Rect expected;
    };
    // The dialog is 58 columns wide and centred: (80 - 58) / 2 gives x = 11 and (24 - 8) / 2 gives
    // y = 8. At 40 columns it shrinks to 36, leaving 2 on each side. Without borders there is no
    // bottom line, so it is 7 rows high, and (10 - 7) / 2 rounds down to y = 1.
    for (const Case& c : std::vector<Case>{
             {80, 24, look_ns::BorderStyle::rounded, Rect(11, 8, 58, 8)},
             {40, 24, look_ns::BorderStyle::rounded, Rect(2, 8, 36, 8)},
             {80, 10, look_ns::BorderStyle::rounded, Rect(11, 1, 58, 8)},
             {80, 10, look_ns::BorderStyle::none, Rect(11, 1, 58, 7)},
         }) {
        look_.settings.borders = c.borders;
        app_ = App{};
        app_.pages.overlay = Overlay::WipeAnswers;
        const auto rows = frame(c.width, c.height);
        // Fatal, because the next line reads the optional.
        ASSERT_TRUE(dialog().has_value());
        EXPECT_EQ(*dialog(), c.expected) << c.width << "x" << c.height;
        const std::string top = rows[c.expected.y];
        if (c.borders == look_ns::BorderStyle::none) {
            EXPECT_TRUE(top.find("\u2500") != std::string::npos) << top;  // only the top line, plain
            EXPECT_EQ(rows[c.expected.y + 1].find("\u2502"), std::string::npos);
        } else {
            EXPECT_NE(top.find("\u256D"), std::string::npos) << top;
            // bottom() is one past the last row, hence the subtraction to reach the lower corner.
            EXPECT_NE(rows[c.expected.bottom() - 1].find("\u2570"), std::string::npos);
        }
        EXPECT_NE(top.find(" " + render_message_id("tui-wipe-answers-title") + " "), std::string::npos) << top;
    }
}

TEST_F(WorkbenchPages, ButtonsAreCentredAndTakeClicks) {
    app_.pages.overlay = Overlay::WipeHistory;
    // One stored entry makes the count in the question 1, which selects the singular text checked
    // below.
    app_.list.entries.push_back(
        HistoryEntry::stored(Record{1, "x", protocol::Status::solved, "", std::nullopt, false}, {}));
    const auto rows = frame(80, 24);
    const Rect d = *dialog();
    const std::string yes = " " + render_message_id("tui-wipe-yes") + " ";
    const std::string no = " " + render_message_id("tui-wipe-no") + " ";
    // The buttons stand on the second row from the bottom, just above the border.
    const std::string buttons = rows[d.bottom() - 2];
    EXPECT_NE(buttons.find(yes + "  " + no), std::string::npos) << buttons;
    // The singular text for one query.
    const std::string one = render_text_to_string(Text::message("tui-wipe-history").arg("count", 1.0));
    EXPECT_TRUE(pages_has(rows, one.substr(0, 12))) << one;
    EXPECT_NE(one, render_text_to_string(Text::message("tui-wipe-history").arg("count", 2.0)));
    EXPECT_EQ(count(click::Wipe{true}), 1u);
    EXPECT_EQ(count(click::Wipe{false}), 1u);
    const auto yes_region =
        std::find_if(app_.click_regions.begin(), app_.click_regions.end(),
                     [](const ClickRegion& r) { return r.target == ClickTarget{click::Wipe{true}}; });
    // The region covers the spaces around the word too. The width is measured in screen columns,
    // as the byte length would be wrong for a translation with non-ASCII letters.
    EXPECT_EQ(yes_region->area.width, term::display_width(yes));
    const auto& cell = buffer_.at(yes_region->area.x, yes_region->area.y);
    EXPECT_TRUE(cell.modifiers.has(Modifier::reversed));
    EXPECT_TRUE(cell.modifiers.has(Modifier::bold));
}

TEST_F(WorkbenchPages, ThePageBehindIsDimmedOnlyWhenWide) {
    app_.pages.overlay = Overlay::WipeHistory;
    app_.pages.overlay_back = Overlay::Options;
    const std::string label = render_message_id("tui-set-mode");
    // 87 columns: the options page stays visible, dimmed, and takes no clicks.
    auto rows = frame(87, 30);
    EXPECT_TRUE(pages_has(rows, label));
    EXPECT_EQ(count(click::OptionRow{0}), 0u);
    EXPECT_EQ(count(click::Dismiss{}), 1u);
    // The dismiss region is registered ahead of the dialog's own regions.
    EXPECT_EQ(app_.click_regions.front().target, ClickTarget{click::Dismiss{}});
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::size_t at = rows[r].find(label);
        if (at == std::string::npos) continue;
        // find() gives a byte offset but the buffer is addressed by column. A border character
        // takes three bytes and one column, so the text before the label is measured first.
        const auto column = static_cast<std::uint16_t>(term::display_width(rows[r].substr(0, at)));
        const auto& cell = buffer_.at(column, static_cast<std::uint16_t>(r));
        EXPECT_TRUE(cell.modifiers.has(Modifier::dim));
        // The page behind loses its theme colours as well: the text goes back to the default
        // foreground.
        EXPECT_EQ(cell.fg, term::TermColor{});
        break;
    }
    // 86 columns: blanked.
    rows = frame(86, 30);
    EXPECT_FALSE(pages_has(rows, label));
    // Opened from the panel: a blank body under the dialog.
    app_.pages.overlay_back.reset();
    // 100 columns would be wide enough to show a page behind, so the blank body here comes from
    // the empty overlay_back and not from the width.
    rows = frame(100, 30);
    EXPECT_FALSE(pages_has(rows, label));
    EXPECT_TRUE(dialog().has_value());
}

}  // namespace
}  // namespace tessarin::tui
