// The options page: each row's steps, the values it shows, and how the page
// fits and scrolls.
#include "src/tui/options_page.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "l10n/render.hpp"
#include "src/config/setting_table.hpp"
#include "src/tui/app.hpp"
#include "tests/tui/process_look.hpp"

namespace tessarin::tui {
namespace {

using protocol::Effort;
using protocol::EffortChoice;
using settings::OptionRow;
using term::Rect;
namespace look_ns = ui::appearance;

// The row of a saved setting.
OptionRow row_of(std::string_view key) {
    // The expectation is not fatal, so a key without a row is reported and the test goes on with
    // the mode row instead of reading an empty optional.
    const auto row = settings::setting_row(key);
    EXPECT_TRUE(row.has_value()) << key;
    return row.value_or(OptionRow::mode);
}

// Holds one app per test. The look is inherited: tests edit look_ and, where the code under test
// is not handed the look, publish it with apply().
class OptionsPage : public tui_testing::ProcessLook {
protected:
    // The value a saved row would write after one step.
    std::string saved(OptionRow row, int step) {
        const Action action = settings::change_option(app_, row, step);
        const auto* save = std::get_if<Action::SaveSetting>(&action.value);
        if (save == nullptr) return "<none>";
        return std::string(save->key) + "=" + save->value;
    }

