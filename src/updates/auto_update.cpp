/*
 * Fetches the newest manifest, decides whether its release is wanted, installs it and lets the
 * installed program refresh the skills. A failure on the way is turned into a warning and an empty
 * result, so the caller gets no error to handle. An empty result therefore means either that
 * nothing was installed on purpose or that something failed.
 */
#include "src/updates/auto_update.hpp"

#include "pavek/cache.hpp"
#include "pavek/release.hpp"
#include "platform/executable.hpp"
#include "src/api/log.hpp"
#include "src/base/output.hpp"
#include "l10n/render.hpp"
#include "src/updates/updater.hpp"

namespace tessarin::updates {

namespace {

void warn_auto_update_failed(const pavek::UpdateError& error) {
    print_err_line(render_text_to_string(
        Text::message("errors-auto-update-failed").arg("error", pavek::update_error_text(error))));
}

}  // namespace

pavek::ApplyContext apply_context() {
    return {platform::running_executable(),
            [](std::string_view target, std::string_view line) { api::log_debug(target, line); }};
}

asio::awaitable<std::optional<std::pair<pavek::SemVer, pavek::SemVer>>> auto_update(const pavek::UpdaterConfig& config,
                                                                                    pavek::ApplyContext context,
                                                                                    std::uint64_t now) {
    auto manifest = co_await pavek::fetch_manifest(config, std::nullopt);
    if (!manifest) {
        warn_auto_update_failed(manifest.error());
        co_return std::nullopt;
    }
    // Neither case gets a warning: having nothing newer, or a version refused less than a day ago,
    // is an ordinary outcome.
    if (!pavek::available_update(config, *manifest) || pavek::refused_within_a_day(config, manifest->version, now))
        co_return std::nullopt;
    // Copied out first, because `context` is moved into the installation and remember_refused
    // still needs the callback.
    const pavek::DebugEvent debug = context.debug;
    auto outcome = co_await pavek::install_release(config, *manifest, std::move(context));
    if (!outcome) {
        warn_auto_update_failed(outcome.error());
        // Only a failed installation is remembered; after a failed fetch there is no version to
        // remember.
        pavek::remember_refused(config, manifest->version, now, debug);
        co_return std::nullopt;
    }
    refresh_skills_after_update();
    co_return std::pair{outcome->from, outcome->to};
}

}  // namespace tessarin::updates
