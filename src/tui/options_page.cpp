#include "src/tui/options_page.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <utility>

#include "src/config/setting_table.hpp"
#include "l10n/render.hpp"
#include "src/ui/appearance.hpp"
#include "src/ui/canvas.hpp"
#include "term/paragraph.hpp"
#include "term/width.hpp"

namespace tessarin::tui {

namespace {

using protocol::Effort;
using protocol::EffortChoice;
using term::Modifier;
using term::Rect;
using term::saturating_add;
using term::saturating_sub;
using term::TextLine;
using term::TextRun;
using term::TextStyle;
using ui::appearance::AutoSwitch;
using ui::appearance::ColorMode;
using ui::appearance::MathStyle;
using view::Rule;

constexpr std::size_t ROW_EFFORT = 1;
constexpr std::size_t ROW_CLEAR_HISTORY = 16;
constexpr std::size_t ROW_CLEAR_ANSWERS = 17;
constexpr std::uint32_t FIRST_AMOUNT = 10'000;
constexpr std::size_t MAX_AMOUNTS = 19;
constexpr std::size_t LABEL_COLUMNS = 22;
constexpr std::size_t PAGE_LINES = 23;
constexpr std::uint16_t SENTENCE_FROM = 9;
constexpr std::array<std::uint32_t, 6> HISTORY_CHOICES{0, 50, 200, 500, 1000, 5000};
constexpr std::array<std::uint32_t, 7> DAYS_CHOICES{1, 3, 7, 14, 30, 90, 365};

struct OptionRow {
    std::string_view label;
    std::string_view sentence;
};

constexpr std::array<OptionRow, settings::OPTION_ROWS> ROWS{{
    {"tui-set-mode", "tui-about-mode"},
    {"tui-set-effort", "tui-about-effort"},
    {"tui-set-steps", "tui-about-steps"},
    {"tui-set-alternatives", "tui-about-alternatives"},
    {"tui-set-why", "tui-about-why"},
    {"tui-set-detail", "tui-about-detail"},
    {"tui-set-math", "tui-about-math"},
    {"tui-set-panel", "tui-about-panel"},
    {"tui-set-mouse", "tui-about-mouse"},
    {"tui-set-density", "tui-about-density"},
    {"tui-set-borders", "tui-about-borders"},
    {"tui-set-theme", "tui-about-theme"},
    {"tui-set-clipboard", "tui-about-clipboard"},
    {"tui-set-remember", "tui-about-remember"},
    {"tui-set-reuse", "tui-about-reuse"},
    {"tui-set-days", "tui-about-days"},
    {"tui-set-clear-history", "tui-about-clear-history"},
    {"tui-set-clear-answers", "tui-about-clear-answers"},
}};

struct Group {
    std::string_view title;
    std::size_t first, last;
};
constexpr std::array<Group, 3> GROUPS{{
    {"tui-set-group-query", 0, 5},
    {"tui-set-group-look", 6, 12},
    {"tui-set-group-saved", 13, 17},
}};

// The place `step` moves to from `at` in a cycle of `count`.
std::size_t cycle(std::size_t at, std::size_t count, int step) {
    return step < 0 ? (at + count - 1) % count : (at + 1) % count;
}

// The word after `current` in `words` (by `step`); the first one when
// `current` is none of them.
template <typename T, std::size_t N>
std::size_t step_in(const std::array<T, N>& values, T current, int step) {
    const auto it = std::find(values.begin(), values.end(), current);
    const std::size_t at = it == values.end() ? 0 : static_cast<std::size_t>(it - values.begin());
    return cycle(at, N, step);
}

Action save(std::string_view key, std::string value) { return Action{Action::SaveSetting{key, std::move(value)}}; }

// The word `step` away from `current` among the key's words in the settings table.
Action step_word(std::string_view key, std::string_view current, int step) {
    const std::span<const std::string_view> words = config::find_key(key)->allowed;
    const auto it = std::find(words.begin(), words.end(), current);
    const std::size_t at = it == words.end() ? 0 : static_cast<std::size_t>(it - words.begin());
    return save(key, std::string(words[cycle(at, words.size(), step)]));
}

// The preset `step` away from `current`, among the presets within the key's range.
Action step_number(std::string_view key, std::span<const std::uint32_t> presets, std::uint32_t current, int step) {
    const config::NumberRange& range = *config::find_key(key)->range;
    std::vector<std::uint32_t> fixed;
    std::copy_if(presets.begin(), presets.end(), std::back_inserter(fixed),
                 [&](std::uint32_t n) { return n >= range.min && n <= range.max; });
    const std::vector<std::uint32_t> choices = settings::sorted_choices(fixed, current);
    const auto at = static_cast<std::size_t>(std::find(choices.begin(), choices.end(), current) - choices.begin());
    return save(key, std::to_string(choices[cycle(at, choices.size(), step)]));
}

std::string on_off(bool on) { return render_message_id(on ? "tui-on" : "tui-off"); }

std::string level_text(Effort level, std::uint32_t count) {
    return render_text_to_string(Text::message("tui-effort-level")
                                     .arg("level", std::string(protocol::Enum<Effort>::name(level)))
                                     .arg("count", static_cast<double>(count)));
}

std::string effort_text(const App& app) {
    if (!app.effort) return app.effort_label();
    if (const auto* level = std::get_if<EffortChoice::Level>(&app.effort->value)) {
        const auto credits = protocol::Enum<Effort>::credits(level->level);
        if (!credits) return std::string(protocol::Enum<Effort>::name(Effort::unknown));
        return level_text(level->level, *credits);
    }
    const std::uint32_t amount = std::get<EffortChoice::Credits>(app.effort->value).credits;
    if (amount > *protocol::Enum<Effort>::credits(Effort::exhaustive)) return level_text(Effort::exhaustive, amount);
    return render_text_to_string(Text::message("tui-credits").arg("count", static_cast<double>(amount)));
}

template <class E>
std::string word(E value) {
    return std::string(protocol::Enum<E>::name(value));
}

void switch_mode(App& app) {
    app.mode = app.mode == Mode::Query ? Mode::Ask : Mode::Query;
    std::swap(app.line, app.other_line);
    app.cursor = app.line.size();
    app.recall.reset();
    app.unsent_line.clear();
    app.line_from_entry = false;
    app.menu_open = false;
    app.check_line();
}

// One line of the page: a group's title or an option row.
struct PageLine {
    std::optional<std::size_t> row{};
    std::string_view title{};
};

std::vector<PageLine> page_lines() {
    std::vector<PageLine> lines;
    for (const Group& group : GROUPS) {
        if (!lines.empty()) lines.push_back({});
        lines.push_back(PageLine{std::nullopt, group.title});
        for (std::size_t row = group.first; row <= group.last; ++row) lines.push_back(PageLine{row, {}});
    }
    return lines;
}

TextLine row_line(const App& app, std::size_t row, const view::Appearance& look) {
    const bool selected = row == app.option_row;
    const bool action = row == ROW_CLEAR_HISTORY || row == ROW_CLEAR_ANSWERS;
    TextStyle chosen = view::rule_style(Rule::emphasis, look).adding(Modifier::bold);
    if (look.color_mode == ColorMode::none) chosen = chosen.adding(Modifier::reversed);
    const TextStyle label_style = selected ? chosen : TextStyle{};
    std::string label = render_message_id(ROWS[row].label);
    const std::size_t width = term::display_width(label);
    if (width < LABEL_COLUMNS) label.append(LABEL_COLUMNS - width, ' ');
    std::string value = settings::option_value(app, row, look);
    TextStyle value_style = TextStyle{}.adding(Modifier::bold);
    if (action) {
        value_style = view::rule_style(Rule::hint, look);
    } else if (selected) {
        value = look.unicode ? "\u2039 " + value + " \u203A" : "< " + value + " >";
        value_style = view::rule_style(Rule::emphasis, look).adding(Modifier::bold);
    }
    return TextLine{{TextRun{selected ? (look.unicode ? "\u203A " : "> ") : "  ", label_style},
                     TextRun{std::move(label), label_style}, TextRun{std::move(value), value_style}},
                    {},
                    {}};
}

}  // namespace

namespace settings {

std::vector<std::uint32_t> sorted_choices(std::span<const std::uint32_t> choices, std::uint32_t current) {
    std::vector<std::uint32_t> out(choices.begin(), choices.end());
    if (std::find(out.begin(), out.end(), current) == out.end()) out.push_back(current);
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::optional<EffortChoice>> effort_choices(const App& app) {
    std::vector<std::optional<EffortChoice>> choices{std::nullopt};
    for (Effort level : {Effort::quick, Effort::standard, Effort::deep, Effort::exhaustive})
        choices.emplace_back(EffortChoice{EffortChoice::Level{level}});
    if (app.caller) {
        std::uint64_t amount = FIRST_AMOUNT;
        for (std::size_t n = 0; n < MAX_AMOUNTS && amount <= app.caller->max_credits; ++n, amount *= 2)
            choices.emplace_back(EffortChoice{EffortChoice::Credits{static_cast<std::uint32_t>(amount)}});
    }
    if (app.start_effort && std::holds_alternative<EffortChoice::Credits>(app.start_effort->value) &&
        std::find(choices.begin(), choices.end(), app.start_effort) == choices.end())
        choices.push_back(app.start_effort);
    return choices;
}

std::string option_value(const App& app, std::size_t row, const view::Appearance& look) {
    const ui::appearance::UiSettings& s = look.settings;
    switch (row) {
        case 0:
            return render_message_id(app.mode == Mode::Ask ? "tui-mode-ask" : "tui-mode-query");
        case 1:
            return effort_text(app);
        case 2:
            return on_off(app.steps);
        case 3:
            return app.alternatives_on ? std::to_string(app.alternatives) : render_message_id("tui-off");
        case 4:
            return on_off(app.why);
        case 5:
            return std::string(cli::ValueList<cli::Detail>::name(app.detail));
        case 6:
            return render_message_id(s.math == MathStyle::linear ? "tui-math-linear" : "tui-math-typeset");
        case 7:
            switch (s.sidebar) {
                case AutoSwitch::on:
                    return render_message_id("tui-panel-always");
                case AutoSwitch::off:
                    return render_message_id("tui-panel-never");
                case AutoSwitch::automatic:
                    break;
            }
            return render_message_id("tui-panel-auto");
        case 8:
            return on_off(s.mouse);
        case 9:
            return word(s.density);
        case 10:
            return word(s.borders);
        case 11:
            return word(s.theme);
        case 12:
            return word(s.clipboard);
        case 13:
            if (s.history == 0) return render_message_id("tui-off");
            return render_text_to_string(Text::message("tui-queries").arg("count", static_cast<double>(s.history)));
        case 14:
            return on_off(s.cache);
        case 15:
            return render_text_to_string(Text::message("tui-days").arg("count", static_cast<double>(s.cache_days)));
        case ROW_CLEAR_HISTORY:
            return render_text_to_string(
                Text::message("tui-clear-count").arg("count", static_cast<double>(app.stats.queries)));
        case ROW_CLEAR_ANSWERS:
            return render_text_to_string(Text::message("tui-clear-answers-count")
                                             .arg("count", static_cast<double>(app.stats.answer_files))
                                             .arg("size", size_text(app.stats.answer_bytes)));
        default:
            break;
    }
    return {};
}

std::string size_text(std::uint64_t bytes) {
    constexpr std::uint64_t MIB = 1'048'576;
    if (bytes >= MIB) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / static_cast<double>(MIB));
        return text;
    }
    return std::to_string(std::max<std::uint64_t>((bytes + 1023) / 1024, 1)) + " KB";
}

}  // namespace settings

