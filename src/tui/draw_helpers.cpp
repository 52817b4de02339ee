/*
 * Turns the appearance settings into styles and glyphs, and lays out rows of items so that a
 * clickable item's cells and its click region come from the same numbers. Popups and section
 * titles both go through the heading row, which paints a rule and then lays its left and right
 * items over it. Widths are 16-bit counts of terminal columns that saturate rather than wrap.
 * Click regions are only appended, and a press goes to the last one registered, so the order of
 * the calls decides which region wins.
 */
#include "src/tui/draw_helpers.hpp"

#include <algorithm>

#include "l10n/render.hpp"
#include "src/ui/lines.hpp"
#include "term/width.hpp"

namespace tessarin::tui::view {

namespace {

using term::Modifier;
using term::TermColor;
using term::TextStyle;
using ui::appearance::ColorMode;
using ui::appearance::Role;

constexpr std::uint16_t POPUP_MAX_WIDTH = 78;

TextStyle fg_of(std::optional<TermColor> color) { return TextStyle{}.with_fg(color); }
TextStyle named(TermColor::Kind kind) { return fg_of(TermColor::named(kind)); }
TextStyle attr(Modifier m) { return TextStyle{}.adding(m); }

}  // namespace

// The inner switches have no default; a rule or mode outside the enumerators falls out to the
// plain style at the end. As an example, Rule::error is the palette's error colour in bold, red in
// bold under ansi, and bold alone under none.
TextStyle rule_style(Rule rule, const Appearance& look) {
    const auto role = [&](Role r) { return fg_of(look.palette[r]); };
    switch (look.color_mode) {
        case ColorMode::palette:
            switch (rule) {
                case Rule::muted:
                    return role(Role::muted);
                case Rule::emphasis:
                    return role(Role::accent);
                case Rule::separator:
                    return role(Role::border);
                case Rule::warning:
                    return role(Role::warning).adding(Modifier::bold);
                case Rule::error:
                    return role(Role::error).adding(Modifier::bold);
                case Rule::hint:
                    return role(Role::warning);
                case Rule::function:
                    return role(Role::function);
            }
            break;
        case ColorMode::ansi:
            switch (rule) {
                case Rule::muted:
                case Rule::separator:
                    return attr(Modifier::dim);
                case Rule::emphasis:
                case Rule::hint:
                    return named(TermColor::Kind::yellow);
                case Rule::warning:
                    return named(TermColor::Kind::yellow).adding(Modifier::bold);
                case Rule::error:
                    return named(TermColor::Kind::red).adding(Modifier::bold);
                case Rule::function:
                    return named(TermColor::Kind::blue);
            }
            break;
        // Emphasis, warning and error look the same here, and hint and function look like plain
        // text, so a caller can't rely on the style alone to tell them apart.
        case ColorMode::none:
            switch (rule) {
                case Rule::muted:
                case Rule::separator:
                    return attr(Modifier::dim);
                case Rule::emphasis:
                case Rule::warning:
                case Rule::error:
                    return attr(Modifier::bold);
                case Rule::hint:
                case Rule::function:
                    return {};
            }
            break;
    }
    return {};
}

// The heading row repeats this glyph once per column, so whatever is returned must be one column
// wide. Without borders it is a space, which keeps the row in place but shows no line.
std::string_view heading_rule_glyph(const Appearance& look) {
    using ui::appearance::BorderStyle;
    switch (look.settings.borders) {
        case BorderStyle::none:
            return " ";
        case BorderStyle::double_line:
            return look.unicode ? "\u2550" : "-";
        case BorderStyle::rounded:
        case BorderStyle::plain:
            break;
    }
    return look.unicode ? "\u2500" : "-";
}

std::pair<std::string_view, Rule> status_glyph(protocol::Status status, const Appearance& look) {
    using protocol::Status;
    const std::string_view glyph = ui::lines::status_glyph(status, look.unicode);
    switch (status) {
        case Status::solved:
            return {glyph, Rule::muted};
        case Status::cut:
        case Status::partial:
        case Status::unevaluated:
            return {glyph, Rule::warning};
        // These leave the switch, so a status that has no case of its own is drawn as an error
        // too.
        case Status::error:
        case Status::unknown:
            break;
    }
    return {glyph, Rule::error};
}

std::string truncate_to_width(std::string_view text, std::size_t max, const Appearance& look) {
    return ui::lines::truncate_to_width(text, max, look.unicode);
}

std::uint16_t items_width(const std::vector<RowItem>& items) {
    std::uint16_t total = 0;
    for (const RowItem& item : items) {
        const std::size_t w = term::display_width(item.span.text);
        // Clamped before the cast, which would otherwise turn a width of 65536 into 0.
        total = term::saturating_add(total, static_cast<std::uint16_t>(std::min<std::size_t>(w, 0xFFFF)));
    }
    return total;
}

void draw_clickable_row(term::Buffer& buffer, std::vector<ClickRegion>& clicks, const term::Rect& rect,
                        const std::vector<RowItem>& items, bool right_align, const Appearance& look) {
    (void)look;
    if (rect.empty()) return;
    const std::uint16_t total = items_width(items);
    std::uint16_t column = rect.x;
    if (right_align) {
        // Tested before the subtraction: 12 columns of items in a rectangle 10 wide at column 0
        // would give -2, which wraps to column 65534.
        if (total > rect.width) return;
        column = static_cast<std::uint16_t>(rect.right() - total);
    }
    for (const RowItem& item : items) {
        const auto width =
            static_cast<std::uint16_t>(std::min<std::size_t>(term::display_width(item.span.text), 0xFFFF));
        // The sum is taken in unsigned so that it can't wrap at 16 bits. Items of 4, 5 and 3
        // columns in a width of 10 draw the first two, and the third stops the row as it would end
        // at 12. Stopping, rather than skipping, keeps a later and narrower item from sliding into
        // the gap.
        if (unsigned{column} + width > rect.right()) break;
        buffer.set_line(column, rect.y, term::TextLine{{item.span}, {}, {}}, width);
        // Registered only after the fit test, so an item that was left out takes no press.
        if (item.target) clicks.push_back(ClickRegion{*item.target, term::Rect(column, rect.y, width, 1)});
        column = term::saturating_add(column, width);
    }
}

void draw_heading_row(term::Buffer& buffer, std::vector<ClickRegion>& clicks, const term::Rect& rect, bool focused,
                      const std::vector<RowItem>& left, const std::vector<RowItem>& right, const Appearance& look) {
    const std::uint16_t start = term::saturating_add(rect.x, 2);
    // Keeps the subtraction below from wrapping; a rectangle of two columns or fewer draws
    // nothing.
    if (start >= rect.right() || rect.height == 0) return;
    const auto usable = static_cast<std::uint16_t>(rect.right() - start);
    const std::string_view glyph = heading_rule_glyph(look);
    std::string rule;
    for (std::uint16_t i = 0; i < usable; ++i) rule.append(glyph);
    // The rule goes first over the whole width, and the items then overwrite it, which leaves it
    // visible only between and beside them.
    buffer.set_string(start, rect.y, rule, rule_style(focused ? Rule::emphasis : Rule::separator, look), usable);
    draw_clickable_row(buffer, clicks, term::Rect(start, rect.y, usable, 1), left, false, look);
    const std::uint16_t left_width = items_width(left);
    // The width counts every left item, even one that didn't fit, so the right items never overlap
    // the left. With 40 usable columns and 12 on the left, the right group gets 28, and one of 30
    // is not drawn.
    if (left_width < usable) {
        const std::uint16_t after = term::saturating_add(start, left_width);
        draw_clickable_row(buffer, clicks,
                           term::Rect(after, rect.y, static_cast<std::uint16_t>(usable - left_width), 1), right, true,
                           look);
    }
}

void draw_section_title(term::Buffer& buffer, std::vector<ClickRegion>& clicks, const term::Rect& rect,
                        std::uint16_t row, std::string_view title, const Appearance& look) {
    // The trailing space keeps the title apart from the rule that follows it.
    std::vector<RowItem> left{RowItem{term::TextRun{std::string(title) + " ", rule_style(Rule::muted, look)}, {}}};
    draw_heading_row(buffer, clicks, term::Rect(rect.x, row, rect.width, 1), false, left, {}, look);
}

term::Rect popup(term::Buffer& buffer, std::vector<ClickRegion>& clicks, const term::Rect& area,
                 const std::vector<RowItem>& title, std::vector<RowItem> right, const Appearance& look) {
    // All of `area` is cleared, not just the box: in an area of 100 columns the 22 to the right of
    // the popup stay blank.
    buffer.clear(area);
    const term::Rect box(area.x, area.y, std::min(area.width, POPUP_MAX_WIDTH), area.height);
    // Pushed before the heading so that the close button, registered later, wins over it, while
    // presses elsewhere in the box don't reach regions registered earlier.
    clicks.push_back(ClickRegion{click::Area{click::Area::Kind::popup}, box});
    // Added after the caller's items so that it ends the row; it is drawn and clickable only when
    // the whole right group fits.
    right.push_back(RowItem{
        term::TextRun{" " + render_text_to_string(Text::message("tui-close")) + " ", rule_style(Rule::muted, look)},
        ClickTarget{click::Dismiss{}}});
    draw_heading_row(buffer, clicks, term::Rect(box.x, box.y, box.width, 1), true, title, right, look);
    return box.inset({.top = 1});
}

}  // namespace tessarin::tui::view
