#pragma once

#include <optional>
#include <string_view>

#include "term/color.hpp"

namespace tessarin::config {

using term::TermColor;

/// Reads a colour written in config.toml: "#rgb", "#rrggbb", a colour name
/// ("light-blue", "Light Blue", "bright blue", "grey", "reset") or an index
/// from 0 to 255. None for any other text, the blank text included.
std::optional<TermColor> parse_color(std::string_view text);

}  // namespace tessarin::config
