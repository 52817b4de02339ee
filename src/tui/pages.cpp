/*
 * Keeps track of which page covers the workbench, hands it the keys and draws it. One overlay is
 * open at a time; a wipe dialog also keeps in `overlay_back` the page it was opened from, which is
 * drawn behind it and returns when the dialog is cancelled. Help and Usage are plain text moved by
 * the answer view's scroll, while Options and the list page handle their own keys and drawing.
 * `page_key` gives back an action when it has used the key and none when the key is still free for
 * the caller.
 */
#include "src/tui/pages.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "l10n/render.hpp"
#include "src/tui/answer_view.hpp"
#include "src/tui/app.hpp"
#include "src/tui/query_list.hpp"
#include "src/tui/options_page.hpp"
#include "src/ui/lines.hpp"
#include "term/border.hpp"
#include "term/paragraph.hpp"
#include "term/width.hpp"

namespace tessarin::tui {

namespace pages {

namespace {

using term::Modifier;
using term::Rect;
using term::saturating_add;
using term::saturating_sub;
using term::TextLine;
using term::TextRun;
using term::TextStyle;
using ui::appearance::BorderStyle;
using view::clamp16;
using view::Rule;

constexpr std::uint16_t DIM_ABOVE = 86;
constexpr std::uint16_t DIALOG_MIN_WIDTH = 20;
constexpr std::uint16_t DIALOG_MAX_WIDTH = 58;

const term::BorderSet& border_set(const view::Appearance& look) {
    if (!look.unicode) return term::ASCII_BORDER;
    switch (look.settings.borders) {
        case BorderStyle::rounded:
            return term::ROUNDED_BORDER;
        case BorderStyle::double_line:
            return term::DOUBLE_BORDER;
        case BorderStyle::plain:
        case BorderStyle::none:
            // No borders still needs a set, because the dialog draws its top line even then.
            break;
    }
    return term::PLAIN_BORDER;
}

// The free columns on either side of the dialog's text, inside the border.
std::uint16_t padding_of(const view::Appearance& look) {
    switch (look.settings.density) {
        case ui::appearance::Density::compact:
            return 1;
        case ui::appearance::Density::comfortable:
            return 2;
        case ui::appearance::Density::spacious:
            return 3;
    }
    return 2;
}

std::vector<TextLine> help_lines() {
    std::vector<TextLine> lines;
    const std::string help = render_message_id("tui-help");
    for (std::string_view line : ui::lines::split_lines(help)) lines.push_back(view::example_lines(line));
    return lines;
}

void draw_back_page(term::Frame& frame, App& app, Overlay page, const Rect& body, const view::Appearance& look) {
    switch (page) {
        case Overlay::Options:
            draw_settings_page(frame, app, body, look);
            break;
        case Overlay::Help:
            draw_text_page(frame, app, render_message_id("tui-title-help"), help_lines(), body, look);
            break;
        case Overlay::Usage:
            // As long as there are no lines, a working note stands under the same title.
            if (app.pages.usage_lines.empty()) {
                const std::vector<TextLine> working{TextLine{
                    {TextRun{render_message_id("tui-title-working"), view::rule_style(Rule::muted, look)}}, {}, {}}};
                draw_text_page(frame, app, render_message_id("tui-title-usage"), working, body, look);
            } else {
                const std::vector<TextLine> lines = app.pages.usage_lines;
                draw_text_page(frame, app, render_message_id("tui-title-usage"), lines, body, look);
            }
            break;
        case Overlay::ListPage:
            app.list.draw_history_page(frame.buffer, app, body, look);
            break;
        // The dialogs are no back pages; `draw_page` sends them to `draw_wipe_confirmation`
        // instead.
        case Overlay::WipeHistory:
        case Overlay::WipeAnswers:
            break;
    }
}

}  // namespace

void draw_text_page(term::Frame& frame, App& app, std::string_view title, std::span<const TextLine> lines,
                    const Rect& body, const view::Appearance& look) {
    const std::vector<view::RowItem> heading{
        view::RowItem{TextRun{std::string(title) + " ", TextStyle{}.adding(Modifier::bold)}, std::nullopt}};
    const Rect inner = view::popup(frame.buffer, app.click_regions, body, heading, {}, look);
    // The blank line above the text is part of what scrolls, so it moves out of view with the
    // first lines.
    std::vector<TextLine> page{TextLine{}};
    page.insert(page.end(), lines.begin(), lines.end());
    // Drawn by the answer view, whose scroll `page_key` moves and `toggle` sets to 0.
    app.answer.draw_scrolled(frame, page, inner.inset({.left = 2, .right = 1}), look);
}

void dim_background(term::Buffer& buffer, const Rect& area) {
    // Clipped to the buffer because the loops below address its cells directly.
    const Rect a = area.intersection(buffer.area());
    // Up to 86 columns the background is blanked and not dimmed: at 80 columns the dialog stands
    // alone, at 120 the page shows around it.
    if (a.width <= DIM_ABOVE) {
        buffer.clear(a);
        return;
    }
    for (std::uint16_t y = a.y; y < a.bottom(); ++y) {
        for (std::uint16_t x = a.x; x < a.right(); ++x) {
            term::Cell& cell = buffer.at(x, y);
            // The text colour is dropped so that nothing bright stands out behind the dialog; the
            // background colour and the other modifiers stay.
            cell.fg = term::TermColor{};
            cell.modifiers = cell.modifiers | Modifier::dim;
        }
    }
}

void draw_wipe_confirmation(term::Buffer& buffer, App& app, bool history, const Rect& area,
                            const view::Appearance& look) {
    const std::string title = render_message_id(history ? "tui-wipe-history-title" : "tui-wipe-answers-title");
    const std::string message = render_text_to_string(
        Text::message(history ? "tui-wipe-history" : "tui-wipe-answers")
            .arg("count", static_cast<double>(history ? app.list.entries.size() : app.stats.answer_files)));

    const bool borders = look.settings.borders != BorderStyle::none;
    const std::uint16_t b = borders ? 1 : 0;
    // Two columns are left on each side within the limits: 100 columns give 96, held at 58, 50
    // give 46, and 20 give 16, raised to 20.
    const std::uint16_t w =
        std::min(std::max<std::uint16_t>(saturating_sub(area.width, 4), DIALOG_MIN_WIDTH), DIALOG_MAX_WIDTH);
    // The bottom border adds a row, so with enough height the inside has six rows either way: 8 -
    // 1 - 1 or 7 - 1 - 0.
    const std::uint16_t h = static_cast<std::uint16_t>(7 + b);
    const Rect dialog = area.centered(w, h);
    // Overlapping regions are added from the outside in: the `Dismiss` of `draw_page` when a page
    // lies behind, then the dialog, then its buttons.
    app.add_click_region(click::Area{click::Area::Kind::popup}, dialog);
    buffer.clear(dialog);

    const TextStyle line_style = view::rule_style(Rule::emphasis, look);
    term::draw_border(buffer, dialog, border_set(look), borders ? term::Sides::all : term::Sides::top, line_style);
    buffer.set_string(saturating_add(dialog.x, b), dialog.y, " " + title + " ", view::rule_style(Rule::warning, look),
                      saturating_sub(w, static_cast<std::uint16_t>(2 * b)));

    const std::uint16_t pad = padding_of(look);
    const auto side = static_cast<std::uint16_t>(b + pad);
    const Rect inside = dialog.inset({.left = side, .top = 1, .right = side, .bottom = b});
    // The message, a free row, the buttons.
    const std::uint16_t message_rows = std::max<std::uint16_t>(saturating_sub(inside.height, 2), 2);
    // The six inner rows become four for the message, one free and one for the buttons.
    const std::vector<term::Constraint> rows{term::Length(message_rows), term::Length(1), term::Length(1)};
    const auto parts = term::split_vertical(inside, rows);
    const Rect message_rect = parts[0];
    const Rect buttons = parts[2];

    std::string fitted;
    for (const std::string& word : ui::lines::fitted_words(message, inside.width)) {
        if (!fitted.empty()) fitted += ' ';
        fitted += word;
    }
    term::Paragraph paragraph{{TextLine{{TextRun{fitted, {}}}, {}, {}}}, term::Alignment::left, true};
    paragraph.render(buffer, message_rect);

    const std::string yes = " " + render_message_id("tui-wipe-yes") + " ";
    const std::string no = " " + render_message_id("tui-wipe-no") + " ";
    const std::uint16_t yes_w = clamp16(term::display_width(yes));
    const std::uint16_t no_w = clamp16(term::display_width(no));
    const std::vector<term::Constraint> columns{term::Length(yes_w), term::Length(2), term::Length(no_w)};
    const auto pair = term::split_horizontal(buttons, columns, term::Flex::center);
    const std::uint16_t yes_x = pair[0].x;
    const std::uint16_t no_x = pair[2].x;
    // Reversed as well as coloured, so the buttons can be made out on a screen without colour.
    const TextStyle pressed = TextStyle{}.adding(Modifier::bold | Modifier::reversed);
    // The width is measured up to the dialog's right edge, so a long translation is not written
    // past it.
    buffer.set_string(yes_x, buttons.y, yes, view::rule_style(Rule::warning, look).patch(pressed),
                      saturating_sub(dialog.right(), yes_x));
    buffer.set_string(no_x, buttons.y, no, view::rule_style(Rule::emphasis, look).patch(pressed),
                      saturating_sub(dialog.right(), no_x));
    // The regions are the same parts the texts were placed by; the part between them, index 1, is
    // the gap of two columns.
    app.add_click_region(click::Wipe{true}, pair[0]);
    app.add_click_region(click::Wipe{false}, pair[2]);
}

}  // namespace pages

// ---- which page is open ----------------------------------------------------------------

void OverlayPages::open_wipe(Overlay wipe) {
    // Worked out before `overlay` is replaced. Opened from anywhere else, the dialog remembers
    // nothing and cancelling it leaves no page open.
    const bool back = overlay == Overlay::Options || overlay == Overlay::ListPage;
    overlay_back = back ? overlay : std::nullopt;
    overlay = wipe;
}

void OverlayPages::close_wipe() {
    overlay = overlay_back;
    overlay_back.reset();
}

void OverlayPages::toggle(App& app, Overlay page) {
    // Asking for the page that is already open closes it. The scroll starts over because the text
    // pages share it with the answer, and a remembered page is dropped so that a later
    // `close_wipe` cannot bring it back.
    overlay = overlay == page ? std::nullopt : std::optional<Overlay>(page);
    app.answer.scroll = 0;
    overlay_back.reset();
}

std::optional<Action> OverlayPages::page_key(App& app, const term::KeyEvent& key, bool ctrl, bool alt) {
    using term::KeyCode;
    if (!overlay) return std::nullopt;
    switch (*overlay) {
        case Overlay::Help:
        case Overlay::Usage: {
            int delta = 0;
            if (key.code == KeyCode::enter || key.code == KeyCode::esc) {
                overlay.reset();
                return Action{};
            }
            // With Ctrl held the arrows do not scroll; `delta` stays 0 and they are treated like
            // any other key below.
            if (key.code == KeyCode::up && !ctrl) delta = -1;
            if (key.code == KeyCode::down && !ctrl) delta = 1;
            if (key.code == KeyCode::page_up) delta = -8;
            if (key.code == KeyCode::page_down) delta = 8;
            if (delta != 0) {
                app.answer.scroll_by(delta);
                return Action{};
            }
            // Any other key closes the page and is reported as not used, so the same press can
            // still do its work in the workbench.
            overlay.reset();
            return std::nullopt;
        }
        case Overlay::Options:
            // The page returns an action for each key, if only an empty one, so no key gets past
            // it.
            return app.options.key(app, key);
        case Overlay::ListPage:
            return app.list.list_key(app, key.code, key.ch, ctrl, false);
        case Overlay::WipeHistory:
        case Overlay::WipeAnswers:
            // Only y or Y without Ctrl and Alt wipes. Any other key, Enter included, cancels and
            // returns to the page behind.
            if (key.code == KeyCode::character && (key.ch == U'y' || key.ch == U'Y') && !ctrl && !alt) {
                app.wipe();
            } else {
                close_wipe();
            }
            return Action{};
    }
    return std::nullopt;
}

// ---- drawing --------------------------------------------------------------------------

void OverlayPages::draw_page(term::Frame& frame, App& app, const term::Rect& body, const view::Appearance& look) {
    using namespace pages;
    if (!overlay) return;
    const Overlay page = *overlay;
    if (page != Overlay::WipeHistory && page != Overlay::WipeAnswers) {
        draw_back_page(frame, app, page, body, look);
        return;
    }
    if (overlay_back == Overlay::Options || overlay_back == Overlay::ListPage) {
        draw_back_page(frame, app, *overlay_back, body, look);
        // The page behind only shows; its regions take no clicks.
        app.click_regions.clear();
        app.add_click_region(click::Dismiss{}, frame.area());
        // Dimming comes after the page behind and before the dialog, which would otherwise be
        // dimmed or blanked too.
        dim_background(frame.buffer, frame.area());
    }
    // Given the whole frame and not `body`, so the dialog is centred on the screen.
    draw_wipe_confirmation(frame.buffer, app, page == Overlay::WipeHistory, frame.area(), look);
}

}  // namespace tessarin::tui
