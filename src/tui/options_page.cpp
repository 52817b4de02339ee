/*
 * Turns keys, wheel turns and clicks into a selected row and a one-step change of its value, and
 * paints the rows with their values. A row is a number counted from the top and the saved settings
 * are found from it by arithmetic, so the enum, the two key lists and the group table have to
 * agree. Steps end in `change_option`: a run's option is written into `App` at once, a wipe row
 * opens its dialog, and a saved setting only yields an action with its next value. `save_setting`
 * takes such a value to config.toml first and to the look, the panel and the store afterwards.
 */
#include "src/tui/options_page.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <utility>

#include "src/config/dirs.hpp"
#include "src/config/edit.hpp"
#include "src/config/setting_table.hpp"
#include "src/tui/app.hpp"
#include "l10n/render.hpp"
#include "src/ui/appearance.hpp"
#include "src/ui/canvas.hpp"
#include "term/paragraph.hpp"
#include "term/rect.hpp"
#include "term/width.hpp"

namespace tessarin::tui {

namespace {

using protocol::Effort;
using protocol::EffortChoice;
using term::KeyCode;
using term::Modifier;
using term::Rect;
using term::saturating_add;
using term::saturating_sub;
using term::TextLine;
using term::TextRun;
using term::TextStyle;
using ui::appearance::AutoSwitch;
using ui::appearance::ColorMode;
using view::Rule;

using settings::OptionRow;

// The credit amounts start here and double: 10,000, 20,000, 40,000 and so on.
constexpr std::uint32_t FIRST_AMOUNT = 10'000;
// The nineteenth amount is 10,000 times 2 to the 18th, 2,621,440,000, which fits 32 bits; a
// twentieth, 5,242,880,000, would not survive the cast in `effort_choices`.
constexpr std::size_t MAX_AMOUNTS = 19;
// Labels are padded to this many columns so that the values line up; a wider label is not cut and
// pushes its value to the right.
constexpr std::size_t LABEL_COLUMNS = 22;
// The whole page: 18 rows, 3 titles and 2 blank lines between groups. It caps the height of the
// list, so a new row or group needs a larger number here, or the list scrolls even in a tall
// window.
constexpr std::size_t PAGE_LINES = 23;
// Compared with the inner height less one, so the sentence appears from an inner height of 10,
// where 10 - 4 = 6 lines are left for the list.
constexpr std::uint16_t SENTENCE_FROM = 9;
constexpr long OPTIONS_PAGE_STEP = 5;

// The lower bound of `moved`, End and `click`; it has to stay the last row of the enum, since the
// selection cannot go below it.
constexpr OptionRow LAST_ROW = OptionRow::clear_answers;
// The place after the run's options, 6. `saved_row` counts from here, so the saved settings have
// to sit directly between `detail` and `clear_history`.
constexpr std::size_t FIRST_SAVED = static_cast<std::size_t>(OptionRow::detail) + 1;

// The label and sentence of a row that is no saved setting; a saved row takes
// them from its setting's options-page entry.
struct OwnRow {
    OptionRow id;
    std::string_view label;
    std::string_view sentence;
};

// The texts are message ids, rendered at drawing time. `row_texts` searches by `id`, so the order
// of the entries does not matter.
constexpr auto OWN_ROWS = std::to_array<OwnRow>({
    {OptionRow::mode, "tui-set-mode", "tui-about-mode"},
    {OptionRow::effort, "tui-set-effort", "tui-about-effort"},
    {OptionRow::steps, "tui-set-steps", "tui-about-steps"},
    {OptionRow::alternatives, "tui-set-alternatives", "tui-about-alternatives"},
    {OptionRow::why, "tui-set-why", "tui-about-why"},
    {OptionRow::detail, "tui-set-detail", "tui-about-detail"},
    {OptionRow::clear_history, "tui-set-clear-history", "tui-about-clear-history"},
    {OptionRow::clear_answers, "tui-set-clear-answers", "tui-about-clear-answers"},
});
// 7 look settings and 3 kept ones make 10, and with the 8 own rows above the 18 of `OPTION_ROWS`.
// The assertion compares counts, not which rows they are.
constexpr std::size_t SAVED_ROWS = settings::LOOK_SETTINGS.size() + settings::KEPT_SETTINGS.size();
static_assert(OWN_ROWS.size() + SAVED_ROWS == settings::OPTION_ROWS,
              "every row is a run's option, a saved setting or a wipe");

// The row of the saved setting at `place` among the page's saved settings.
constexpr OptionRow saved_row(std::size_t place) { return static_cast<OptionRow>(FIRST_SAVED + place); }

// The key of the saved setting at `place`, the look's first.
constexpr std::string_view saved_key(std::size_t place) {
    // Place 6 is the last look setting and place 7 reads entry 0 of the kept ones. `place` has to
    // be below `SAVED_ROWS`.
    return place < settings::LOOK_SETTINGS.size() ? settings::LOOK_SETTINGS[place]
                                                  : settings::KEPT_SETTINGS[place - settings::LOOK_SETTINGS.size()];
}

// The `ui.*` row that row `row` steps; none for a run's option or a wipe.
const config::UiSetting* saved_setting(OptionRow row) {
    // The range is tested first because the subtraction below would wrap for a run's option and
    // give a place far outside the key lists.
    if (row < saved_row(0) || row >= saved_row(SAVED_ROWS)) return nullptr;
    const config::UiSetting* setting = config::find_ui_setting(saved_key(static_cast<std::size_t>(row) - FIRST_SAVED));
    // A setting without an options-page entry counts as none, so the callers can read `page`
    // without testing it.
    return setting != nullptr && setting->page ? setting : nullptr;
}

struct RowTexts {
    std::string_view label;
    std::string_view sentence;
};

RowTexts row_texts(OptionRow row) {
    if (const config::UiSetting* setting = saved_setting(row))
        return RowTexts{setting->page->label.view(), setting->page->about.view()};
    for (const OwnRow& own : OWN_ROWS) {
        if (own.id == row) return RowTexts{own.label, own.sentence};
    }
    // Reached by a saved row whose setting was not found; both texts are then empty.
    return {};
}

// These rows have nothing to step: left and right pass them by, and their value is drawn without
// arrows.
bool is_action(OptionRow row) { return row == OptionRow::clear_history || row == OptionRow::clear_answers; }

// The row `delta` rows away from `row`, held at the ends.
OptionRow moved(OptionRow row, long delta) {
    // Worked out in a signed type so that going above the top gives a negative number instead of
    // wrapping: row 2 moved by -5 is -3, held at 0, and row 15 moved by 5 is 20, held at 17.
    return static_cast<OptionRow>(std::clamp(static_cast<long>(row) + delta, 0L, static_cast<long>(LAST_ROW)));
}

struct Group {
    std::string_view title;
    OptionRow first, last;
};
// Each group runs from `first` to `last` inclusive. Together they have to cover the rows once each
// and in enum order, because `page_lines` builds the page from them alone and a row left out could
// be selected but not seen.
constexpr std::array<Group, 3> GROUPS{{
    {"tui-set-group-query", OptionRow::mode, OptionRow::detail},
    {"tui-set-group-look", saved_row(0), saved_row(settings::LOOK_SETTINGS.size() - 1)},
    {"tui-set-group-saved", saved_row(settings::LOOK_SETTINGS.size()), OptionRow::clear_answers},
}};

// The place `step` moves to from `at` in a cycle of `count`.
std::size_t cycle(std::size_t at, std::size_t count, int step) {
    // `count` is added before 1 is taken off so that the unsigned place does not drop below zero:
    // back from 0 of 3 is (0 + 3 - 1) % 3 = 2. Only the sign of `step` matters, and `count` must
    // not be zero.
    return step < 0 ? (at + count - 1) % count : (at + 1) % count;
}

// The place of `current` among `values`; the first one's when it is none of them.
template <typename T>
std::size_t place_of(std::span<const T> values, const T& current) {
    const auto it = std::find(values.begin(), values.end(), current);
    // A value that is not listed counts as the first, so a step forward from it lands on the
    // second entry.
    return it == values.end() ? 0 : static_cast<std::size_t>(it - values.begin());
}

// The preset `step` away from `current`, among the presets within the key's range.
std::string step_number(const config::NumberRange& range, std::span<const std::uint32_t> presets, std::uint32_t current,
                        int step) {
    // Presets the key's range forbids are dropped, so a step does not offer them.
    std::vector<std::uint32_t> fixed;
    std::copy_if(presets.begin(), presets.end(), std::back_inserter(fixed),
                 [&](std::uint32_t n) { return n >= range.min && n <= range.max; });
    // The number in force takes its sorted place, so one that is no preset steps to its
    // neighbours: with presets 7, 30 and 90 and 14 in force the list is 7, 14, 30, 90 and a step
    // forward gives 30. It also means that the search below finds `current`.
    const std::vector<std::uint32_t> choices = settings::sorted_choices(fixed, current);
    const auto at = static_cast<std::size_t>(std::find(choices.begin(), choices.end(), current) - choices.begin());
    return std::to_string(choices[cycle(at, choices.size(), step)]);
}

// The saved value of `setting` one step from the one in force.
Action step_setting(const config::UiSetting& setting, const ui::appearance::UiSettings& s, int step) {
    // Both kinds of setting start from the text of the value in force: one with a range moves
    // among numbers, one without among its words. `s` is left alone; the next value travels in the
    // action.
    const std::string current = setting.member.text(s);
    const std::span<const std::string_view> words = setting.member.words;
    std::string next =
        setting.range
            ? step_number(*setting.range, setting.presets,
                          static_cast<std::uint32_t>(*config::parse_unsigned(current, setting.range->bits)), step)
            : std::string(words[cycle(place_of<std::string_view>(words, current), words.size(), step)]);
    return Action{Action::SaveSetting{setting.key, std::move(next)}};
}

// The value of `setting` as the page shows it: its word's message or the word
// itself, or a number through its message.
std::string saved_value(const config::UiSetting& setting, const ui::appearance::UiSettings& s) {
    const config::OptionsEntry& page = *setting.page;
    std::string text = setting.member.text(s);
    if (setting.range) {
        // A text that does not parse is shown as zero. Zero has a message of its own where the
        // entry gives one and is otherwise shown as a count of 0.
        const std::uint64_t n = config::parse_unsigned(text, setting.range->bits).value_or(0);
        if (n == 0 && page.zero) return render_message_id(page.zero->view());
        return render_text_to_string(Text::message(*page.count).arg("count", static_cast<double>(n)));
    }
    for (const config::ShownWord& shown : page.words) {
        if (shown.word == text) return render_message_id(shown.text.view());
    }
    return text;
}

std::string on_off(bool on) { return render_message_id(on ? "tui-on" : "tui-off"); }

std::string level_text(Effort level, std::uint32_t count) {
    return render_text_to_string(Text::message("tui-effort-level")
                                     .arg("level", std::string(protocol::Enum<Effort>::name(level)))
                                     .arg("count", static_cast<double>(count)));
}

// A level shows its name and credits. A free amount above the exhaustive level's credits is shown
// as exhaustive with that amount, and one up to it as plain credits.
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

// One line of the page: a group's title or an option row.
struct PageLine {
    // Set for an option row. When it is empty the line is a title, or a blank line if `title` is
    // empty too.
    std::optional<OptionRow> row{};
    std::string_view title{};
};

std::vector<PageLine> page_lines() {
    std::vector<PageLine> lines;
    for (const Group& group : GROUPS) {
        // The blank line goes between groups and not above the first one, so three groups get two
        // of them.
        if (!lines.empty()) lines.push_back({});
        lines.push_back(PageLine{std::nullopt, group.title});
        for (auto row = static_cast<std::size_t>(group.first); row <= static_cast<std::size_t>(group.last); ++row)
            lines.push_back(PageLine{static_cast<OptionRow>(row), {}});
    }
    return lines;
}

TextLine row_line(const App& app, OptionRow row, bool selected, const view::Appearance& look) {
    TextStyle chosen = view::rule_style(Rule::emphasis, look).adding(Modifier::bold);
    // Without colour the emphasis alone may not show, so the selected label is reversed as well.
    if (look.color_mode == ColorMode::none) chosen = chosen.adding(Modifier::reversed);
    const TextStyle label_style = selected ? chosen : TextStyle{};
    std::string label = render_message_id(row_texts(row).label);
    // Measured in terminal columns and not in bytes, so labels with wide or multi-byte characters
    // still line up.
    const std::size_t width = term::display_width(label);
    if (width < LABEL_COLUMNS) label.append(LABEL_COLUMNS - width, ' ');
    std::string value = settings::option_value(app, row, look);
    TextStyle value_style = TextStyle{}.adding(Modifier::bold);
    if (is_action(row)) {
        // The hint style sets the counts of the wipe rows apart from values that can be stepped,
        // even when the row is selected.
        value_style = view::rule_style(Rule::hint, look);
    } else if (selected) {
        value = look.unicode ? "\u2039 " + value + " \u203A" : "< " + value + " >";
        value_style = view::rule_style(Rule::emphasis, look).adding(Modifier::bold);
    }
    // The marker and its blank substitute are both two columns wide, so a label does not shift
    // when its row is selected.
    return TextLine{{TextRun{selected ? (look.unicode ? "\u203A " : "> ") : "  ", label_style},
                     TextRun{std::move(label), label_style}, TextRun{std::move(value), value_style}},
                    {},
                    {}};
}

}  // namespace

namespace settings {

std::vector<std::uint32_t> sorted_choices(std::span<const std::uint32_t> choices, std::uint32_t current) {
    std::vector<std::uint32_t> out(choices.begin(), choices.end());
    // Added only when missing: with a duplicate in the list, a step could land on the same number
    // and seem to do nothing.
    if (std::find(out.begin(), out.end(), current) == out.end()) out.push_back(current);
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::optional<EffortChoice>> effort_choices(const App& app) {
    // The empty choice stands for the default and comes first, so a step forward from the last
    // choice returns to it.
    std::vector<std::optional<EffortChoice>> choices{std::nullopt};
    for (Effort level : {Effort::quick, Effort::standard, Effort::deep, Effort::exhaustive})
        choices.emplace_back(EffortChoice{EffortChoice::Level{level}});
    if (app.caller) {
        // Held in 64 bits because the loop doubles it once more after the last amount, past the
        // 32-bit range. A limit of 50,000 credits gives 10,000, 20,000 and 40,000.
        std::uint64_t amount = FIRST_AMOUNT;
        for (std::size_t n = 0; n < MAX_AMOUNTS && amount <= app.caller->max_credits; ++n, amount *= 2)
            choices.emplace_back(EffortChoice{EffortChoice::Credits{static_cast<std::uint32_t>(amount)}});
    }
    // An amount set at the start stays reachable after stepping away from it, even when the caller
    // is unknown or the limit is lower. It goes to the end and not into ascending order.
    if (app.start_effort && std::holds_alternative<EffortChoice::Credits>(app.start_effort->value) &&
        std::find(choices.begin(), choices.end(), app.start_effort) == choices.end())
        choices.push_back(app.start_effort);
    return choices;
}

std::optional<OptionRow> setting_row(std::string_view key) {
    for (std::size_t place = 0; place < SAVED_ROWS; ++place) {
        if (saved_key(place) == key) return saved_row(place);
    }
    return std::nullopt;
}

std::string option_value(const App& app, OptionRow row, const view::Appearance& look) {
    if (const config::UiSetting* setting = saved_setting(row)) return saved_value(*setting, look.settings);
    switch (row) {
        case OptionRow::mode:
            return render_message_id(app.input.mode == Mode::Ask ? "tui-mode-ask" : "tui-mode-query");
        case OptionRow::effort:
            return effort_text(app);
        case OptionRow::steps:
            return on_off(app.steps);
        case OptionRow::alternatives:
            // The flag decides and not the number, which `change_option` leaves in place when it
            // turns alternatives off.
            return app.alternatives_on ? std::to_string(app.alternatives) : render_message_id("tui-off");
        case OptionRow::why:
            return on_off(app.why);
        case OptionRow::detail:
            return std::string(cli::ValueList<cli::Detail>::name(app.detail));
        case OptionRow::clear_history:
            return render_text_to_string(
                Text::message("tui-clear-count").arg("count", static_cast<double>(app.stats.queries)));
        case OptionRow::clear_answers:
            return render_text_to_string(Text::message("tui-clear-answers-count")
                                             .arg("count", static_cast<double>(app.stats.answer_files))
                                             .arg("size", size_text(app.stats.answer_bytes)));
    }
    // A saved row whose setting was not found matches no case and shows an empty value.
    return {};
}

std::string size_text(std::uint64_t bytes) {
    constexpr std::uint64_t MIB = 1'048'576;
    if (bytes >= MIB) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / static_cast<double>(MIB));
        return text;
    }
    // Adding 1,023 before the division rounds up, so 1,025 bytes are 2 KB. No bytes would give 0
    // and are raised to 1 KB, and one byte below 1 MiB reads 1024 KB.
    return std::to_string(std::max<std::uint64_t>((bytes + 1023) / 1024, 1)) + " KB";
}

Action change_option(App& app, OptionRow row, int step) {
    // The step starts from the look in force and not from config.toml, and changes neither: the
    // look moves on in `save_setting`, once the value is written.
    if (const config::UiSetting* setting = saved_setting(row))
        return step_setting(*setting, ui::appearance::appearance().settings, step);
    switch (row) {
        case OptionRow::mode:
            app.input.switch_mode();
            break;
        case OptionRow::effort: {
            const auto choices = effort_choices(app);
            const auto it = std::find(choices.begin(), choices.end(), app.effort);
            // A choice that is not on the list, such as an amount above the present limit, has no
            // neighbours to step to and goes back to the default.
            app.effort = it == choices.end()
                             ? std::nullopt
                             : choices[cycle(static_cast<std::size_t>(it - choices.begin()), choices.size(), step)];
            break;
        }
        case OptionRow::steps:
            app.steps = !app.steps;
            break;
        case OptionRow::alternatives: {
            // none, 1, 2
            const std::size_t at = app.alternatives_on ? std::min<std::size_t>(app.alternatives, 2) : 0;
            // The places are 0 for off, then 1 and 2. A larger stored number counts as 2, so from
            // 5 a step forward turns alternatives off and a step back gives 1.
            const std::size_t next = cycle(at, 3, step);
            app.alternatives_on = next != 0;
            if (next != 0) {
                app.alternatives = static_cast<std::uint8_t>(next);
                // Choosing 1 or 2 turns the steps on as well; turning alternatives off leaves the
                // steps as they are.
                app.steps = true;
            }
            break;
        }
        case OptionRow::why:
            app.why = !app.why;
            break;
        case OptionRow::detail: {
            constexpr std::array<cli::Detail, 3> order{cli::Detail::brief, cli::Detail::standard, cli::Detail::full};
            app.detail = order[cycle(place_of<cli::Detail>(order, app.detail), order.size(), step)];
            break;
        }
        case OptionRow::clear_history:
        case OptionRow::clear_answers:
            // Nothing is deleted here. `open_wipe` notes the page it was called from, so closing
            // the dialog comes back to it.
            app.pages.open_wipe(row == OptionRow::clear_history ? Overlay::WipeHistory : Overlay::WipeAnswers);
            break;
        // A saved row whose setting was not found ends here, with no change and an empty action.
        default:
            break;
    }
    return {};
}

SaveOutcome save_setting(std::string_view key_text, const std::string& value, const SaveContext& context,
                         std::optional<bool>& panel, Store& store, StoreStats& stats) {
    // The key and the value are checked before the edit starts, so a bad one leaves config.toml
    // untouched. Each failure, the edit's own included, comes out as this one result and becomes
    // the notice below.
    const auto saved = [&]() -> std::expected<void, CliError> {
        auto key = config::parse_key(key_text);
        if (!key) return std::unexpected(std::move(key.error()));
        if (auto valid = config::validate_value(*key, value); !valid) return valid;
        auto dir = config::config_dir(context.env);
        if (!dir) return std::unexpected(std::move(dir.error()));
        // The file gets the key as the parsed entry spells it and not as `key_text` came in.
        const std::string_view spelled = (*key)->key;
        platform::FileLockOptions lock_options;
        lock_options.clock = context.lock_clock;
        return config::edit_file_locked(
            *dir / "config.toml",
            [&](platform::TomlDocument& doc) -> std::expected<bool, CliError> {
                if (auto done = config::set_key(doc, spelled, value); !done)
                    return std::unexpected(std::move(done.error()));
                return true;
            },
            lock_options, context.env);
    }();
    // Nothing in memory has been touched yet, so after a failure the look, the panel and the store
    // keep their earlier values.
    if (!saved) return SaveOutcome{saved.error().shown_message(), false};
    const auto& look = ui::appearance::appearance();
    // The value is tried on a copy, so one that `set_ui_setting` turns down leaves the look in
    // force as it was.
    ui::appearance::UiSettings settings = look.settings;
    if (ui::appearance::set_ui_setting(settings, key_text, value)) {
        // The file gets the value; the screen stays without colour when asked to.
        if (context.no_color || context.env.get_non_empty("NO_COLOR")) settings.theme = ui::appearance::Theme::mono;
        ui::appearance::replace(ui::appearance::detect(settings, context.env));
    }
    // Asked for again after the replacement, so that the panel and the store follow the new
    // settings. An automatic sidebar empties `panel`; otherwise it holds true for on and false for
    // anything else.
    const auto& now = ui::appearance::appearance();
    panel = now.settings.sidebar == AutoSwitch::automatic ? std::nullopt
                                                          : std::optional<bool>(now.settings.sidebar == AutoSwitch::on);
    store.apply(now.settings);
    // Counted after the store has taken the settings, so the wipe rows show its state under the
    // new limits.
    stats = store::stats(store);
    return SaveOutcome{render_text_to_string(Text::message("tui-saved-setting").arg("key", key_text)), true};
}

Action OptionsPage::key(App& app, const term::KeyEvent& key) {
    switch (key.code) {
        case KeyCode::up:
        case KeyCode::back_tab:
            row = moved(row, -1);
            break;
        case KeyCode::down:
        case KeyCode::tab:
            row = moved(row, 1);
            break;
        case KeyCode::home:
            row = OptionRow::mode;
            break;
        case KeyCode::end:
            row = LAST_ROW;
            break;
        case KeyCode::page_up:
            row = moved(row, -OPTIONS_PAGE_STEP);
            break;
        case KeyCode::page_down:
            row = moved(row, OPTIONS_PAGE_STEP);
            break;
        case KeyCode::left:
        case KeyCode::right:
            // The two rows that open a wipe dialog have no steps.
            if (is_action(row)) break;
            // The direction counts only for these two keys. Enter, space and a click step forward,
            // and on a wipe row that opens the dialog.
            return change_option(app, row, key.code == KeyCode::left ? -1 : 1);
        case KeyCode::enter:
            return change_option(app, row, 1);
        case KeyCode::esc:
            app.pages.overlay.reset();
            break;
        case KeyCode::character:
            if (key.ch == U' ') return change_option(app, row, 1);
            break;
        default:
            break;
    }
    return {};
}

void OptionsPage::wheel(int delta) { row = moved(row, delta); }

Action OptionsPage::click(App& app, std::uint64_t index) {
    // Held to the last row before the cast because the enum is one byte wide: 258 would otherwise
    // turn into row 2.
    row = static_cast<OptionRow>(std::min<std::uint64_t>(index, static_cast<std::uint64_t>(LAST_ROW)));
    return change_option(app, row, 1);
}

void OptionsPage::draw(term::Frame& frame, App& app, const Rect& area, const view::Appearance& look) {
    term::Buffer& buffer = frame.buffer;
    const std::vector<view::RowItem> title{view::RowItem{
        TextRun{render_message_id("tui-title-options") + " ", TextStyle{}.adding(Modifier::bold)}, std::nullopt}};
    const Rect inner = view::popup(buffer, app.click_regions, area, title, {}, look);
    if (inner.empty()) return;

    const std::vector<PageLine> lines = page_lines();
    const std::uint16_t spare = saturating_sub(inner.height, 1);
    const bool sentence = spare >= SENTENCE_FROM;
    // The sentence costs four rows: a blank one above the list, a blank one below it and two for
    // the text. An inner height of 20 leaves 16 lines, and 30 leaves 26, held at 23.
    const std::uint16_t visible = std::min<std::uint16_t>(
        std::max<std::uint16_t>(sentence ? saturating_sub(inner.height, 4) : spare, 1), PAGE_LINES);

    // Keep the selected row in view, with its group's title over a first row.
    std::size_t selected = 0;
    while (selected < lines.size() && lines[selected].row != row) ++selected;
    if (selected == lines.size()) selected = 0;
    const std::size_t wanted =
        selected > 0 && !lines[selected - 1].row && !lines[selected - 1].title.empty() ? selected - 1 : selected;
    // Pulls back an old scroll when the window has grown: 23 lines with 20 in view leave at most
    // 3.
    const std::size_t most = lines.size() > visible ? lines.size() - visible : 0;
    std::size_t top = std::min(scroll, most);
    if (wanted < top) {
        top = wanted;
    } else if (selected >= top + visible) {
        top = selected - visible + 1;
    }
    // Kept for the next draw, so the list stays still while the selection moves within the view.
    scroll = top;

    // A blank row, the list, a blank row and the sentence's two rows.
    const std::array<term::Constraint, 4> stripes{term::Length(1), term::Length(visible), term::Length(1),
                                                  term::Length(sentence ? 2 : 0)};
    const std::vector<Rect> parts = term::split_vertical(inner, stripes);
    const Rect& list = parts[1];
    const TextStyle muted = ui::canvas::label_style(look);
    for (std::uint16_t i = 0; i < list.height && top + i < lines.size(); ++i) {
        const PageLine& line = lines[top + i];
        const Rect at(list.x, saturating_add(list.y, i), list.width, 1);
        if (line.row) {
            buffer.set_line(at.x, at.y, row_line(app, *line.row, *line.row == row, look), at.width);
            // Only rows in view get a region. It spans the width of the list and carries the row
            // number that `click` takes as its index.
            app.add_click_region(click::OptionRow{static_cast<std::uint64_t>(*line.row)}, at);
        } else if (!line.title.empty()) {
            buffer.set_string(at.x, at.y, "  " + render_message_id(line.title), muted, at.width);
        }
    }

    if (!sentence) return;
    term::Paragraph about{
        {TextLine{{TextRun{render_message_id(row_texts(row).sentence), muted}}, {}, {}}}, term::Alignment::left, true};
    // Two columns in from the left, the sentence starts under the labels, which follow the
    // two-column marker.
    about.render(buffer, parts[3].inset(term::Margin{2, 0, 1, 0}));
}

}  // namespace settings

namespace pages {

void draw_settings_page(term::Frame& frame, App& app, const Rect& area, const view::Appearance& look) {
    app.options.draw(frame, app, area, look);
}

}  // namespace pages
}  // namespace tessarin::tui