Action App::change_option(std::size_t row, int step) {
    const ui::appearance::UiSettings& s = ui::appearance::appearance().settings;
    switch (row) {
        case 0:
            switch_mode(*this);
            return {};
        case ROW_EFFORT: {
            const auto choices = settings::effort_choices(*this);
            const auto it = std::find(choices.begin(), choices.end(), effort);
            effort = it == choices.end()
                         ? std::nullopt
                         : choices[cycle(static_cast<std::size_t>(it - choices.begin()), choices.size(), step)];
            return {};
        }
        case 2:
            steps = !steps;
            return {};
        case 3: {
            // none, 1, 2
            const std::size_t at = alternatives_on ? std::min<std::size_t>(alternatives, 2) : 0;
            const std::size_t next = cycle(at, 3, step);
            alternatives_on = next != 0;
            if (next != 0) {
                alternatives = static_cast<std::uint8_t>(next);
                steps = true;
            }
            return {};
        }
        case 4:
            why = !why;
            return {};
        case 5: {
            constexpr std::array<cli::Detail, 3> order{cli::Detail::brief, cli::Detail::standard, cli::Detail::full};
            detail = order[step_in(order, detail, step)];
            return {};
        }
        case 6:
            return step_word("ui.math", word(s.math), step);
        case 7:
            return step_word("ui.sidebar", word(s.sidebar), step);
        case 8:
            return step_word("ui.mouse", config::on_off_text(s.mouse), step);
        case 9:
            return step_word("ui.density", word(s.density), step);
        case 10:
            return step_word("ui.borders", word(s.borders), step);
        case 11:
            return step_word("ui.theme", word(s.theme), step);
        case 12:
            return step_word("ui.clipboard", word(s.clipboard), step);
        case 13:
            return step_number("ui.history", HISTORY_CHOICES, s.history, step);
        case 14:
            return step_word("ui.cache", config::on_off_text(s.cache), step);
        case 15:
            return step_number("ui.cache_days", DAYS_CHOICES, s.cache_days, step);
        case ROW_CLEAR_HISTORY:
        case ROW_CLEAR_ANSWERS:
            overlay_back =
                overlay == Overlay::Options || overlay == Overlay::ListPage ? overlay : std::optional<Overlay>{};
            overlay = row == ROW_CLEAR_HISTORY ? Overlay::WipeHistory : Overlay::WipeAnswers;
            return {};
        default:
            break;
    }
    return {};
}

