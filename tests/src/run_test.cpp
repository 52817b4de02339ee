// The run around the dispatcher: the look settings it installs and the
// commands that may have a background update check.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "src/run.hpp"
#include "src/base/runtime.hpp"
#include "src/update_hooks.hpp"

namespace tessarin {
namespace {

namespace fs = std::filesystem;
using ui::appearance::Theme;

// Each row becomes a fake environment, a flag and a set of file values, and only the resulting
// theme is compared. Mono is settled first, by the flag or a non-empty NO_COLOR. Then the variable
// counts before the file: " dark " is trimmed and beats "light", while "Dark" still shuts the file
// out and ends as automatic.
TEST(UiSettingsForRun, MonoUnderNoColorOtherwiseThePrecedence) {
    // The optionals keep "not set" apart from "set but empty". The last row needs this: NO_COLOR
    // is present as "" and still leaves the variable's ansi in force.
    struct Case {
        bool no_color_flag;
        std::optional<std::string> no_color;
        std::optional<std::string> theme_variable;
        std::optional<std::string> theme_file;
        Theme want;
    };
    const Case cases[] = {
        {false, std::nullopt, std::nullopt, std::nullopt, Theme::automatic},
        {false, std::nullopt, std::nullopt, "light", Theme::light},
        {false, std::nullopt, " dark ", "light", Theme::dark},
        {false, std::nullopt, "Dark", "light", Theme::automatic},  // the variable wins, then does not read
        {true, std::nullopt, "dark", std::nullopt, Theme::mono},
        {false, "1", "dark", "light", Theme::mono},
        {false, " ", std::nullopt, std::nullopt, Theme::mono},  // any non-empty value, untrimmed
        {false, "", "ansi", std::nullopt, Theme::ansi},
    };
    for (const auto& c : cases) {
        // A new environment for each row, so that a variable set by one row can't leak into the
        // next. ui_settings_for_run takes no environment argument, hence the fake one must be
        // installed before the call.
        platform::FakeEnvironment env;
        if (c.no_color) env.set("NO_COLOR", *c.no_color);
        if (c.theme_variable) env.set("TESSARIN_THEME", *c.theme_variable);
        platform::ScopedEnvironment scoped(env);
        cli::GlobalArgs global;
        global.no_color = c.no_color_flag;
        config::ConfigValues file;
        if (c.theme_file) file.others["ui.theme"] = *c.theme_file;
        EXPECT_EQ(ui_settings_for_run(global, file, {}).theme, c.want)
            << c.no_color_flag << " NO_COLOR=" << c.no_color.value_or("-") << " var=" << c.theme_variable.value_or("-")
            << " file=" << c.theme_file.value_or("-");
    }
}

// None of these values is a default restated: three come from variables and two from dotted file
// keys, where the width is given as the text "72" and read as a number.
TEST(UiSettingsForRun, ReadsTheOtherLookVariablesAndTheFile) {
    platform::FakeEnvironment env;
    env.set("TESSARIN_UNICODE", "off").set("TESSARIN_MATH", "linear").set("TESSARIN_DENSITY", "compact");
    platform::ScopedEnvironment scoped(env);
    config::ConfigValues file;
    file.others["ui.width"] = "72";
    file.others["colors.dark.accent"] = "red";
    const auto s = ui_settings_for_run({}, file, {});
    EXPECT_EQ(s.unicode, ui::appearance::AutoSwitch::off);
    EXPECT_EQ(s.math, ui::appearance::MathStyle::linear);
    EXPECT_EQ(s.density, ui::appearance::Density::compact);
    EXPECT_EQ(s.width, 72);
    EXPECT_EQ(s.dark[ui::appearance::Role::accent], ui::TermColor::named(ui::TermColor::Kind::red));
}

TEST(UpdateCheck, OnlyForCommandsThatMayUseTheService) {
    const auto with = [](cli::ParsedCommand command) {
        cli::Cli cli;
        cli.command = std::move(command);
        return update_check_applies(cli);
    };
    // A Cli without a command counts as one that may use the service.
    EXPECT_TRUE(update_check_applies(cli::Cli{}));
    EXPECT_TRUE(with({cli::QueryArgs{}}));
    EXPECT_TRUE(with({cli::AskArgs{}}));
    EXPECT_TRUE(with({cli::ParsedCommand::Whoami{}}));
    EXPECT_TRUE(with({cli::ParsedCommand::License{}}));
    EXPECT_TRUE(with({cli::TuiArgs{}}));
    EXPECT_FALSE(with({cli::CheckArgs{}}));
    EXPECT_FALSE(with({cli::FunctionsArgs{}}));
    EXPECT_FALSE(with({cli::SchemaArgs{}}));
    EXPECT_FALSE(with({cli::ConfigCommand{cli::ConfigCommand::Path{}}}));
    EXPECT_FALSE(with({cli::CompletionsArgs{}}));
    EXPECT_FALSE(with({cli::ParsedCommand::Doctor{}}));
    EXPECT_FALSE(with({cli::UpdateArgs{}}));
    EXPECT_FALSE(with({cli::SetupArgs{}}));
}

// The only test here that touches the process-wide appearance.
TEST(Run, InstallsTheAppearanceBeforeTheCommand) {
    // The process id keeps test processes running side by side apart, and the removal clears what
    // an earlier process with the same id may have left.
    const fs::path dir = fs::temp_directory_path() / ("tessarin-run-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the run reads it.
    std::ofstream(dir / "config.toml") << "[ui]\nwidth = 64\ntheme = \"dark\"\n";
    platform::FakeEnvironment env;
    // NO_COLOR is set against both the file's dark theme and a truecolor terminal, so the mono
    // theme and the colour mode none below show that it won.
    env.set("TESSARIN_CONFIG_DIR", dir.string()).set("NO_COLOR", "1").set("COLORTERM", "truecolor");
    platform::ScopedEnvironment scoped(env);
    cli::Cli cli;
    cli.global.json = true;
    // This command is one for which update_check_applies is false, so the run brings no background
    // check with it.
    cli.command = cli::ParsedCommand{cli::ConfigCommand{cli::ConfigCommand::Path{}}};
    Runtime runtime(1, 1);
    const RunOutcome outcome = runtime.block_on(run(std::move(cli), {}));
    runtime.shutdown();
    fs::remove_all(dir);
    EXPECT_TRUE(std::holds_alternative<std::uint8_t>(outcome.result));
    // The appearance outlives the run, so it can be read after the shutdown. Width 64 shows that
    // the file was read, even though its theme was overruled.
    const auto& look = ui::appearance::appearance();
    EXPECT_EQ(look.settings.theme, Theme::mono);
    EXPECT_EQ(look.settings.width, 64);
    EXPECT_EQ(look.color_mode, ui::appearance::ColorMode::none);
}

}  // namespace
}  // namespace tessarin
