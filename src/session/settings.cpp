/*
 * Turns the global options, the configuration and the environment into what a command works from:
 * an OutputStyle and the Settings. decide_output_style settles the format first and then derives
 * the colour and escape flags from the terminal, a detected agent and the no-colour switches.
 * build_settings looks up single values together with their origin and stores the finished style
 * beside them.
 */
#include "src/session/settings.hpp"

#include "src/config/detect.hpp"
#include "src/config/setting_table.hpp"

namespace tessarin {

config::CommandLineValues command_line_values(const cli::GlobalArgs& global,
                                              const std::vector<std::string>& env_sourced) {
    config::CommandLineValues values;
    values.json = global.json;
    // The option is an enum while these values are text, so its name is stored; without the option
    // the field stays unset.
    if (global.output) values.output = std::string(cli::ValueList<cli::OutputFormat>::name(*global.output));
    values.api_url = global.api_url;
    values.timeout = global.timeout;
    values.env_sourced = env_sourced;
    return values;
}

config::CommandLineValues Settings::command_line() const { return command_line_values(global, env_sourced); }

OutputStyle decide_output_style(const cli::GlobalArgs& global, const config::ConfigValues& config,
                                const platform::Environment& env) {
    using cli::OutputFormat;
    OutputStyle style;
    if (global.json) {
        style.json = true;
    } else if (global.output) {
        style.json = *global.output == OutputFormat::json;
    } else {
        // The configuration counts only when neither option is given, so an explicit text format
        // on the command line wins over "json" in the file.
        style.json = config.output && *config.output == "json";
    }
    const bool no_color_env = env.get_non_empty("NO_COLOR").has_value();
    const bool colour = !global.no_color && !no_color_env && config::terminal_supports_ansi(env);
    const bool terminal = env.is_terminal(platform::StdStream::out);
    OutputFormat format = OutputFormat::automatic;
    if (global.output) {
        // JSON is carried by style.json alone; for the presentation it counts as automatic. A
        // configured "json" or unknown word likewise leaves the format automatic.
        format = *global.output == OutputFormat::json ? OutputFormat::automatic : *global.output;
    } else if (config.output) {
        if (*config.output == "text") format = OutputFormat::text;
        if (*config.output == "rich") format = OutputFormat::rich;
        if (*config.output == "markdown") format = OutputFormat::markdown;
    }
    const bool agent = config::detect_agent(env).has_value();
    const bool ansi = config::terminal_supports_ansi(env);
    const bool stderr_terminal = colour && env.is_terminal(platform::StdStream::err);
    // A rich or markdown format, from the option or the configuration, lifts this limit. Otherwise
    // a detected agent gets neither colour nor escapes, even on a terminal.
    const bool agent_limit = (format == OutputFormat::automatic || format == OutputFormat::text) && agent;

    switch (format) {
        case OutputFormat::rich:
            style.pages = style.answers = Presentation::rich;
            break;
        case OutputFormat::markdown:
            style.pages = style.answers = Presentation::markdown;
            break;
        case OutputFormat::text:
            break;
        default:
            // This asks for ansi and not for colour, so on a capable terminal without an agent
            // --no-color still gives rich pages, while styled_text below is false. Answers keep
            // their default.
            style.pages = terminal && !agent && ansi ? Presentation::rich : Presentation::text;
            style.styled_text = colour && terminal && !agent;
            break;
    }
    style.stdout_terminal = terminal;
    style.color_stdout = colour && terminal && !agent_limit;
    style.color_stderr = colour && stderr_terminal && !agent_limit;
    // Escapes do not depend on colour either, so --no-color leaves them on.
    style.escapes = terminal && ansi && !agent_limit;
    return style;
}

Settings build_settings(const cli::GlobalArgs& global, std::vector<std::string> env_sourced,
                        config::ConfigValues config, std::optional<Text> config_error, OutputStyle style,
                        const platform::Environment& env) {
    Settings settings;
    settings.config = std::move(config);
    settings.global = global;
    settings.env_sourced = std::move(env_sourced);
    // command_line() reads global and env_sourced from settings, so both must be stored before
    // this call.
    const auto cli = settings.command_line();
    // The result is dereferenced unchecked, so pass only keys that parse_key knows.
    const auto row = [](std::string_view key) { return *config::parse_key(key); };
    settings.api_url_setting = config::value_and_origin(settings.config, *row("api_url"), cli, env);
    settings.api_url = settings.api_url_setting.text;
    const auto timeout = config::value_and_origin(settings.config, *row("timeout"), cli, env);
    // Text that is not a number leaves the timeout at its default.
    if (auto seconds = config::parse_unsigned(timeout.text, 64)) {
        // The count is capped before the cast to a signed type: with 64-bit seconds, 2^64 - 1
        // would otherwise turn into -1.
        settings.timeout = std::chrono::seconds(static_cast<std::chrono::seconds::rep>(
            std::min<std::uint64_t>(*seconds, static_cast<std::uint64_t>(std::chrono::seconds::max().count()))));
    }
    // The wait comes straight from the option, with no configuration lookup, and needs the same
    // cap.
    settings.wait = std::chrono::seconds(static_cast<std::chrono::seconds::rep>(
        std::min<std::uint64_t>(global.wait, static_cast<std::uint64_t>(std::chrono::seconds::max().count()))));
    settings.config_error = std::move(config_error);
    settings.style = style;
    return settings;
}

}  // namespace tessarin
