/*
 * Checks the integer geometry of the screen: rectangles, their division into rows and columns, and
 * the place of a scrollbar thumb. Coordinates are 16-bit and stop at 65535 instead of wrapping,
 * and the splitting and centring cases rely on rectangles that keep to this. Apart from the
 * scrollbar drawn into a buffer at the end, the tests compare plain values.
 */
#include <gtest/gtest.h>

#include <vector>

#include "term/rect.hpp"
#include "term/scrollbar.hpp"

namespace tessarin::term {
namespace {

// Sums stop at 65535 and differences at 0, so 65535 + 1 stays 65535 and 0 - 1 gives 0.
TEST(Rect, ArithmeticSaturatesAtBothEnds) {
    struct Case {
        std::uint16_t a, b, sum, difference;
    };
    for (const Case& c : std::vector<Case>{
             {0, 0, 0, 0},
             {0, 1, 1, 0},
             {5, 3, 8, 2},
             {65535, 1, 65535, 65534},
             {65534, 1, 65535, 65533},
             {65535, 65535, 65535, 0},
             {1, 65535, 65535, 0},
         }) {
        EXPECT_EQ(saturating_add(c.a, c.b), c.sum) << c.a << " + " << c.b;
        EXPECT_EQ(saturating_sub(c.a, c.b), c.difference) << c.a << " - " << c.b;
    }
}

// The position is kept and the size gives way: at x 65000 a width of 1000 becomes 535, as 65000 +
// 535 = 65535.
TEST(Rect, PositionPlusSizeIsCutAt65535) {
    struct Case {
        Rect made, expected;
    };
    for (const Case& c : std::vector<Case>{
             {Rect(10, 20, 30, 40), Rect(10, 20, 30, 40)},
             {Rect(65000, 0, 1000, 5), Rect(65000, 0, 535, 5)},
             {Rect(0, 65535, 7, 9), Rect(0, 65535, 7, 0)},
             {Rect(65535, 65535, 65535, 65535), Rect(65535, 65535, 0, 0)},
             {Rect(0, 0, 65535, 65535), Rect(0, 0, 65535, 65535)},
         }) {
        EXPECT_EQ(c.made, c.expected);
        EXPECT_LE(unsigned{c.made.x} + c.made.width, 65535u);
        EXPECT_LE(unsigned{c.made.y} + c.made.height, 65535u);
    }
    EXPECT_EQ(Rect(65000, 10, 535, 3).right(), 65535);
}

TEST(Rect, InnerAndIntersection) {
    // The margins count on both sides: x 2 + 1 = 3, y 3 + 2 = 5, width 10 - 2 = 8 and height 6 - 4
    // = 2.
    EXPECT_EQ(Rect(2, 3, 10, 6).inner(1, 2), Rect(3, 5, 8, 2));
    EXPECT_TRUE(Rect(2, 3, 1, 6).inner(1, 0).empty());
    EXPECT_EQ(Rect(0, 0, 10, 10).intersection(Rect(5, 8, 10, 10)), Rect(5, 8, 5, 2));
    // The right edge is not part of a rectangle, so one that ends at 4 and one that starts at 4
    // share no cell.
    EXPECT_TRUE(Rect(0, 0, 4, 4).intersection(Rect(4, 0, 2, 2)).empty());
}

TEST(SplitVertical, StripesFollowTheConstraintsInOrder) {
    struct Case {
        const char* what;
        Rect area;
        std::vector<Constraint> constraints;
        std::vector<Rect> stripes;
    };
    // In the first case the constraints ask for 1 + 3 + 1 of 29 rows, and the 24 left over go to
    // the Min, which gets 27. With only 3 rows, the Length takes 1, the Min gets the remaining 2
    // and the footer gets none. It still has its stripe, of height 0, so results can be matched to
    // constraints by index.
    const std::vector<Case> cases = {
        {"header, body, footer",
         Rect(1, 1, 98, 29),
         {Length(1), Min(3), Length(1)},
         {Rect(1, 1, 98, 1), Rect(1, 2, 98, 27), Rect(1, 29, 98, 1)}},
        {"exactly enough",
         Rect(0, 0, 5, 5),
         {Length(1), Min(3), Length(1)},
         {Rect(0, 0, 5, 1), Rect(0, 1, 5, 3), Rect(0, 4, 5, 1)}},
        {"too small: the later stripes shrink first",
         Rect(0, 0, 5, 3),
         {Length(1), Min(3), Length(1)},
         {Rect(0, 0, 5, 1), Rect(0, 1, 5, 2), Rect(0, 3, 5, 0)}},
        {"no rows at all", Rect(0, 7, 5, 0), {Length(2), Min(3)}, {Rect(0, 7, 5, 0), Rect(0, 7, 5, 0)}},
        {"the first Min takes the rest", Rect(0, 0, 4, 10), {Min(1), Min(2)}, {Rect(0, 0, 4, 8), Rect(0, 8, 4, 2)}},
        {"without a Min the rest stays unused",
         Rect(0, 0, 4, 10),
         {Length(2), Length(3)},
         {Rect(0, 0, 4, 2), Rect(0, 2, 4, 3)}},
        {"input and rest, compact", Rect(1, 1, 38, 8), {Length(2), Min(3)}, {Rect(1, 1, 38, 2), Rect(1, 3, 38, 6)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(split_vertical(c.area, c.constraints), c.stripes) << c.what;
    }
}

TEST(Rect, InsetAndCentered) {
    struct Case {
        const char* what;
        Rect made, expected;
    };
    // In the first case the width is 10 - 2 - 1 = 7 and the height 6 - 1 - 3 = 2. When the margins
    // are too large the size stops at 0, but the position still moves by the left or top margin.
    // Centring halves the spare cells and rounds down: (10 - 5) / 2 = 2, so x goes from 1 to 3.
    const std::vector<Case> cases = {
        {"each side its own margin", Rect(2, 3, 10, 6).inset({.left = 2, .top = 1, .right = 1, .bottom = 3}),
         Rect(4, 4, 7, 2)},
        {"margins wider than the rectangle", Rect(2, 3, 2, 6).inset({.left = 2, .right = 1}), Rect(4, 3, 0, 6)},
        {"margins taller than the rectangle", Rect(0, 0, 5, 2).inset({.top = 1, .bottom = 2}), Rect(0, 1, 5, 0)},
        {"no margins", Rect(1, 1, 3, 3).inset({}), Rect(1, 1, 3, 3)},
        {"centred, the odd cell right and below", Rect(1, 2, 10, 7).centered(5, 2), Rect(3, 4, 5, 2)},
        {"centred, as large as the rectangle at most", Rect(4, 4, 6, 3).centered(9, 9), Rect(4, 4, 6, 3)},
        {"centred across only", Rect(1, 1, 98, 29).centered_horizontally(80), Rect(10, 1, 80, 29)},
        {"centred near the far edge", Rect(65530, 0, 5, 1).centered(1, 1), Rect(65532, 0, 1, 1)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.made, c.expected) << c.what;
}

TEST(SplitHorizontal, ColumnsFollowTheConstraintsAndTheFlex) {
    struct Case {
        const char* what;
        Rect area;
        std::vector<Constraint> constraints;
        Flex flex;
        std::vector<Rect> columns;
    };
    // In the centred case the columns need 11 of 20 cells; half of the 9 spare ones, rounded down,
    // is 4, so the first column starts at 1 + 4 = 5. A Min uses up the spare cells, which leaves
    // nothing to centre.
    const std::vector<Case> cases = {
        {"label, gap, rest",
         Rect(2, 5, 20, 1),
         {Length(6), Length(2), Min(4)},
         Flex::start,
         {Rect(2, 5, 6, 1), Rect(8, 5, 2, 1), Rect(10, 5, 12, 1)}},
        {"without a Min the rest stays right",
         Rect(0, 0, 10, 2),
         {Length(3), Length(2)},
         Flex::start,
         {Rect(0, 0, 3, 2), Rect(3, 0, 2, 2)}},
        {"centred: half the rest on the left, rounded down",
         Rect(1, 3, 20, 1),
         {Length(5), Length(2), Length(4)},
         Flex::center,
         {Rect(5, 3, 5, 1), Rect(10, 3, 2, 1), Rect(12, 3, 4, 1)}},
        {"a Min takes the rest even when centred",
         Rect(0, 0, 10, 1),
         {Length(2), Min(1)},
         Flex::center,
         {Rect(0, 0, 2, 1), Rect(2, 0, 8, 1)}},
        {"too narrow: the later columns shrink first",
         Rect(0, 0, 6, 1),
         {Length(4), Length(2), Length(3)},
         Flex::center,
         {Rect(0, 0, 4, 1), Rect(4, 0, 2, 1), Rect(6, 0, 0, 1)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(split_horizontal(c.area, c.constraints, c.flex), c.columns) << c.what;
    }
    // Rows centre the same way.
    const std::vector<Constraint> rows{Length(2), Length(1)};
    // Three of ten rows are used, and half of the remaining seven, rounded down, puts the first
    // stripe at row 3.
    EXPECT_EQ(split_vertical(Rect(0, 0, 4, 10), rows, Flex::center),
              (std::vector<Rect>{Rect(0, 3, 4, 2), Rect(0, 5, 4, 1)}));
}

TEST(Scrollbar, ThumbAtStartMiddleAndEnd) {
    struct Case {
        std::uint16_t track;
        std::size_t positions, position;
        Thumb thumb;
    };
    // A thumb is its start and its length. Ten rows with 10 further scroll positions make 20 rows
    // in all, so half the track, 5 rows, is thumb. The other 5 rows are its travel: position 5 of
    // 10 gives 2.5, rounded up to 3. With 990 positions the length would round to nothing, so it
    // is held at 1 and the travel is 9.
    for (const Case& c : std::vector<Case>{
             {10, 10, 0, {0, 5}},   // half the rows are shown
             {10, 10, 5, {3, 5}},   // 2.5 rounds up
             {10, 10, 10, {5, 5}},  // the end
             {10, 10, 99, {5, 5}},  // past the end is the end
             {10, 990, 0, {0, 1}},  // never shorter than a row
             {10, 990, 495, {5, 1}},
             {10, 990, 990, {9, 1}},
             {8, 0, 0, {0, 8}},  // nothing to scroll: the whole track
             {0, 5, 2, {0, 0}},
             {6, 3, 1, {1, 4}},
         }) {
        EXPECT_EQ(scrollbar_thumb(c.track, c.positions, c.position), c.thumb)
            << c.track << " rows, " << c.positions << " positions, at " << c.position;
    }
}

// Six rows with six positions give a thumb of 3 rows, and at the last position it starts at row 3.
// The middle a in row 0 survives because the rest of the track is left as it was.
TEST(Scrollbar, DrawsOnlyTheThumb) {
    Buffer buffer(Rect(0, 0, 3, 6));
    buffer.set_string(0, 0, "aaa", {});
    Scrollbar bar{"#", TextStyle{}.adding(Modifier::bold), 6, 6};
    bar.render(buffer, Rect(1, 0, 1, 6));
    EXPECT_EQ(buffer.rows(), (std::vector<std::string>{"aaa", "   ", "   ", " # ", " # ", " # "}));
    EXPECT_TRUE(buffer.at(1, 5).modifiers.has(Modifier::bold));
}

}  // namespace
}  // namespace tessarin::term