    App app_{};
};

TEST_F(OptionsPage, SavedRowsStepInTheirCycles) {
    struct Case {
        const char* name;
        // The generic lambdas in the table capture nothing, so each converts to this plain
        // function pointer, with auto deduced as UiSettings. A lambda with a capture would not
        // compile here.
        void (*set)(look_ns::UiSettings&);
        std::string_view key;
        int step;
        const char* expected;
    };
    // The steps wrap at both ends: mono steps right to auto, and a history of 0 steps left to
    // 5000. A history of 300 steps to 500 or 200, its neighbours by size. Two-valued rows flip in
    // either direction.
    for (const Case& c : std::vector<Case>{
             {"theme mono right", [](auto& s) { s.theme = look_ns::Theme::mono; }, "ui.theme", 1, "ui.theme=auto"},
             {"borders rounded left", [](auto& s) { s.borders = look_ns::BorderStyle::rounded; }, "ui.borders", -1,
              "ui.borders=none"},
             {"panel auto left", [](auto& s) { s.sidebar = look_ns::AutoSwitch::automatic; }, "ui.sidebar", -1,
              "ui.sidebar=off"},
             {"panel auto right", [](auto& s) { s.sidebar = look_ns::AutoSwitch::automatic; }, "ui.sidebar", 1,
              "ui.sidebar=on"},
             {"math left", [](auto& s) { s.math = look_ns::MathStyle::automatic; }, "ui.math", -1, "ui.math=linear"},
             {"math right", [](auto& s) { s.math = look_ns::MathStyle::linear; }, "ui.math", 1, "ui.math=auto"},
             {"mouse left", [](auto& s) { s.mouse = true; }, "ui.mouse", -1, "ui.mouse=off"},
             {"mouse right", [](auto& s) { s.mouse = false; }, "ui.mouse", 1, "ui.mouse=on"},
             {"reuse left", [](auto& s) { s.cache = false; }, "ui.cache", -1, "ui.cache=on"},
             {"reuse right", [](auto& s) { s.cache = true; }, "ui.cache", 1, "ui.cache=off"},
             {"history 300 right", [](auto& s) { s.history = 300; }, "ui.history", 1, "ui.history=500"},
             {"history 300 left", [](auto& s) { s.history = 300; }, "ui.history", -1, "ui.history=200"},
             {"history 0 left", [](auto& s) { s.history = 0; }, "ui.history", -1, "ui.history=5000"},
             {"days 7 right", [](auto& s) { s.cache_days = 7; }, "ui.cache_days", 1, "ui.cache_days=14"},
             {"density spacious right", [](auto& s) { s.density = look_ns::Density::spacious; }, "ui.density", 1,
              "ui.density=compact"},
             {"clipboard off right", [](auto& s) { s.clipboard = look_ns::ClipboardMode::off; }, "ui.clipboard", 1,
              "ui.clipboard=auto"},
         }) {
        look_ = look_ns::appearance();
        c.set(look_.settings);
        // saved() passes change_option the app, the row and the step but not look_, so the edited
        // setting has to be applied before the step is taken.
        apply();
        EXPECT_EQ(saved(row_of(c.key), c.step), c.expected) << c.name;
    }
}

TEST_F(OptionsPage, SortedChoicesAddTheCurrentValue) {
    // 300 is missing from the list and goes in by size, between 200 and 500. 50 is already there,
    // so the list comes back unchanged and no value appears twice, which would make one step seem
    // to do nothing.
    const std::vector<std::uint32_t> fixed{0, 50, 200, 500, 1000, 5000};
    EXPECT_EQ(settings::sorted_choices(fixed, 300), (std::vector<std::uint32_t>{0, 50, 200, 300, 500, 1000, 5000}));
    EXPECT_EQ(settings::sorted_choices(fixed, 50), fixed);
}

// Both helpers return an optional so that their results compare directly with app_.effort, where
// an empty optional stands for the default.
std::optional<EffortChoice> credits(std::uint32_t n) { return EffortChoice{EffortChoice::Credits{n}}; }
std::optional<EffortChoice> level(Effort e) { return EffortChoice{EffortChoice::Level{e}}; }

TEST_F(OptionsPage, EffortCyclesThroughTheAmountsTheCallerAllows) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> max_credits;
        std::optional<std::uint32_t> start;
        // What the effort becomes after each step right, starting from exhaustive. The list ends
        // with the empty value, the point where the cycle is back at the default.
        std::vector<std::optional<EffortChoice>> after_exhaustive;
    };
    // Amounts start at 10,000 and double while they fit the caller's maximum: 25,000 allows 10,000
    // and 20,000 but not 40,000, and 9,999 allows none. A start amount that is not listed comes
    // after the doubled ones, not in order of size, so 12,345 follows 20,000. A start of 20,000 is
    // already listed and is not repeated.
    for (const Case& c : std::vector<Case>{
             {"25,000", 25000, std::nullopt, {credits(10000), credits(20000), std::nullopt}},
             {"9,999", 9999, std::nullopt, {std::nullopt}},
             {"no caller", std::nullopt, std::nullopt, {std::nullopt}},
             {"start 12,345", 25000, 12345, {credits(10000), credits(20000), credits(12345), std::nullopt}},
             {"start 20,000 listed", 25000, 20000, {credits(10000), credits(20000), std::nullopt}},
         }) {
        // A fresh app drops the limits and the start amount of the previous case, which the two
        // conditional lines below would otherwise leave in place.
        app_ = App{};
        if (c.max_credits) app_.caller = protocol::CallerLimits{{}, Effort::standard, *c.max_credits, std::nullopt};
        if (c.start) app_.start_effort = credits(*c.start);
        app_.effort = level(Effort::exhaustive);
        for (const auto& expected : c.after_exhaustive) {
            settings::change_option(app_, OptionRow::effort, 1);
            EXPECT_EQ(app_.effort, expected) << c.name;
        }
        // And back from the default to the last choice.
        settings::change_option(app_, OptionRow::effort, -1);
        // The loop ended on the default, so one step left must land on the entry before it. For
        // 25,000 the list has three entries and index 1 gives 20,000. A list holding just the
        // default has no such entry, and the step goes back to exhaustive.
        EXPECT_EQ(app_.effort, c.after_exhaustive.size() > 1 ? c.after_exhaustive[c.after_exhaustive.size() - 2]
                                                             : level(Effort::exhaustive))
            << c.name;
    }
    // At most 19 amounts, the largest within the allowance.
    app_ = App{};
    // The largest 32-bit maximum tests where the doubling stops. 10,000 shifted left by 18 is
    // 2,621,440,000, which still fits; one more doubling would be 5,242,880,000, beyond 32 bits.
    // Shifts 0 to 18 make the 19 amounts.
    app_.caller = protocol::CallerLimits{{}, Effort::standard, 0xFFFFFFFF, std::nullopt};
    const auto choices = settings::effort_choices(app_);
    // Five choices stand beside the amounts, and no start amount is set that could add another.
    // The check is fatal because back() below must not be called on an empty list.
    ASSERT_EQ(choices.size(), 5u + 19u);
    EXPECT_EQ(choices.back(), credits(10000u << 18));
    // An effort that is not a choice steps to the default.
    app_.effort = credits(777);
    // With 777 absent from the choices there is no position to step from, so the result is the
    // default rather than a neighbouring amount.
    settings::change_option(app_, OptionRow::effort, 1);
    EXPECT_EQ(app_.effort, std::nullopt);
}