namespace pages {

void draw_settings_page(term::Frame& frame, App& app, const Rect& area, const view::Appearance& look) {
    term::Buffer& buffer = frame.buffer;
    const std::vector<view::RowItem> title{view::RowItem{
        TextRun{render_message_id("tui-title-options") + " ", TextStyle{}.adding(Modifier::bold)}, std::nullopt}};
    const Rect inner = view::popup(buffer, app, area, title, {}, look);
    if (inner.empty()) return;

    const std::vector<PageLine> lines = page_lines();
    const std::uint16_t spare = saturating_sub(inner.height, 1);
    const bool sentence = spare >= SENTENCE_FROM;
    const std::uint16_t visible = std::min<std::uint16_t>(
        std::max<std::uint16_t>(sentence ? saturating_sub(inner.height, 4) : spare, 1), PAGE_LINES);

    // Keep the selected row in view, with its group's title over a first row.
    std::size_t selected = 0;
    while (selected < lines.size() && lines[selected].row != app.option_row) ++selected;
    if (selected == lines.size()) selected = 0;
    const std::size_t wanted =
        selected > 0 && !lines[selected - 1].row && !lines[selected - 1].title.empty() ? selected - 1 : selected;
    const std::size_t most = lines.size() > visible ? lines.size() - visible : 0;
    std::size_t top = std::min(app.option_scroll, most);
    if (wanted < top) {
        top = wanted;
    } else if (selected >= top + visible) {
        top = selected - visible + 1;
    }
    app.option_scroll = top;

    const std::uint16_t list_top = saturating_add(inner.y, 1);
    const TextStyle muted = ui::canvas::label_style(look);
    for (std::uint16_t i = 0; i < visible && top + i < lines.size(); ++i) {
        const PageLine& line = lines[top + i];
        const Rect row(inner.x, saturating_add(list_top, i), inner.width, 1);
        if (row.y >= inner.bottom()) break;
        if (line.row) {
            buffer.set_line(row.x, row.y, row_line(app, *line.row, look), row.width);
            app.add_click_region(click::OptionRow{*line.row}, row);
        } else if (!line.title.empty()) {
            buffer.set_string(row.x, row.y, "  " + render_message_id(line.title), muted, row.width);
        }
    }

    if (!sentence) return;
    const std::uint16_t sentence_top = saturating_add(saturating_add(list_top, visible), 1);
    const Rect text(saturating_add(inner.x, 2), sentence_top, saturating_sub(inner.width, 3),
                    std::min<std::uint16_t>(2, saturating_sub(inner.bottom(), sentence_top)));
    const std::size_t row = std::min(app.option_row, settings::OPTION_ROWS - 1);
    term::Paragraph about{
        {TextLine{{TextRun{render_message_id(ROWS[row].sentence), muted}}, {}, {}}}, term::Alignment::left, true};
    about.render(buffer, text);
}

}  // namespace pages
}  // namespace tessarin::tui
