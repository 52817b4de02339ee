#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/env.hpp"
#include "src/cli/args.hpp"
#include "src/config/values.hpp"
#include "l10n/text.hpp"

namespace tessarin {

/// The text form that output takes once `auto` is resolved.
enum class Presentation : std::uint8_t { text, rich, markdown };

/// How one run presents itself, decided once at start-up.
struct OutputStyle {
    bool json = false;
    /// Compact answers styled (auto mode at a person's colour terminal).
    bool styled_text = false;
    /// stdout is a terminal: JSON is indented.
    bool stdout_terminal = false;
    bool color_stdout = false;
    bool color_stderr = false;
    /// Rich and Markdown layouts may write escape sequences.
    bool escapes = false;
    Presentation pages = Presentation::text;
    Presentation answers = Presentation::text;

    bool operator==(const OutputStyle&) const = default;
};

/// The configuration of one run; built once and borrowed by every command.
struct Settings {
    config::ConfigValues config;
    cli::GlobalArgs global;
    /// Which of "api_url", "output", "timeout" came from their variables.
    std::vector<std::string> env_sourced;
    std::string api_url;
    config::SettingValue api_url_setting;
    /// The failure to find, read or parse config.toml.
    std::optional<Text> config_error;
    std::chrono::seconds wait{15};
    std::optional<std::chrono::seconds> timeout;
    OutputStyle style;

    /// The command-line values that take part in resolving settings.
    config::CommandLineValues command_line() const;
};

/// The resolving values of the global options.
config::CommandLineValues command_line_values(const cli::GlobalArgs& global,
                                              const std::vector<std::string>& env_sourced);

/// The output style from the options, the file's `output` and the terminal.
OutputStyle decide_output_style(const cli::GlobalArgs& global, const config::ConfigValues& config,
                                const platform::Environment& env = platform::environment());

/// Builds the settings of a run.
Settings build_settings(const cli::GlobalArgs& global, std::vector<std::string> env_sourced,
                        config::ConfigValues config, std::optional<Text> config_error, OutputStyle style,
                        const platform::Environment& env = platform::environment());

}  // namespace tessarin