TEST_F(OptionsPage, RunOptionsChangeTheApp) {
    EXPECT_FALSE(app_.steps);
    // Alternatives cycle through off, 1 and 2. Turning them on also turns steps on, which is why
    // steps is checked to be off beforehand.
    settings::change_option(app_, OptionRow::alternatives, 1);
    EXPECT_TRUE(app_.alternatives_on);
    EXPECT_EQ(app_.alternatives, 1);
    EXPECT_TRUE(app_.steps);
    settings::change_option(app_, OptionRow::alternatives, -1);
    EXPECT_FALSE(app_.alternatives_on);
    // The link between the two options runs one way: switching alternatives off again leaves steps
    // on.
    EXPECT_TRUE(app_.steps);
    // A step left from off wraps round to the highest number, 2.
    settings::change_option(app_, OptionRow::alternatives, -1);
    EXPECT_EQ(app_.alternatives, 2);
    // Two-valued rows toggle whatever the step.
    settings::change_option(app_, OptionRow::why, -1);
    EXPECT_TRUE(app_.why);
    settings::change_option(app_, OptionRow::why, -1);
    EXPECT_FALSE(app_.why);
    // The starting detail is set by hand so that the result of the toggle is known.
    app_.detail = cli::Detail::brief;
    settings::change_option(app_, OptionRow::detail, -1);
    EXPECT_EQ(app_.detail, cli::Detail::full);
    // The mode keeps a line of its own.
    app_.input.line = "x+1";
    app_.input.other_line = "why?";
    // Changing the mode swaps the two lines, so text typed in one mode is kept while the other is
    // in use. The cursor goes to the end of the line brought in, 4 for "why?", as its old position
    // belonged to the other text. The empty action shows that nothing is to be saved.
    EXPECT_EQ(settings::change_option(app_, OptionRow::mode, 1), Action{});
    EXPECT_EQ(app_.input.mode, Mode::Ask);
    EXPECT_EQ(app_.input.line, "why?");
    EXPECT_EQ(app_.input.cursor, 4u);
    EXPECT_EQ(app_.input.other_line, "x+1");
}

TEST_F(OptionsPage, ClearRowsOpenTheConfirmationAndReturnToThePage) {
    app_.pages.overlay = Overlay::Options;
    // The step wipes nothing by itself: it swaps the overlay for the confirmation and returns an
    // empty action. The page it came from is kept in overlay_back.
    EXPECT_EQ(settings::change_option(app_, OptionRow::clear_history, 1), Action{});
    EXPECT_EQ(app_.pages.overlay, Overlay::WipeHistory);
    EXPECT_EQ(app_.pages.overlay_back, Overlay::Options);
    // overlay_back still holds the options page from the first half. Starting from another overlay
    // must clear it, or closing the confirmation could lead to a page that was not open.
    app_.pages.overlay = Overlay::Help;
    settings::change_option(app_, OptionRow::clear_answers, 1);
    EXPECT_EQ(app_.pages.overlay, Overlay::WipeAnswers);
    EXPECT_EQ(app_.pages.overlay_back, std::nullopt);
}

TEST(OptionsSizes, KilobytesRoundUpMegabytesHaveOneDecimal) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    // 2049 bytes is one more than 2 KB and shows as 3 KB, while 0 still shows as 1 KB, the
    // smallest text. From 1,048,576 bytes the unit is MB: 1,572,864 divided by that is 1.5, and a
    // whole number keeps its ".0".
    for (const Case& c : std::vector<Case>{
             {2048, "2 KB"}, {2049, "3 KB"}, {1, "1 KB"}, {0, "1 KB"}, {1572864, "1.5 MB"}, {1048576, "1.0 MB"}}) {
        EXPECT_EQ(settings::size_text(c.bytes), c.text) << c.bytes;
    }
}

