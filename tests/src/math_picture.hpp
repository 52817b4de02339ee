#pragma once

// Laid-out expressions as text, so tests state whole pictures in one line:
// the rows joined by "\n", and beside them one class letter per column.

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

#include "src/ui/canvas.hpp"
#include "src/ui/math/layout.hpp"
#include "syntax/parser.hpp"

namespace tessarin::ui::math::testing {

/// N Number, S String, F Function, C Call, n Name, K Constant, k Keyword,
/// o Operator, p Punctuation, a Parameter, E Error, "." no class.
inline char class_letter(std::uint8_t cls) {
    constexpr std::string_view kLetters = "NSFCnKkopaE";
    return cls < kLetters.size() ? kLetters[cls] : '.';
}

struct Picture {
    std::string rows;     ///< joined by "\n"
    std::string classes;  ///< one letter per column, rows joined by "\n"
    std::size_t baseline = 0;
    std::string breaks;  ///< the texts of spans that allow a break before them, joined by "|"
};

/// The picture of `box`; also checks that every row has the width the box
/// carries and that the baseline is one of its rows.
inline Picture picture(const MathBox& box) {
    Picture out;
    out.baseline = box.baseline;
    EXPECT_FALSE(box.lines.empty());
    EXPECT_LT(box.baseline, box.lines.size());
    for (std::size_t r = 0; r < box.lines.size(); ++r) {
        if (r > 0) {
            out.rows += '\n';
            out.classes += '\n';
        }
        EXPECT_EQ(row_width(box.lines[r]), box.width) << "row " << r << " against the width the box carries";
        for (const auto& span : box.lines[r]) {
            out.rows += span.text;
            out.classes.append(canvas::display_width(span.text), class_letter(span.token_class));
            if (span.break_before) out.breaks += (out.breaks.empty() ? "" : "|") + span.text;
        }
    }
    return out;
}

/// The first statement of `query` laid out as a whole statement.
inline Picture picture_of(std::string_view query, bool stacked) {
    auto parsed = syntax::parse_query(query);
    if (!parsed || parsed->empty()) {
        ADD_FAILURE() << "does not parse: " << query;
        return {};
    }
    return picture(layout_node(MathContext{stacked}, parsed->front(), true));
}

/// The modes a picture is checked in.
enum class LayoutMode { both, stacked, line };

/// A query, the mode it is laid out in, and its picture; `classes` is only
/// compared when given.
struct LayoutCase {
    std::string_view query;
    LayoutMode mode;
    std::string_view rows;
    std::size_t baseline = 0;
    std::string_view classes = "";
};

/// Checks each case's picture as a whole statement in its modes.
inline void expect_pictures(std::span<const LayoutCase> cases) {
    for (const auto& c : cases) {
        for (bool stacked : {true, false}) {
            if ((c.mode == LayoutMode::stacked && !stacked) || (c.mode == LayoutMode::line && stacked)) continue;
            const Picture p = picture_of(c.query, stacked);
            const char* mode = stacked ? " (stacked)" : " (one line)";
            EXPECT_EQ(p.rows, c.rows) << c.query << mode;
            EXPECT_EQ(p.baseline, c.baseline) << c.query << mode;
            if (!c.classes.empty()) {
                EXPECT_EQ(p.classes, c.classes) << c.query << mode;
            }
        }
    }
}

}  // namespace tessarin::ui::math::testing
