#include "src/updates/auto_update.hpp"

#include "platform/executable.hpp"
#include "src/api/log.hpp"
#include "src/base/output.hpp"
#include "l10n/render.hpp"
#include "src/updates/updater.hpp"

namespace tessarin::updates {

pavek::ApplyContext apply_context() {
    return {platform::running_executable(),
            [](std::string_view target, std::string_view line) { api::log_debug(target, line); }};
}

asio::awaitable<std::optional<std::pair<pavek::SemVer, pavek::SemVer>>> auto_update(
    const pavek::UpdaterConfig& config) {
    auto outcome = co_await pavek::apply_update(config, std::nullopt, apply_context());
    if (!outcome) {
        print_err_line(render_text_to_string(
            Text::message("errors-auto-update-failed").arg("error", pavek::update_error_text(outcome.error()))));
        co_return std::nullopt;
    }
    if (!outcome->updated) co_return std::nullopt;
    refresh_skills_after_update();
    co_return std::pair{outcome->from, outcome->to};
}

}  // namespace tessarin::updates
