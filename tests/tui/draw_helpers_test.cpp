// The style rules, the cutting of texts and the rows of items.
#include "src/tui/draw_helpers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/tui/app.hpp"

namespace tessarin::tui::view {
namespace {

using term::Modifier;
using term::Rect;
using term::TermColor;
using term::TextStyle;
using ui::appearance::ColorMode;
using ui::appearance::Role;

// Colours and borders keep their defaults, so a test that depends on them has to set them on the
// returned look.
Appearance helper_look(ColorMode mode, bool unicode = true) {
    Appearance look;
    look.color_mode = mode;
    look.unicode = unicode;
    return look;
}

// In palette mode a rule takes its role's colour and may add a modifier. Where the role has no
// colour, only that modifier remains: error is still bold, while muted becomes plain and not dim.
// The ansi mode uses fixed named colours, and the none mode has to make do with bold and dim.
TEST(DrawRules, FollowTheColourMode) {
    Appearance palette = helper_look(ColorMode::palette);
    const TermColor accent = TermColor::from_rgb(1, 2, 3), warn = TermColor::from_rgb(4, 5, 6);
    // The palette is an array indexed by the role's enum value. Only two roles are filled, so the
    // rows can tell a set colour from an absent one.
    palette.palette.colors[static_cast<std::size_t>(Role::accent)] = accent;
    palette.palette.colors[static_cast<std::size_t>(Role::warning)] = warn;
    // No colour for border, error, muted and function.
    const TextStyle none{};
    const TextStyle bold = TextStyle{}.adding(Modifier::bold);
    const TextStyle dim = TextStyle{}.adding(Modifier::dim);
    const auto fg = [](TermColor c) { return TextStyle{}.with_fg(c); };
    const auto named = [&](TermColor::Kind k) { return fg(TermColor::named(k)); };
    struct Case {
        Rule rule;
        TextStyle in_palette, in_ansi, in_none;
    };
    for (const Case& c : std::vector<Case>{
             {Rule::muted, none, dim, dim},
             {Rule::emphasis, fg(accent), named(TermColor::Kind::yellow), bold},
             {Rule::separator, none, dim, dim},
             {Rule::warning, fg(warn).adding(Modifier::bold), named(TermColor::Kind::yellow).adding(Modifier::bold),
              bold},
             {Rule::error, bold, named(TermColor::Kind::red).adding(Modifier::bold), bold},
             {Rule::hint, fg(warn), named(TermColor::Kind::yellow), none},
             {Rule::function, none, named(TermColor::Kind::blue), none},
         }) {
        const int n = static_cast<int>(c.rule);
        EXPECT_EQ(rule_style(c.rule, palette), c.in_palette) << n;
        EXPECT_EQ(rule_style(c.rule, helper_look(ColorMode::ansi)), c.in_ansi) << n;
        EXPECT_EQ(rule_style(c.rule, helper_look(ColorMode::none)), c.in_none) << n;
    }
}

// A text that fits is returned as it is. Otherwise one column is kept for the mark, so "abcd" in 3
// columns keeps two letters and the mark. A width of 0 still gives the mark, so a caller with no
// room at all must not draw the result.
TEST(DrawTruncate, CutsByDisplayWidth) {
    struct Case {
        const char* text;
        std::size_t max;
        bool unicode;
        const char* out;
    };
    for (const Case& c : std::vector<Case>{
             {"abc", 0, true, "\u2026"},
             {"abc", 3, true, "abc"},
             {"abcd", 3, true, "ab\u2026"},
             {"abcd", 3, false, "ab."},
             // The wide character would pass the budget of 2: it is left out whole.
             {"a\u4E2Dbc", 3, true, "a\u2026"},
             {"\u4E2D\u4E2D", 4, true, "\u4E2D\u4E2D"},
             // Controls take no column.
             {"a\tb", 2, true, "a\tb"},
         }) {
        EXPECT_EQ(truncate_to_width(c.text, c.max, helper_look(ColorMode::none, c.unicode)), c.out) << c.text;
    }
}

// The items need 2 + 3 = 5 columns. In 8 columns, right alignment starts them at column 3. In 4
// columns the left row keeps the first item and leaves out the second whole, while the right row
// draws nothing. A click region exists only for an item that was drawn.
TEST(DrawRows, ClickableRowAlignsFitsOrDrawsNothing) {
    const Appearance look = helper_look(ColorMode::none);
    const std::vector<RowItem> items{{{"ab", {}}, ClickTarget{click::Help{}}},
                                     {{"cde", {}}, ClickTarget{click::Usage{}}}};
    struct Case {
        std::uint16_t width;
        bool right;
        const char* row;
        std::vector<ClickRegion> regions;
    };
    for (const Case& c : std::vector<Case>{
             {8, false, "abcde   ", {{click::Help{}, Rect(0, 0, 2, 1)}, {click::Usage{}, Rect(2, 0, 3, 1)}}},
             {8, true, "   abcde", {{click::Help{}, Rect(3, 0, 2, 1)}, {click::Usage{}, Rect(5, 0, 3, 1)}}},
             {4, false, "ab  ", {{click::Help{}, Rect(0, 0, 2, 1)}}},
             {4, true, "    ", {}},
         }) {
        // The buffer stays 8 wide even when the area is 4, so only the first c.width columns are
        // compared.
        term::Buffer buffer(Rect(0, 0, 8, 1));
        App app;
        draw_clickable_row(buffer, app.click_regions, Rect(0, 0, c.width, 1), items, c.right, look);
        EXPECT_EQ(buffer.rows()[0].substr(0, c.width), c.row) << c.width << c.right;
        EXPECT_EQ(app.click_regions, c.regions) << c.width << c.right;
    }
}

// The heading starts after two blank columns, then come the left items, a rule filling the gap,
// and the right items against the edge. In 6 columns that is 2 + 1 + 2 + 1. The border style picks
// the rule's character, with a plain dash when unicode is off and blanks when there are no
// borders. Two columns leave no room for content.
TEST(DrawRows, HeadingRowRuleAndRightItems) {
    using ui::appearance::BorderStyle;
    struct Case {
        std::uint16_t width;
        BorderStyle borders;
        bool unicode;
        std::vector<RowItem> left;
        const char* row;
    };
    const std::vector<RowItem> right{{{"R", {}}, {}}};
    for (const Case& c : std::vector<Case>{
             {2, BorderStyle::rounded, true, {{{"T", {}}, {}}}, "  "},
             {6, BorderStyle::rounded, true, {{{"T", {}}, {}}}, "  T\u2500\u2500R"},
             {6, BorderStyle::double_line, true, {{{"T", {}}, {}}}, "  T\u2550\u2550R"},
             {6, BorderStyle::double_line, false, {{{"T", {}}, {}}}, "  T--R"},
             {6, BorderStyle::none, true, {{{"T", {}}, {}}}, "  T  R"},
             // The left items fill the usable width: no right items.
             {6, BorderStyle::plain, true, {{{"TTTT", {}}, {}}}, "  TTTT"},
         }) {
        Appearance look = helper_look(ColorMode::none, c.unicode);
        look.settings.borders = c.borders;
        term::Buffer buffer(Rect(0, 0, c.width, 1));
        App app;
        draw_heading_row(buffer, app.click_regions, Rect(0, 0, c.width, 1), false, c.left, right, look);
        EXPECT_EQ(buffer.rows()[0], c.row) << c.width;
    }
}

TEST(DrawRows, PopupClearsTheAreaAndIsAtMost78Wide) {
    term::Buffer buffer(Rect(0, 0, 100, 5));
    // Column 90 lies outside the popup, which ends at 78. The mark must vanish all the same,
    // because the whole area handed in is cleared and not just the popup's part.
    buffer.set_string(90, 4, "x", {});
    App app;
    const Rect inner =
        popup(buffer, app.click_regions, Rect(0, 0, 100, 5), {{{"Title", {}}, {}}}, {}, helper_look(ColorMode::none));
    // The title takes the first row, so the inner area starts at row 1 and has 4 of the 5 rows, at
    // the popup's full width.
    EXPECT_EQ(inner, Rect(0, 1, 78, 4));
    EXPECT_EQ(buffer.rows()[4], std::string(100, ' '));
    ASSERT_EQ(app.click_regions.size(), 2u);
    // The region for the popup as a whole comes first and the close button after it. The two
    // overlap, so their order in the list matters to whatever looks up a click.
    EXPECT_EQ(app.click_regions[0], (ClickRegion{click::Area{click::Area::Kind::popup}, Rect(0, 0, 78, 5)}));
    // The close button, registered last, sits at the popup's right end.
    EXPECT_TRUE(std::holds_alternative<click::Dismiss>(app.click_regions[1].target));
    EXPECT_EQ(app.click_regions[1].area.right(), 78);
    EXPECT_TRUE(buffer.rows()[0].starts_with("  Title")) << buffer.rows()[0];
}

}  // namespace
}  // namespace tessarin::tui::view
