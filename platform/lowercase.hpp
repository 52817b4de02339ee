#pragma once

#include <string>
#include <string_view>

namespace tessarin::platform {

/// The full Unicode lower-case form of `text` (İ becomes i and a combining dot,
/// Σ becomes ς at the end of a word). Bytes that are not UTF-8 stay as they are.
std::string lowercase(std::string_view text);

}  // namespace tessarin::platform
