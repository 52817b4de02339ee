#include "src/config/values.hpp"

#include <gtest/gtest.h>

#include "platform/env.hpp"
#include "l10n/render.hpp"

namespace {

using namespace tessarin::config;
using tessarin::render_text_to_string;
using tessarin::platform::FakeEnvironment;
using tessarin::protocol::Effort;
using tessarin::protocol::EffortChoice;

const SettingSpec& row(std::string_view name) { return *parse_key(name).value(); }

TEST(ValueAndOrigin, CommandLineThenEnvironmentThenFileThenDefault) {
    FakeEnvironment env;
    ConfigValues file;
    CommandLineValues cli;
    EXPECT_EQ(value_and_origin(file, row("api_url"), cli, env),
              (SettingValue{std::string(DEFAULT_API_URL), SettingOrigin::default_value}));
    EXPECT_EQ(value_and_origin(file, row("timeout"), cli, env),
              (SettingValue{"default", SettingOrigin::default_value}));
    EXPECT_EQ(value_and_origin(file, row("effort"), cli, env), (SettingValue{"server", SettingOrigin::default_value}));

    file.api_url = "http://file";
    file.timeout = 30;
    file.effort = EffortChoice{EffortChoice::Credits{250}};
    file.improve = false;
    file.others["ui.theme"] = "dark";
    EXPECT_EQ(value_and_origin(file, row("api_url"), cli, env), (SettingValue{"http://file", SettingOrigin::config}));
    EXPECT_EQ(value_and_origin(file, row("timeout"), cli, env), (SettingValue{"30", SettingOrigin::config}));
    EXPECT_EQ(value_and_origin(file, row("effort"), cli, env), (SettingValue{"250", SettingOrigin::config}));
    EXPECT_EQ(value_and_origin(file, row("improve"), cli, env), (SettingValue{"off", SettingOrigin::config}));
    EXPECT_EQ(value_and_origin(file, row("ui.theme"), cli, env), (SettingValue{"dark", SettingOrigin::config}));

    env.set("TESSARIN_API_URL", "  http://env  ").set("TESSARIN_THEME", " \t ").set("TESSARIN_WIDTH", "wide");
    env.set("TESSARIN_IMPROVE", "yes");
    EXPECT_EQ(value_and_origin(file, row("api_url"), cli, env), (SettingValue{"http://env", SettingOrigin::env}));
    EXPECT_EQ(value_and_origin(file, row("ui.theme"), cli, env), (SettingValue{"dark", SettingOrigin::config}));
    EXPECT_EQ(value_and_origin(file, row("ui.width"), cli, env), (SettingValue{"wide", SettingOrigin::env}));
    EXPECT_EQ(value_and_origin(file, row("improve"), cli, env), (SettingValue{"on", SettingOrigin::env}));
    env.set("TESSARIN_IMPROVE", "maybe");
    EXPECT_EQ(value_and_origin(file, row("improve"), cli, env), (SettingValue{"maybe", SettingOrigin::env}));
    env.set("TESSARIN_UPDATE", "\xff");  // not UTF-8: counts as unset
    EXPECT_EQ(value_and_origin(file, row("update.mode"), cli, env),
              (SettingValue{"notify", SettingOrigin::default_value}));

    cli.api_url = "http://flag";
    cli.timeout = 5;
    cli.output = "rich";
    EXPECT_EQ(value_and_origin(file, row("api_url"), cli, env), (SettingValue{"http://flag", SettingOrigin::flag}));
    EXPECT_EQ(value_and_origin(file, row("timeout"), cli, env), (SettingValue{"5", SettingOrigin::flag}));
    EXPECT_EQ(value_and_origin(file, row("output"), cli, env), (SettingValue{"rich", SettingOrigin::flag}));
    cli.env_sourced = {"output", "timeout"};
    EXPECT_EQ(value_and_origin(file, row("output"), cli, env), (SettingValue{"rich", SettingOrigin::env}));
    EXPECT_EQ(value_and_origin(file, row("timeout"), cli, env), (SettingValue{"5", SettingOrigin::env}));
    EXPECT_EQ(value_and_origin(file, row("api_url"), cli, env), (SettingValue{"http://flag", SettingOrigin::flag}));
    cli.json = true;
    EXPECT_EQ(value_and_origin(file, row("output"), cli, env), (SettingValue{"json", SettingOrigin::flag}));
}

TEST(SettingLookup, GivesTextsAndEmptyForUnknownKeys) {
    FakeEnvironment env;
    tessarin::platform::ScopedEnvironment scoped(env);
    ConfigValues file;
    file.others["ui.mouse"] = "off";
    const auto lookup = setting_lookup(file, CommandLineValues{});
    EXPECT_EQ(lookup("ui.mouse"), "off");
    EXPECT_EQ(lookup("ui.density"), "comfortable");
    EXPECT_EQ(lookup("ui.nothing"), "");
    EXPECT_EQ(lookup("ui.cache"), "on");
    EXPECT_EQ(lookup("ui.unicode"), "auto");
    env.set("TESSARIN_UNICODE", " YES ");
    EXPECT_EQ(lookup("ui.unicode"), "YES");  // trimmed
}

TEST(OriginText, NamesTheSource) {
    FakeEnvironment env;
    env.set("TESSARIN_CONFIG_DIR", "/cfg");
    EXPECT_EQ(render_text_to_string(origin_text(SettingOrigin::flag, row("api_url"), env)), "--api-url");
    EXPECT_EQ(render_text_to_string(origin_text(SettingOrigin::flag, row("ui.theme"), env)), "a flag");
    EXPECT_EQ(render_text_to_string(origin_text(SettingOrigin::env, row("api_url"), env)), "TESSARIN_API_URL");
    EXPECT_EQ(render_text_to_string(origin_text(SettingOrigin::env, row("ui.mouse"), env)), "the environment");
    EXPECT_EQ(render_text_to_string(origin_text(SettingOrigin::config, row("api_url"), env)), "/cfg/config.toml");
    EXPECT_EQ(render_text_to_string(origin_text(SettingOrigin::default_value, row("api_url"), env)), "the default");
    EXPECT_EQ(render_text_to_string(origin_text(SettingOrigin::config, row("api_url"), FakeEnvironment{})),
              "config.toml");
}

TEST(ImproveFromEnv, EnvironmentOverridesTheFile) {
    FakeEnvironment env;
    EXPECT_EQ(improve_from_env(std::nullopt, env).value(), false);
    EXPECT_EQ(improve_from_env(true, env).value(), false);
    EXPECT_EQ(improve_from_env(false, env).value(), true);
    env.set("TESSARIN_IMPROVE", " 0 ");
    EXPECT_EQ(improve_from_env(true, env).value(), true);
    env.set("TESSARIN_IMPROVE", "on");
    EXPECT_EQ(improve_from_env(false, env).value(), false);
    env.set("TESSARIN_IMPROVE", "   ");
    EXPECT_EQ(improve_from_env(false, env).value(), true);
    env.set("TESSARIN_IMPROVE", " sometimes ");
    const auto error = improve_from_env(std::nullopt, env);
    ASSERT_FALSE(error.has_value());
    EXPECT_EQ(error.error().message(), "TESSARIN_IMPROVE: invalid value `sometimes`: expected 0 or 1");
    EXPECT_EQ(error.error().exit_code, 2);
}

TEST(EffortFromEnv, EnvironmentOverridesTheFile) {
    FakeEnvironment env;
    const EffortChoice deep{EffortChoice::Level{Effort::deep}};
    EXPECT_EQ(effort_from_env(std::nullopt, env).value(), std::optional<EffortChoice>{});
    EXPECT_EQ(effort_from_env(deep, env).value(), std::optional<EffortChoice>{deep});
    env.set("TESSARIN_EFFORT", " +120 ");
    EXPECT_EQ(effort_from_env(deep, env).value(),
              std::optional<EffortChoice>{EffortChoice{EffortChoice::Credits{120}}});
    env.set("TESSARIN_EFFORT", "quick");
    EXPECT_EQ(effort_from_env(deep, env).value(),
              std::optional<EffortChoice>{EffortChoice{EffortChoice::Level{Effort::quick}}});
    env.set("TESSARIN_EFFORT", " lots ");
    const auto error = effort_from_env(deep, env);
    ASSERT_FALSE(error.has_value());
    EXPECT_EQ(error.error().message(),
              "TESSARIN_EFFORT: invalid value `lots` for effort: expected quick, standard, deep, exhaustive or a "
              "whole number of credits");
}

TEST(PaletteColour, FallsBackOnTheRoleDefault) {
    ConfigValues file;
    file.others["colors.dark.accent"] = "#010203";
    file.others["colors.dark.muted"] = "not a colour";
    FakeEnvironment env;
    tessarin::platform::ScopedEnvironment scoped(env);
    const auto lookup = setting_lookup(file, CommandLineValues{});
    EXPECT_EQ(palette_colour(lookup, "dark", DARK_PALETTE_DEFAULTS, 0), TermColor::from_rgb(1, 2, 3));
    EXPECT_EQ(palette_colour(lookup, "dark", DARK_PALETTE_DEFAULTS, 1), TermColor::from_rgb(0x8B, 0x8F, 0x98));
    EXPECT_EQ(palette_colour(lookup, "light", LIGHT_PALETTE_DEFAULTS, 11), TermColor::from_rgb(0xCA, 0x12, 0x43));
    const std::array<std::string_view, 12> broken{};
    EXPECT_EQ(palette_colour(lookup, "dark", broken, 1), TermColor::named(TermColor::Kind::reset));
}

}  // namespace