TEST_F(OptionsPage, ValuesShown) {
    // An amount of 4,000 is shown as a bare number of credits, while 25,000 below is shown with
    // the name of a level, exhaustive, beside the count.
    app_.effort = credits(4000);
    EXPECT_EQ(settings::option_value(app_, OptionRow::effort, look_),
              render_text_to_string(Text::message("tui-credits").arg("count", 4000.0)));
    app_.effort = credits(25000);
    EXPECT_EQ(
        settings::option_value(app_, OptionRow::effort, look_),
        render_text_to_string(Text::message("tui-effort-level").arg("level", "exhaustive").arg("count", 25000.0)));
    app_.effort = level(Effort::unknown);
    EXPECT_EQ(settings::option_value(app_, OptionRow::effort, look_), "unknown");
    app_.effort.reset();
    EXPECT_EQ(settings::option_value(app_, OptionRow::effort, look_), render_message_id("tui-default"));
    app_.alternatives_on = true;
    app_.alternatives = 2;
    EXPECT_EQ(settings::option_value(app_, OptionRow::alternatives, look_), "2");
    // No apply() is needed here, because option_value reads the look it is given as an argument,
    // unlike change_option.
    look_.settings.history = 0;
    EXPECT_EQ(settings::option_value(app_, row_of("ui.history"), look_), render_message_id("tui-off"));
}

// Each saved row shows its setting's value through that setting's own words.
TEST_F(OptionsPage, SavedRowsShowTheirValues) {
    // The expected texts are rendered from the same messages with the same count, so a singular
    // form, as for 1 day, is compared with its own wording.
    const auto queries = [](double n) { return render_text_to_string(Text::message("tui-queries").arg("count", n)); };
    const auto days = [](double n) { return render_text_to_string(Text::message("tui-days").arg("count", n)); };
    struct Case {
        std::string_view key;
        void (*set)(look_ns::UiSettings&);
        std::string expected;
    };
    // The words shown differ from the words saved for some rows: automatic math is written as
    // "auto" but shown with the typeset message. Theme, density, borders and clipboard show a
    // plain word instead of a message.
    for (const Case& c : std::vector<Case>{
             {"ui.math", [](auto& s) { s.math = look_ns::MathStyle::linear; }, render_message_id("tui-math-linear")},
             {"ui.math", [](auto& s) { s.math = look_ns::MathStyle::automatic; },
              render_message_id("tui-math-typeset")},
             {"ui.sidebar", [](auto& s) { s.sidebar = look_ns::AutoSwitch::on; },
              render_message_id("tui-panel-always")},
             {"ui.sidebar", [](auto& s) { s.sidebar = look_ns::AutoSwitch::off; },
              render_message_id("tui-panel-never")},
             {"ui.sidebar", [](auto& s) { s.sidebar = look_ns::AutoSwitch::automatic; },
              render_message_id("tui-panel-auto")},
             {"ui.mouse", [](auto& s) { s.mouse = false; }, render_message_id("tui-off")},
             {"ui.mouse", [](auto& s) { s.mouse = true; }, render_message_id("tui-on")},
             {"ui.density", [](auto& s) { s.density = look_ns::Density::spacious; }, "spacious"},
             {"ui.borders", [](auto& s) { s.borders = look_ns::BorderStyle::double_line; }, "double"},
             {"ui.theme", [](auto& s) { s.theme = look_ns::Theme::ansi; }, "ansi"},
             {"ui.clipboard", [](auto& s) { s.clipboard = look_ns::ClipboardMode::terminal; }, "terminal"},
             {"ui.history", [](auto& s) { s.history = 0; }, render_message_id("tui-off")},
             {"ui.history", [](auto& s) { s.history = 300; }, queries(300)},
             {"ui.cache", [](auto& s) { s.cache = false; }, render_message_id("tui-off")},
             {"ui.cache_days", [](auto& s) { s.cache_days = 1; }, days(1)},
             {"ui.cache_days", [](auto& s) { s.cache_days = 14; }, days(14)},
         }) {
        // Each case edits its own copy, so no setting carries over into the next case.
        view::Appearance look = look_;
        c.set(look.settings);
        EXPECT_EQ(settings::option_value(app_, row_of(c.key), look), c.expected) << c.key;
    }
    // The page shows exactly the settings whose rows give it an entry.
    for (const config::UiSetting& row : config::UI_SETTINGS)
        EXPECT_EQ(settings::setting_row(row.key).has_value(), row.page.has_value()) << row.key;
}

