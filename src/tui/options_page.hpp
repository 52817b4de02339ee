#pragma once
// The options page: eighteen rows in three groups, each stepped one value at
// a time; the run's own options change in `App`, the look and what is kept
// are saved settings, and the last two rows open the wipe confirmation.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "src/tui/app.hpp"
#include "src/tui/draw_helpers.hpp"
#include "term/screen.hpp"

namespace tessarin::tui {

namespace settings {

/// The number of rows of the page.
inline constexpr std::size_t OPTION_ROWS = 18;

/// `choices` with `current` added when it is not among them, ascending.
std::vector<std::uint32_t> sorted_choices(std::span<const std::uint32_t> choices, std::uint32_t current);

/// The effort choices in step order: the default, the four levels, the
/// credit amounts the caller allows, and a start amount not among them.
std::vector<std::optional<protocol::EffortChoice>> effort_choices(const App& app);

/// The value row `row` shows under the look in force.
std::string option_value(const App& app, std::size_t row, const view::Appearance& look);

/// A size of saved answers: KB rounded up and at least 1, or MB with one
/// decimal from 1 MiB on.
std::string size_text(std::uint64_t bytes);

}  // namespace settings

namespace pages {

/// Draws the options page in `area`, keeping `option_scroll` in step with
/// the selected row, and registers a click region per row.
void draw_settings_page(term::Frame& frame, App& app, const term::Rect& area, const view::Appearance& look);

}  // namespace pages
}  // namespace tessarin::tui
