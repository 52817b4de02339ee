#include "src/run.hpp"

#include <sys/stat.h>

#include "platform/atomic_write.hpp"
#include "src/commands/mod.hpp"
#include "src/config/commented.hpp"
#include "src/config/detect.hpp"
#include "src/config/dirs.hpp"
#include "src/config/load.hpp"
#include "src/config/lock.hpp"

namespace tessarin {

namespace {

bool file_exists(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

bool first_run_applies(const cli::Cli& cli, const platform::Environment& env) {
    if (cli.global.json) return false;
    if (cli.command) {
        const auto& value = cli.command->value;
        if (std::holds_alternative<cli::ConfigCommand>(value) || std::holds_alternative<cli::CompletionsArgs>(value)) {
            return false;
        }
    }
    if (config::detect_agent(env)) return false;
    return env.is_terminal(platform::StdStream::out) || env.is_terminal(platform::StdStream::err);
}

void write_first_run_file(const platform::Environment& env) {
    auto dir = config::config_dir(env);
    if (!dir) return;
    const auto path = *dir / "config.toml";
    if (file_exists(path)) return;
    auto lock = config::lock_file(path, {}, env);
    if (!lock || file_exists(path)) return;
    (void)platform::write_file_atomically(path, config::commented_file_text());
}

asio::awaitable<RunOutcome> run(cli::Cli cli, std::vector<std::string> env_sourced) {
    auto loaded = config::load_config();
    const OutputStyle style = decide_output_style(cli.global, loaded.values);
    config::print_warnings(loaded.warnings, style.quiet);
    if (first_run_applies(cli)) write_first_run_file();
    const Settings settings = build_settings(cli.global, std::move(env_sourced), std::move(loaded.values),
                                             std::move(loaded.load_error), style);
    // The background update check and the too-old handling come with the updater.
    auto outcome = co_await commands::run(std::move(cli), settings);
    RunOutcome result;
    if (outcome) {
        result.result = *outcome;
    } else {
        result.result = std::move(outcome.error());
        result.json_errors = style.json;
        result.color = style.color_stderr;
    }
    co_return result;
}

}  // namespace tessarin