// The rows of the page drawn in a popup of `height` rows (the inner area is
// one row less).
std::vector<std::string> draw_options(App& app, std::uint16_t height, const view::Appearance& look) {
    term::Buffer buffer(Rect(0, 0, 70, height));
    term::Frame frame{buffer, std::nullopt};
    // Emptied first, so that the regions a test counts afterwards come from this draw alone.
    app.click_regions.clear();
    pages::draw_settings_page(frame, app, Rect(0, 0, 70, height), look);
    return buffer.rows();
}

TEST_F(OptionsPage, InnerHeightDecidesTheSentence) {
    // A short prefix is enough to recognise the sentence, and it still matches if the rest is
    // wrapped onto another row.
    const std::string sentence = render_message_id("tui-about-mode").substr(0, 10);
    auto rows = draw_options(app_, 10, look_);  // inner height 9
    std::size_t option_rows = 0;
    // Counts regions by the kind of their target, so a region for something other than an option
    // row does not add to the total.
    for (const auto& region : app_.click_regions)
        option_rows += std::holds_alternative<click::OptionRow>(region.target);
    EXPECT_EQ(option_rows, 6u);  // 8 lines: the title, six rows and a blank
    for (const auto& row : rows) EXPECT_EQ(row.find(sentence), std::string::npos) << row;

    rows = draw_options(app_, 13, look_);  // inner height 12
    option_rows = 0;
    for (const auto& region : app_.click_regions)
        option_rows += std::holds_alternative<click::OptionRow>(region.target);
    // The list keeps its 8 lines at this height too. They fill rows 2 to 9, row 10 separates, and
    // the sentence takes row 11, so the extra height goes to the sentence and the spacing rather
    // than to more options.
    EXPECT_EQ(option_rows, 6u);
    EXPECT_NE(rows[11].find(sentence), std::string::npos) << rows[11];
    EXPECT_TRUE(rows[1].find_first_not_of(' ') == std::string::npos);  // the list starts one row down
    EXPECT_NE(rows[2].find(render_message_id("tui-set-group-query")), std::string::npos);
    // The mark before the label shows the selected row, here the first one, as the test selects
    // none itself. The next check finds the value between a pair of arrows.
    EXPECT_NE(rows[3].find("\u203A " + render_message_id("tui-set-mode")), std::string::npos) << rows[3];
    EXPECT_NE(rows[3].find("\u2039 " + render_message_id("tui-mode-query") + " \u203A"), std::string::npos);
}

