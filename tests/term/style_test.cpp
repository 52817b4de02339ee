/*
 * Checks how a TextStyle turns into terminal escape text by two routes. style_sequence gives one
 * sequence that starts with a reset and so sets the whole style, whatever was on before. paint
 * puts a separate sequence for each attribute before the text and a reset after it. color_parts is
 * tested by itself for the numbers that stand for a colour in either form.
 */
#include "term/style.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tessarin::term {
namespace {

using K = TermColor::Kind;

TEST(StyleSequence, SetsTheWholeStyleFromTheDefault) {
    TextStyle bold_rgb;
    bold_rgb.add = Modifier::bold;
    bold_rgb.fg = TermColor::from_rgb(255, 179, 102);
    TextStyle indexed;
    indexed.fg = TermColor::from_index(215);
    TextStyle light_on_blue;
    light_on_blue.fg = TermColor::named(K::lightred);
    light_on_blue.bg = TermColor::named(K::blue);
    TextStyle reset_fg;
    // A reset colour adds no number of its own here: the leading 0 has already put the default
    // back.
    reset_fg.fg = TermColor::named(K::reset);
    TextStyle unwritten;
    // Of these four modifiers only italic has a number in the expected text; hidden and both
    // blinks leave no trace.
    unwritten.add = Modifier::italic | Modifier::hidden;
    unwritten.add = unwritten.add | Modifier::slow_blink | Modifier::rapid_blink;
    TextStyle everything;
    // All nine low bits are set, yet six numbers come out: 1, 2, 3, 4, 7 and 9. Bold stays
    // although sub names it too, and the underline colour adds nothing.
    everything.add = Modifiers::from_bits(0x1FF);
    everything.sub = Modifier::bold;
    everything.underline_color = TermColor::named(K::red);
    // Index 0 is a colour like the others, not a missing one, so 48;5;0 must appear.
    everything.bg = TermColor::from_index(0);
    const std::vector<std::pair<TextStyle, std::string>> cases = {
        {TextStyle{}, "\x1b[0m"},
        {bold_rgb, "\x1b[0;1;38;2;255;179;102m"},
        {indexed, "\x1b[0;38;5;215m"},
        {light_on_blue, "\x1b[0;91;44m"},
        {reset_fg, "\x1b[0m"},
        {unwritten, "\x1b[0;3m"},
        {everything, "\x1b[0;1;2;3;4;7;9;48;5;0m"},
    };
    for (const auto& [style, want] : cases) EXPECT_EQ(style_sequence(style), want);
}

TEST(ColorParts, EveryKind) {
    using Parts = std::vector<std::string>;
    EXPECT_EQ(color_parts(TermColor::named(K::reset), false), Parts{});
    EXPECT_EQ(color_parts(TermColor::named(K::reset), true), Parts{});
    const K normal[] = {K::black, K::red, K::green, K::yellow, K::blue, K::magenta, K::cyan, K::gray};
    const K light[] = {K::darkgray,  K::lightred,     K::lightgreen, K::lightyellow,
                       K::lightblue, K::lightmagenta, K::lightcyan,  K::white};
    // Both tables stand in code order, so the index is the offset: for i = 3, yellow gives 33 and
    // 43, lightyellow 93 and 103.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(color_parts(TermColor::named(normal[i]), false), Parts{std::to_string(30 + i)});
        EXPECT_EQ(color_parts(TermColor::named(normal[i]), true), Parts{std::to_string(40 + i)});
        EXPECT_EQ(color_parts(TermColor::named(light[i]), false), Parts{std::to_string(90 + i)});
        EXPECT_EQ(color_parts(TermColor::named(light[i]), true), Parts{std::to_string(100 + i)});
    }
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(color_parts(TermColor::from_rgb(0, 7, 255), false), (Parts{"38", "2", "0", "7", "255"}));
    EXPECT_EQ(color_parts(TermColor::from_rgb(0, 7, 255), true), (Parts{"48", "2", "0", "7", "255"}));
    EXPECT_EQ(color_parts(TermColor::from_index(0), false), (Parts{"38", "5", "0"}));
    EXPECT_EQ(color_parts(TermColor::from_index(200), true), (Parts{"48", "5", "200"}));
}

TEST(TextStylePaint, OneSequenceAnAttributeThenTheText) {
    // A style with nothing to show returns the bare text, without a reset. Otherwise attributes
    // come before the colour, even where the colour was set first.
    const std::vector<std::pair<TextStyle, std::string>> cases = {
        {TextStyle{}, "x"},
        {TextStyle{}.with_fg(TermColor::named(K::reset)), "x"},
        {foreground(K::yellow).adding(Modifier::bold), "\x1b[1m\x1b[33mx\x1b[0m"},
        {TextStyle{}.adding(Modifier::dim), "\x1b[2mx\x1b[0m"},
        {TextStyle{}.adding(Modifier::underlined | Modifier::italic), "\x1b[3m\x1b[4mx\x1b[0m"},
        {foreground(K::lightcyan), "\x1b[96mx\x1b[0m"},
        {TextStyle{}.with_fg(TermColor::from_rgb(1, 2, 3)), "\x1b[38;2;1;2;3mx\x1b[0m"},
    };
    for (const auto& [style, want] : cases) EXPECT_EQ(style.paint("x"), want);
    EXPECT_EQ(foreground(K::red).paint(""), "\x1b[31m\x1b[0m");  // a style wraps even no text
}

}  // namespace
}  // namespace tessarin::term
