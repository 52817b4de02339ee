#pragma once

#include <string_view>

namespace tessarin::term {

// Control sequences that more than one writer sends.
inline constexpr std::string_view kCursorOn = "\x1b[?25h";
inline constexpr std::string_view kCursorOff = "\x1b[?25l";

}  // namespace tessarin::term