// The page's lines in order, each row with its label and, selected, its sentence.
TEST_F(OptionsPage, RowsStandInTheirOrderWithTheirLabelsAndSentences) {
    // A line is either a group title or a row with its label and sentence. With all three empty it
    // is the blank between groups.
    struct Line {
        std::string_view title;
        std::string_view label;
        std::string_view sentence;
    };
    const std::vector<Line> lines{
        {"tui-set-group-query", "", ""},
        {"", "tui-set-mode", "tui-about-mode"},
        {"", "tui-set-effort", "tui-about-effort"},
        {"", "tui-set-steps", "tui-about-steps"},
        {"", "tui-set-alternatives", "tui-about-alternatives"},
        {"", "tui-set-why", "tui-about-why"},
        {"", "tui-set-detail", "tui-about-detail"},
        {"", "", ""},
        {"tui-set-group-look", "", ""},
        {"", "tui-set-math", "tui-about-math"},
        {"", "tui-set-panel", "tui-about-panel"},
        {"", "tui-set-mouse", "tui-about-mouse"},
        {"", "tui-set-density", "tui-about-density"},
        {"", "tui-set-borders", "tui-about-borders"},
        {"", "tui-set-theme", "tui-about-theme"},
        {"", "tui-set-clipboard", "tui-about-clipboard"},
        {"", "", ""},
        {"tui-set-group-saved", "", ""},
        {"", "tui-set-remember", "tui-about-remember"},
        {"", "tui-set-reuse", "tui-about-reuse"},
        {"", "tui-set-days", "tui-about-days"},
        {"", "tui-set-clear-history", "tui-about-clear-history"},
        {"", "tui-set-clear-answers", "tui-about-clear-answers"},
    };
    std::uint64_t row = 0;
    for (std::size_t at = 0; at < lines.size(); ++at) {
        const Line& line = lines[at];
        if (line.label.empty()) continue;
        app_.options.row = static_cast<OptionRow>(row);
        // Drawing can move the scroll to keep the selected row in view, so it is put back to 0 for
        // the fixed positions below to hold.
        app_.options.scroll = 0;
        const auto drawn = draw_options(app_, 40, look_);  // room for every line and the sentence
        const std::string& text = drawn[2 + at];
        EXPECT_NE(text.find("\u203A " + render_message_id(line.label)), std::string::npos) << row << ": " << text;
        const std::string sentence = render_message_id(line.sentence).substr(0, 12);
        // The 23 lines end at screen row 24, row 25 is left between, and the sentence stands in
        // row 26.
        EXPECT_NE(drawn[2 + lines.size() + 1].find(sentence), std::string::npos) << row << ": " << line.sentence;
        ++row;
    }
    // The table must name as many rows as the page has, so a row added to the page fails here
    // until it is listed above.
    EXPECT_EQ(row, settings::OPTION_ROWS);
    const auto drawn = draw_options(app_, 40, look_);
    for (std::size_t at = 0; at < lines.size(); ++at) {
        if (!lines[at].title.empty()) {
            EXPECT_NE(drawn[2 + at].find(render_message_id(lines[at].title)), std::string::npos) << drawn[2 + at];
        } else if (lines[at].label.empty()) {
            // The line between groups may hold nothing but spaces and the popup's side border. The
            // search works on bytes, and all bytes of the border character are in the allowed set.
            EXPECT_EQ(drawn[2 + at].find_first_not_of(" \u2502"), std::string::npos) << at << ": " << drawn[2 + at];
        }
    }
}

// What a row's sentence promises is what the setting does.
TEST_F(OptionsPage, TheSentencesSayWhereThePanelStandsAndWhatTheDaysKeep) {
    struct Case {
        std::string_view key;
        std::string_view sentence;
    };
    // The sentences are written out instead of looked up by id, so rewording one fails here and
    // its claim must be checked again. Each has to fit on one screen row, because the search below
    // looks at rows singly.
    for (const Case& c : std::vector<Case>{
             {"ui.sidebar", "Show the history panel under the answer."},
             {"ui.cache_days", "How many days a saved answer is reused in place of a new query."},
         }) {
        app_.options.row = row_of(c.key);
        app_.options.scroll = 0;
        const auto drawn = draw_options(app_, 40, look_);
        EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [&](const std::string& row) {
            return row.find(c.sentence) != std::string::npos;
        })) << c.key;
    }
}

TEST_F(OptionsPage, SelectingTheFirstRowOfAGroupShowsItsTitle) {
    // Coming up from below, with the row itself at the top.
    app_.options.row = row_of("ui.math");
    app_.options.scroll = 12;
    const auto rows = draw_options(app_, 13, look_);
    EXPECT_EQ(app_.options.scroll, 8u);  // the look group's title line
    EXPECT_NE(rows[2].find(render_message_id("tui-set-group-look")), std::string::npos) << rows[2];
    EXPECT_NE(rows[3].find(render_message_id("tui-set-math")), std::string::npos) << rows[3];
    // Down to the end: the last row is the last visible line.
    app_.options.row = OptionRow::clear_answers;
    const auto end = draw_options(app_, 13, look_);
    EXPECT_NE(end[9].find(render_message_id("tui-set-clear-answers")), std::string::npos) << end[9];
    EXPECT_EQ(app_.options.scroll, 23u - 8u);
}

}  // namespace
}  // namespace tessarin::tui
