/*
 * Checks how an answer's text is broken into rows of limited width: a table case passes a text and
 * a width to layout_answer_text and compares the whole returned string with the expected rows. The
 * helpers build long inputs and join the expected rows, so margins, spacing and row breaks are all
 * compared exactly. In the first test the text alone decides what stays whole; the second also
 * passes the numbers of lines that must not be wrapped.
 */
#include "src/ask/answer_layout.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessarin::ask {
namespace {

std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// `n` words of two or three characters ("w0x w1 w2 w3x ..."), one space between them.
std::string words(std::size_t n) {
    std::string out;
    // The digit starts again after ten words and every third word gets the x: word 3 is "w3x",
    // word 10 is "w0" and word 12 is "w2x".
    for (std::size_t i = 0; i < n; ++i) out += (i ? " w" : "w") + std::to_string(i % 10) + (i % 3 ? "" : "x");
    return out;
}

std::string rows(const std::vector<std::string>& lines) {
    std::string out;
    // LF goes between rows only, so no rows give an empty string and a final LF in the result
    // would fail the comparison.
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
    return out;
}

TEST(AskAnswerLayout, WrapsAtWordsKeepingIndentAndFormulas) {
    const std::string seventy_six = repeat("a", 76);
    const std::string formula = "$$" + repeat("x+", 50) + "1$$";
    const std::string word = repeat("b", 100);
    const std::string item = "    - " + repeat("item ", 20);  // 106 characters
    struct Case {
        const char* name;
        std::string text;
        // A wrapped row has room for the width less four characters after its two-space margin: 76
        // at width 80, 36 at width 40. An indent uses up part of that room.
        std::uint16_t width;
        std::vector<std::string> expected;
    };
    // Seven "word" with single spaces take 34 of 36 and an eighth would make 39, so the row ends
    // after seven. Two words of sixteen "a" and one U+00E9 are 35 characters but 37 bytes: they
    // share a row only because characters are counted. The list item fills 4 + 2 + 69 = 75 of 76,
    // and its next row takes up the indent of 4, under the dash.
    const std::vector<Case> cases = {
        {"empty text", "", 80, {}},
        {"a final LF adds no row", "a\n", 80, {"  a"}},
        {"an empty line is the margin", "a\n\nb", 80, {"  a", "  ", "  b"}},
        {"CR LF ends a line", "a\r\nb\r\n", 80, {"  a", "  b"}},
        {"a lone CR stays", "a\rb", 80, {"  a\rb"}},
        {"exactly the room", seventy_six, 80, {"  " + seventy_six}},
        {"one past the room", seventy_six + "a c", 80, {"  " + seventy_six + "a", "  c"}},
        {"a line that fits keeps its spacing", "  a   b  ", 80, {"    a   b  "}},
        {"wrapped spacing collapses",
         repeat("word   ", 15),
         40,
         {"  word word word word word word word", "  word word word word word word word", "  word"}},
        {"a formula stays whole", formula, 80, {"  " + formula}},
        {"an indented formula too", "    " + formula, 80, {"      " + formula}},
        {"a list item keeps its indent",
         item,
         80,
         {"      - item item item item item item item item item item item item item item",
          "      item item item item item item"}},
        {"a tab is one space of indent",
         "\t" + repeat("ab ", 30),
         40,
         {"   ab ab ab ab ab ab ab ab ab ab ab ab", "   ab ab ab ab ab ab ab ab ab ab ab ab", "   ab ab ab ab ab ab"}},
        {"U+3000 is three",
         "\u3000" + repeat("ab ", 14),
         40,
         {"     ab ab ab ab ab ab ab ab ab ab ab", "     ab ab ab"}},
        {"a long word stands alone", word, 80, {"  " + word}},
        {"a long word after others", "a " + word + " c", 80, {"  a", "  " + word, "  c"}},
        {"wide characters count one each", repeat("\u6f22", 76), 80, {"  " + repeat("\u6f22", 76)}},
        {"wide characters wrap by count",
         repeat("\u6f22\u6f22 ", 30),
         40,
         {"  " + repeat("\u6f22\u6f22 ", 11) + "\u6f22\u6f22", "  " + repeat("\u6f22\u6f22 ", 11) + "\u6f22\u6f22",
          "  " + repeat("\u6f22\u6f22 ", 5) + "\u6f22\u6f22"}},
        {"a block of ASCII before a wider character counts by characters",
         repeat(repeat("a", 16) + "\u00e9 ", 4),
         40,
         {"  " + repeat("a", 16) + "\u00e9 " + repeat("a", 16) + "\u00e9",
          "  " + repeat("a", 16) + "\u00e9 " + repeat("a", 16) + "\u00e9"}},
        {"a byte that is no UTF-8 counts one",
         repeat("\xff\xfe ", 30),
         40,
         {"  " + repeat("\xff\xfe ", 11) + "\xff\xfe", "  " + repeat("\xff\xfe ", 11) + "\xff\xfe",
          "  " + repeat("\xff\xfe ", 5) + "\xff\xfe"}},
        {"white space only gives its indent", repeat(" ", 200), 80, {"  " + repeat(" ", 200)}},
        {"several lines",
         words(5) + "\n" + words(30),
         40,
         {"  " + words(5), "  w0x w1 w2 w3x w4 w5 w6x w7 w8 w9x w0", "  w1 w2x w3 w4 w5x w6 w7 w8x w9 w0 w1x",
          "  w2 w3 w4x w5 w6 w7x w8 w9"}},
    };
    for (const auto& c : cases) EXPECT_EQ(layout_answer_text(c.text, c.width), rows(c.expected)) << c.name;
}

TEST(AskAnswerLayout, LinesNamedAsFormulasStayWhole) {
    // A converted formula has lost its "$$": only its line number tells.
    const std::string formula = "  " + repeat("x + ", 25) + "1";  // 103 characters
    // Fifteen words take 74 of the 76 characters and a sixteenth would make 79, hence rows of
    // fifteen and five.
    const std::string prose = repeat("word ", 20);                // 100 characters
    struct Case {
        const char* name;
        std::string text;
        // Numbers count from zero over the lines of the input, not the rows: in the {1} case the
        // prose above already takes two rows, yet 1 still names the formula.
        std::vector<std::size_t> display;
        std::vector<std::string> expected;
    };
    // Unnamed, the formula has 2 of indent and 73 characters in its first row; the next " +" would
    // make 77, so the plus opens the second row, which repeats the indent.
    const std::vector<Case> cases = {
        {"a named line is one row", formula, {0}, {"  " + formula}},
        {"an unnamed one wraps", formula, {}, {"    " + repeat("x + ", 18) + "x", "    " + repeat("+ x ", 6) + "+ 1"}},
        {"only the named line",
         prose + "\n" + formula + "\n" + prose,
         {1},
         {"  " + repeat("word ", 14) + "word", "  " + repeat("word ", 4) + "word", "  " + formula,
          "  " + repeat("word ", 14) + "word", "  " + repeat("word ", 4) + "word"}},
        {"numbers past the text change nothing", "a", {3}, {"  a"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(layout_answer_text(c.text, 80, c.display), rows(c.expected)) << c.name;
    }
}

}  // namespace
}  // namespace tessarin::ask
