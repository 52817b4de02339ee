#pragma once
// The options page: rows in three groups, each stepped one value at a time;
// the run's own options change in `App`, the look and what is kept are saved
// settings, and the last two rows open the wipe confirmation. The page owns
// its selection and scroll, takes the keys, the wheel and the clicks routed to
// it while it is open, and draws itself.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.hpp"
#include "platform/env.hpp"
#include "protocol/effort.hpp"
#include "src/tui/action.hpp"
#include "src/tui/draw_helpers.hpp"
#include "src/tui/saved_answers.hpp"
#include "src/tui/store.hpp"
#include "term/event.hpp"
#include "term/screen.hpp"

namespace tessarin::tui {

struct App;

namespace settings {

/// The saved settings the page shows, by key, in its order: those of the
/// look group, then those of what is kept, which the two wipes follow. Each
/// key's `ui.*` row names it on the page, shows its value and gives its steps.
inline constexpr auto LOOK_SETTINGS = std::to_array<std::string_view>(
    {"ui.math", "ui.sidebar", "ui.mouse", "ui.density", "ui.borders", "ui.theme", "ui.clipboard"});
inline constexpr auto KEPT_SETTINGS = std::to_array<std::string_view>({"ui.history", "ui.cache", "ui.cache_days"});

/// A row of the page by its place from the top. The run's options come
/// first, then one row per saved setting (`LOOK_SETTINGS`, `KEPT_SETTINGS`),
/// then the two wipes.
enum class OptionRow : std::uint8_t {
    mode,
    effort,
    steps,
    alternatives,
    why,
    detail,
    clear_history = detail + 1 + LOOK_SETTINGS.size() + KEPT_SETTINGS.size(),
    clear_answers,
};

/// The number of rows of the page.
inline constexpr std::size_t OPTION_ROWS = static_cast<std::size_t>(OptionRow::clear_answers) + 1;

/// The row that steps the saved setting `key`; none for a key the page does not show.
std::optional<OptionRow> setting_row(std::string_view key);

/// `choices` with `current` added when it is not among them, ascending.
std::vector<std::uint32_t> sorted_choices(std::span<const std::uint32_t> choices, std::uint32_t current);

/// The effort choices in step order: the default, the four levels, the
/// credit amounts the caller allows, and a start amount not among them.
std::vector<std::optional<protocol::EffortChoice>> effort_choices(const App& app);

/// The value row `row` shows under the look in force.
std::string option_value(const App& app, OptionRow row, const view::Appearance& look);

/// Changes option `row` one step (`step` +1 or -1): a run's option in `app`,
/// a saved one as the action that saves it.
Action change_option(App& app, OptionRow row, int step);

/// What saving a setting reaches outside the workbench.
struct SaveContext {
    const platform::Environment& env;
    /// The waits for the lock of config.toml; the real clock when null.
    platform::Clock* lock_clock = nullptr;
    /// `--no-color` was given: the screen stays without colour whatever is saved.
    bool no_color = false;
};

/// How a save went, in the words of the notice that tells it.
struct SaveOutcome {
    std::string notice{};
    bool ok = false;
};

/// Writes `key` = `value` into config.toml under its lock; when that worked,
/// the look in force takes it, and so do the list panel's setting, the store's
/// limits and the counts the page shows.
SaveOutcome save_setting(std::string_view key, const std::string& value, const SaveContext& context,
                         std::optional<bool>& panel, Store& store, StoreStats& stats);

/// A size of saved answers: KB rounded up and at least 1, or MB with one
/// decimal from 1 MiB on.
std::string size_text(std::uint64_t bytes);

/// The page's selection and scroll, and what it does with the events routed
/// to it while it is open.
struct OptionsPage {
    /// The selected row, kept while the page is closed.
    OptionRow row = OptionRow::mode;
    /// The first line of the page in view.
    std::size_t scroll = 0;

    /// A key while the page is open.
    Action key(App& app, const term::KeyEvent& key);
    /// The wheel over the page moves the selection by `delta` rows.
    void wheel(int delta);
    /// A click on row `index` selects it and steps it.
    Action click(App& app, std::uint64_t index);
    /// Draws the page in `area`, keeping `scroll` in step with the selected
    /// row, and registers a click region per row.
    void draw(term::Frame& frame, App& app, const term::Rect& area, const view::Appearance& look);
};

}  // namespace settings

namespace pages {

/// Draws the options page of `app` in `area`.
void draw_settings_page(term::Frame& frame, App& app, const term::Rect& area, const view::Appearance& look);

}  // namespace pages
}  // namespace tessarin::tui
