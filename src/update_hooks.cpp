#include "src/update_hooks.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace tessarin {

bool update_check_applies(const cli::Cli& cli) {
    if (!cli.command) return true;
    static constexpr std::array<std::string_view, 10> kWithout{
        "check", "functions", "methods", "guide", "setup", "update", "config", "completions", "doctor", "schema",
    };
    return std::find(kWithout.begin(), kWithout.end(), cli.command->name()) == kWithout.end();
}

std::optional<PendingUpdateCheck> start_update_check(const cli::Cli& cli, const Settings&) {
    if (!update_check_applies(cli)) return std::nullopt;
    // The updater configures and spawns the check here.
    return std::nullopt;
}

asio::awaitable<CliError> handle_too_old(CliError error, const Settings&) { co_return error; }

asio::awaitable<void> finish_update_check(std::optional<PendingUpdateCheck> pending, const Settings&) {
    if (!pending) co_return;
}

}  // namespace tessarin
