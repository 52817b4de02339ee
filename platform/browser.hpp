#pragma once
// Opening an address in the person's default browser.

#include <expected>
#include <string>
#include <string_view>

namespace tessarin::platform {

/// Runs `xdg-open` with `url` as its one argument (no shell), its standard
/// streams on /dev/null and in a session of its own, and waits for it. The
/// error is the system's text for a failed start, or how the opener ended
/// when it did not succeed.
std::expected<void, std::string> open_in_browser(std::string_view url);

}  // namespace tessarin::platform
