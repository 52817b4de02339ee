/*
 * Hands the URL to the desktop's opener through `run_process` and turns either kind of failure
 * into text.
 */
#include "platform/browser.hpp"

#include <array>

#include "platform/process.hpp"

namespace tessarin::platform {

std::expected<void, std::string> open_in_browser(std::string_view url) {
    const std::array<std::string, 2> argv{"xdg-open", std::string(url)};
    auto ended = run_process(argv, ProcessOptions{.null_stdio = true, .new_session = true});
    // Without a start there is no ending to ask, so this check comes first.
    if (!ended) return std::unexpected(std::move(ended.error()));
    if (!ended->success()) return std::unexpected(ended->describe());
    return {};
}

}  // namespace tessarin::platform
