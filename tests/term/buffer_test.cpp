/*
 * Checks text drawing from single characters up to paragraphs and borders, with the expected rows
 * written out as strings. Text is first cut into symbols that take zero, one or two columns, a
 * buffer puts those symbols into cells, and paragraphs and borders draw into the buffer. The
 * table-driven drawing tests build a fresh buffer for each case, so no case sees another's cells.
 * A wide symbol fills two columns but is one character in a row string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/utf8_text.hpp"
#include "term/border.hpp"
#include "term/buffer.hpp"
#include "term/paragraph.hpp"
#include "term/symbols.hpp"
#include "term/width.hpp"

namespace tessarin::term {
namespace {

using Rows = std::vector<std::string>;
using K = TermColor::Kind;

// Runs the reader to its end and writes each symbol as text, slash and width, so that one
// comparison checks both the clustering and the widths.
std::vector<std::string> symbols_of(std::string_view text) {
    std::vector<std::string> out;
    SymbolReader reader(text);
    Symbol s;
    while (reader.next(s)) out.push_back(std::string(s.text) + "/" + std::to_string(s.width));
    return out;
}

TEST(Symbols, ClustersWithTheirWidths) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> symbols;
    };
    // Some literals are split because a hex escape takes in all the hex digits after it: \x1b
    // followed directly by e would be read as one longer escape. In the last case the cut-off pair
    // E4 B8 gives two U+FFFD, one for each byte.
    const std::vector<Case> cases = {
        {"ascii", "ab", {"a/1", "b/1"}},
        {"wide", "\u4e2dx", {"\u4e2d/2", "x/1"}},
        {"combining marks join", "e\u0301\u0323a", {"e\u0301\u0323/1", "a/1"}},
        {"a leading mark stands alone with no width", "\u0301a", {"\u0301/0", "a/1"}},
        {"controls, tab and line feed go",
         "a\tb\nc\rd\x1b"
         "e\x7f"
         "f",
         {"a/1", "b/1", "c/1", "d/1", "e/1", "f/1"}},
        {"C1 controls go",
         "a\xc2\x9b"
         "b\xc2\x85",
         {"a/1", "b/1"}},
        {"bidi controls go", "\u202ex\u2066y\u200f\u061c", {"x/1", "y/1"}},
        {"a removed character does not split a cluster", "e\x01\u0301", {"e\u0301/1"}},
        {"bytes that are not UTF-8 read as U+FFFD",
         "\xff"
         "a\xe4\xb8",
         {"\uFFFD/1", "a/1", "\uFFFD/1", "\uFFFD/1"}},
    };
    for (const Case& c : cases) EXPECT_EQ(symbols_of(c.text), c.symbols) << c.what;
}

// Puts all code points below 0xA0 and the listed direction controls through the reader as one
// string. Exactly printable ASCII must come back, in order, so a control that gets through shows
// up as an extra character.
TEST(Symbols, NothingUnshowableSurvives) {
    std::string every;
    for (char32_t c = 0; c < 0xA0; ++c) platform::append_utf8(every, c);
    for (char32_t c : {U'\u061C', U'\u200E', U'\u200F', U'\u202A', U'\u202B', U'\u202C', U'\u202D', U'\u202E',
                       U'\u2066', U'\u2067', U'\u2068', U'\u2069'}) {
        platform::append_utf8(every, c);
    }
    std::string kept;
    // The slash is itself one of the characters and comes out as "//1". Searching from the back
    // finds the separator; a search from the front would cut at position 0 and lose the character.
    for (const std::string& s : symbols_of(every)) kept += s.substr(0, s.rfind('/'));
    std::string printable;
    for (char c = 0x20; c < 0x7F; ++c) printable += c;
    EXPECT_EQ(kept, printable);
}

TEST(DisplayWidth, WideTwoControlsAndMarksZero) {
    struct Case {
        char32_t c;
        std::size_t width;
    };
    for (const Case& c : std::vector<Case>{{U'a', 1},
                                           {U'\u4e2d', 2},
                                           {U'\uff21', 2},
                                           {U'\u0301', 0},
                                           {U'\x07', 0},
                                           {U'\x7f', 0},
                                           {U'\u0085', 0},
                                           {U'\u200b', 0}}) {
        EXPECT_EQ(display_width(c.c), c.width) << static_cast<unsigned>(c.c);
    }
    // Adds up as 1 for a, 2 for the wide character, 1 for e, 0 for its mark, 0 for the control and
    // 1 for the stray byte.
    EXPECT_EQ(display_width("a\u4e2de\u0301\x01\xff"), 5u);
}

TEST(Buffer, WritesWithinTheAreaAndTheWidth) {
    struct Case {
        const char* what;
        std::uint16_t x, max;
        std::string text;
        std::uint16_t end;
        std::string row;
    };
    // A max of 0xFFFF leaves the six-column area as the only limit, and end is the column after
    // the last one written. With max 3, a and the first wide symbol fill columns 0 to 2; the
    // second would need columns 3 and 4, so the text ends at 3.
    const std::vector<Case> cases = {
        {"fits", 0, 0xFFFF, "abc", 3, "abc   "},
        {"cut at the right edge", 4, 0xFFFF, "abc", 6, "    ab"},
        {"cut at the width", 1, 2, "abc", 3, " ab   "},
        {"a wide symbol that does not fit is left out", 5, 0xFFFF, "\u4e2d", 5, "      "},
        {"a wide symbol in the last two columns", 4, 0xFFFF, "\u4e2d", 6, "    \u4e2d"},
        {"a wide symbol past the width ends the text", 0, 3, "a\u4e2d\u4e2d", 3, "a\u4e2d   "},
        {"combining marks join their base", 0, 0xFFFF, "e\u0301x", 2, "e\u0301x    "},
        {"a mark with nothing before it is dropped", 0, 0xFFFF, "\u0301x", 1, "x     "},
        {"a mark after a wide symbol joins it", 0, 0xFFFF, "\u4e2d\u0301", 2, "\u4e2d\u0301    "},
        {"controls never reach a cell", 0, 0xFFFF, "a\x1b[1mb\tc", 6, "a[1mbc"},
    };
    for (const Case& c : cases) {
        Buffer b(Rect(0, 0, 6, 1));
        EXPECT_EQ(b.set_string(c.x, 0, c.text, {}, c.max), c.end) << c.what;
        EXPECT_EQ(b.rows(), Rows{c.row}) << c.what;
    }
}

// The row starts with wide symbols on columns 1-2 and 3-4. Writing x on column 1 must blank column
// 2, or half a symbol would stay behind. A wide symbol written at column 2 hits one half of each,
// so columns 1 and 4 both turn blank.
TEST(Buffer, OverwritingHalfAWideSymbolBlanksTheOtherHalf) {
    struct Case {
        const char* what;
        std::uint16_t x;
        std::string text;
        std::string row;
    };
    const std::vector<Case> cases = {
        {"its left half", 1, "x", " x \u4e2d  "},
        {"its right half", 2, "x", "  x\u4e2d  "},
        {"two narrow over it", 1, "xy", " xy\u4e2d  "},
        {"a wide one over the halves of two", 2, "\u3042", "  \u3042   "},
        {"a wide one over a blank and a left half", 0, "\u3042", "\u3042 \u4e2d  "},
    };
    for (const Case& c : cases) {
        Buffer b(Rect(0, 0, 7, 1));
        b.set_string(1, 0, "\u4e2d", {});
        b.set_string(3, 0, "\u4e2d", {});
        b.set_string(c.x, 0, c.text, {});
        EXPECT_EQ(b.rows(), Rows{c.row}) << c.what;
        // The cells keep a rule of their own: a covered cell has a symbol of width 2 directly to
        // its left.
        for (std::uint16_t x = 0; x < 7; ++x) {
            if (b.at(x, 0).covered()) {
                EXPECT_EQ(display_width(b.at(static_cast<std::uint16_t>(x - 1), 0).symbol()), 2u) << c.what;
            }
        }
    }
}

// The cleared columns 2 and 3 are the right half of one wide symbol and the left half of the next.
// Both symbols go entirely, so columns 1 and 4 turn blank although they lie outside the rectangle.
// The narrow second row loses just two cells.
TEST(Buffer, ClearLeavesNoHalfOfAWideSymbol) {
    Buffer b(Rect(0, 0, 6, 2));
    b.set_string(0, 0, "a\u4e2d\u4e2d", TextStyle{}.adding(Modifier::bold));
    b.set_string(0, 1, "xyzwvu", {});
    b.clear(Rect(2, 0, 2, 2));
    EXPECT_EQ(b.rows(), (Rows{"a     ", "xy  vu"}));
    EXPECT_EQ(b.at(2, 0), Cell{});
    EXPECT_TRUE(b.at(0, 0).modifiers.has(Modifier::bold));
}

TEST(Buffer, StylesPatchTheCells) {
    Buffer b(Rect(0, 0, 4, 1));
    TextStyle base;
    base.fg = TermColor::named(K::red);
    base.bg = TermColor::named(K::blue);
    base.add = Modifier::bold | Modifier::italic;
    b.set_string(0, 0, "abcd", base);
    // No background is set here, so the patched cells keep blue. Bold and italic, less bold, plus
    // underlined leaves italic and underlined.
    TextStyle over;
    over.fg = TermColor::from_index(9);
    over.add = Modifier::underlined;
    over.sub = Modifier::bold;
    for (std::uint16_t x : {1, 2}) b.at(x, 0).patch(over);
    EXPECT_EQ(
        b.at(0, 0).style(),
        (TextStyle{
            TermColor::named(K::red), TermColor::named(K::blue), TermColor{}, Modifier::bold | Modifier::italic, {}}));
    EXPECT_EQ(b.at(1, 0).style(), (TextStyle{TermColor::from_index(9),
                                             TermColor::named(K::blue),
                                             TermColor{},
                                             Modifier::italic | Modifier::underlined,
                                             {}}));
    EXPECT_EQ(b.at(1, 0).symbol(), "b");

    // In place, as the dimming of a page does: symbol and background stay,
    // the foreground goes back to the default and dim is added.
    Cell& c = b.at(3, 0);
    c.fg = TermColor{};
    c.modifiers = c.modifiers | Modifier::dim;
    EXPECT_EQ(c.symbol(), "d");
    EXPECT_EQ(c.bg, TermColor::named(K::blue));
    EXPECT_EQ(c.modifiers, Modifier::bold | Modifier::italic | Modifier::dim);
}

// The line has no alignment of its own, which lets the paragraph's alignment apply to it.
TextLine line(std::string text) { return TextLine{{TextRun{std::move(text), {}}}, {}, std::nullopt}; }

Rows paragraph_rows(Paragraph p, std::uint16_t width, std::uint16_t height) {
    Buffer b(Rect(0, 0, width, height));
    p.render(b, b.area());
    return b.rows();
}

TEST(Paragraph, WrapsAtWordsOrCutsAtTheEdge) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        bool wrap;
        Alignment alignment;
        Rows rows;
    };
    // "one two" needs seven columns and the area has six, so each word of "one two three" gets its
    // own row. Blanks at the start of a line count towards the width: "  ab cd" also needs seven,
    // which moves cd to the second row.
    const std::vector<Case> cases = {
        {"cut at the edge", {"hello world", "ok"}, false, Alignment::left, {"hello ", "ok    ", "      "}},
        {"wrapped at words", {"hello big world"}, true, Alignment::left, {"hello ", "big   ", "world "}},
        {"leading blanks of wrapped rows dropped", {"ab    cd"}, true, Alignment::left, {"ab    ", "cd    ", "      "}},
        {"the first row keeps its leading blanks",
         {"  ab cd ef"},
         true,
         Alignment::left,
         {"  ab  ", "cd ef ", "      "}},
        {"a long word is broken at the edge", {"abcdefghij k"}, true, Alignment::left, {"abcdef", "ghij k", "      "}},
        {"rows past the bottom are not drawn",
         {"a b c d e f g h"},
         true,
         Alignment::left,
         {"a b c ", "d e f ", "g h   "}},
        {"right aligned", {"ab", "abcdef"}, false, Alignment::right, {"    ab", "abcdef", "      "}},
        {"right aligned and wrapped", {"one two three"}, true, Alignment::right, {"   one", "   two", " three"}},
        {"right aligned and too wide shows its start",
         {"abcdefgh"},
         false,
         Alignment::right,
         {"abcdef", "      ", "      "}},
        {"wide symbols wrap whole",
         {"\u4e2d\u4e2d\u4e2d\u4e2d"},
         true,
         Alignment::left,
         {"\u4e2d\u4e2d\u4e2d", "\u4e2d    ", "      "}},
        {"an empty line takes its row", {"", "x"}, false, Alignment::left, {"      ", "x     ", "      "}},
    };
    for (const Case& c : cases) {
        Paragraph p;
        for (const std::string& l : c.lines) p.lines.push_back(line(l));
        p.wrap = c.wrap;
        p.alignment = c.alignment;
        EXPECT_EQ(paragraph_rows(p, 6, 3), c.rows) << c.what;
    }
}

// "ab cdef" needs seven columns and has five, so it breaks at the blank. The alignment is set on
// the line, not the paragraph, and puts ab on columns 3-4 and cdef on columns 1-4.
TEST(Paragraph, KeepsRunStylesAcrossAWrapAndHonoursTheLineAlignment) {
    Paragraph p;
    TextStyle bold = TextStyle{}.adding(Modifier::bold);
    p.lines.push_back(TextLine{{TextRun{"ab ", {}}, TextRun{"cdef", bold}}, {}, Alignment::right});
    p.wrap = true;
    Buffer b(Rect(0, 0, 5, 2));
    p.render(b, b.area());
    EXPECT_EQ(b.rows(), (Rows{"   ab", " cdef"}));
    EXPECT_TRUE(b.at(1, 1).modifiers.has(Modifier::bold));
    EXPECT_FALSE(b.at(4, 0).modifiers.has(Modifier::bold));
}

TEST(Border, SetsAndTheTopLineOnly) {
    struct Case {
        const char* what;
        BorderSet set;
        Sides sides;
        Rows rows;
    };
    // With the top side alone, the line runs through all four columns and has no corner symbols at
    // its ends.
    const std::vector<Case> cases = {
        {"rounded", ROUNDED_BORDER, Sides::all, {"╭──╮", "│ab│", "╰──╯"}},
        {"plain", PLAIN_BORDER, Sides::all, {"┌──┐", "│ab│", "└──┘"}},
        {"double", DOUBLE_BORDER, Sides::all, {"╔══╗", "║ab║", "╚══╝"}},
        {"ascii", ASCII_BORDER, Sides::all, {"+--+", "|ab|", "+--+"}},
        {"top line only", PLAIN_BORDER, Sides::top, {"────", " ab ", "    "}},
    };
    for (const Case& c : cases) {
        Buffer b(Rect(0, 0, 4, 3));
        b.set_string(1, 1, "ab", {});
        draw_border(b, b.area(), c.set, c.sides, {});
        EXPECT_EQ(b.rows(), c.rows) << c.what;
    }
}

}  // namespace
}  // namespace tessarin::term
