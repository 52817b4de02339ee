#pragma once

#include <string_view>
#include <vector>

namespace tessarin::platform {

/// The parts of `text` between its "." characters, as views of it; every "."
/// splits, so "a..b" has an empty part. Domain labels and dotted keys.
std::vector<std::string_view> split_at_dots(std::string_view text);

}  // namespace tessarin::platform
