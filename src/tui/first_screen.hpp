#pragma once
// The start page shown while no answer is: a sentence, the input box, the
// examples to try and the newest entries, fitted to the body's height.

#include <cstdint>
#include <string>
#include <vector>

#include "src/tui/app.hpp"
#include "src/tui/draw_helpers.hpp"
#include "src/tui/input_box.hpp"

namespace tessarin::tui::pages {

/// Draws the first screen over `body`, the input box through `input`, and
/// returns what the input box handed back.
InputBox draw_first_screen(term::Buffer& buffer, App& app, const term::Rect& body, std::uint64_t tick,
                           const view::Appearance& look, const DrawInput& input = view::draw_input);

}  // namespace tessarin::tui::pages
