#include "src/config/setting_table.hpp"

#include <gtest/gtest.h>

#include "protocol/error.hpp"
#include "l10n/render.hpp"

#include <string>
#include <vector>

namespace {

using namespace tessarin::config;

std::string shown(const tessarin::CliError& error) { return error.message(); }

ConfigKey key(std::string_view name) {
    auto found = parse_key(name);
    EXPECT_TRUE(found.has_value()) << name;
    return found ? *found : nullptr;
}

TEST(ConfigTable, HoldsTheKnownKeysInOrder) {
    ASSERT_EQ(SETTINGS.size(), 18u);
    ASSERT_EQ(COLOR_SETTINGS.size(), 24u);
    ASSERT_EQ(KNOWN_KEYS.size(), 42u);
    EXPECT_EQ(KNOWN_KEYS.front().key, "api_url");
    EXPECT_EQ(SETTINGS.back().key, "ui.cache_days");
    EXPECT_EQ(COLOR_SETTINGS.front().key, "colors.dark.accent");
    EXPECT_EQ(COLOR_SETTINGS[12].key, "colors.light.accent");
    EXPECT_EQ(KNOWN_KEYS.back().key, "colors.light.error");
    EXPECT_EQ(key("colors.light.error")->default_text, "#CA1243");
    EXPECT_EQ(key("colors.dark.constant")->default_text, "#C678DD");
    EXPECT_EQ(key("colors.dark.constant")->description, "pi, e, i, inf");
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(COLOR_SETTINGS[i].default_text, DARK_PALETTE_DEFAULTS[i]);
        EXPECT_EQ(COLOR_SETTINGS[12 + i].default_text, LIGHT_PALETTE_DEFAULTS[i]);
        EXPECT_EQ(COLOR_SETTINGS[i].key, "colors.dark." + std::string(PALETTE_ROLES[i]));
        EXPECT_FALSE(COLOR_SETTINGS[i].flag || COLOR_SETTINGS[i].env);
    }
    EXPECT_EQ(key("timeout")->default_text, "default");
    EXPECT_EQ(key("effort")->default_text, "server");
    EXPECT_EQ(key("improve")->flag, "--no-improve");
    EXPECT_EQ(key("ui.width")->env, "TESSARIN_WIDTH");
    EXPECT_FALSE(key("ui.borders")->env.has_value());
    EXPECT_FALSE(key("update.mode")->flag.has_value());
}

TEST(ConfigTable, DescriptionsTakeTheRangeOfTheirRow) {
    EXPECT_EQ(description_text(*key("ui.width")), "the widest an answer is drawn, in columns (40 to 240)");
    EXPECT_EQ(description_text(*key("ui.history")),
              "queries `tessarin tui` remembers between sessions (0 to 5000; 0 remembers none)");
    for (const SettingSpec& row : KNOWN_KEYS) EXPECT_EQ(description_text(row).find('{'), std::string::npos) << row.key;
}

TEST(ConfigParseKey, RefusesUnknownAndRemovedKeys) {
    EXPECT_EQ(key("ui.width")->key, "ui.width");
    const std::string known = known_keys_text();
    EXPECT_TRUE(known.starts_with("api_url, output, update.mode, timeout, effort, improve, ui.theme"));
    EXPECT_TRUE(known.ends_with("colors.light.warning, colors.light.error"));
    for (const std::string_view name : {"ui.Width", " ui.width", "ui", "", "colors.dark"}) {
        const auto error = parse_key(name);
        ASSERT_FALSE(error.has_value()) << name;
        EXPECT_EQ(shown(error.error()), "unknown config key `" + std::string(name) + "`: expected one of " + known);
        EXPECT_EQ(error.error().exit_code, 2);
        EXPECT_EQ(error.error().code(), tessarin::protocol::ErrorCode::invalid_request);
        EXPECT_FALSE(error.error().show_code);
        EXPECT_FALSE(error.error().hint().has_value());
    }
    const auto removed = parse_key("max_credits");
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(shown(removed.error()),
              "`max_credits` is gone: set `effort`, a level or a whole number of credits "
              "(`tessarin config set effort standard`)");
}

struct ValueCase {
    std::string_view key;
    std::string_view value;
    std::string expected;  // empty: accepted; else what the message says was expected
};

TEST(ConfigValidateValue, AcceptsAndRefusesByKey) {
    const std::string seconds = "a number of seconds above 0";
    const std::string width = "a whole number of columns from 40 to 240";
    const std::string history = "a whole number from 0 to 5000";
    const std::string days = "a whole number from 1 to 365";
    const std::string effort = "quick, standard, deep, exhaustive or a whole number of credits";
    const std::string color = "a color: #rrggbb, #rgb, a name such as yellow or light-blue, or a number from 0 to 255";
    const std::vector<ValueCase> cases = {
        {"timeout", "90", ""},
        {"timeout", "+90", ""},
        {"timeout", "18446744073709551615", ""},
        {"timeout", "0", seconds},
        {"timeout", "-5", seconds},
        {"timeout", " 90", seconds},
        {"timeout", "90s", seconds},
        {"timeout", "", seconds},
        {"timeout", "+", seconds},
        {"timeout", "18446744073709551616", seconds},
        {"timeout", "1.5", seconds},
        {"timeout", "++1", seconds},
        {"ui.width", "40", ""},
        {"ui.width", "240", ""},
        {"ui.width", "00240", ""},
        {"ui.width", "39", width},
        {"ui.width", "241", width},
        {"ui.width", "65536", width},
        {"ui.history", "0", ""},
        {"ui.history", "5000", ""},
        {"ui.history", "5001", history},
        {"ui.cache_days", "1", ""},
        {"ui.cache_days", "365", ""},
        {"ui.cache_days", "0", days},
        {"ui.cache_days", "366", days},
        {"effort", "standard", ""},
        {"effort", "+250", ""},
        {"effort", "4294967295", ""},
        {"effort", "Standard", effort},
        {"effort", "lots", effort},
        {"effort", "4294967296", effort},
        {"colors.dark.accent", "#abc", ""},
        {"colors.dark.accent", "#FFB366", ""},
        {"colors.light.error", "light-blue", ""},
        {"colors.light.error", "255", ""},
        {"colors.dark.accent", "#abcd", color},
        {"colors.dark.accent", "256", color},
        {"colors.dark.accent", "", color},
        {"output", "json", ""},
        {"output", "JSON", "auto, text, rich, markdown, json"},
        {"output", " json", "auto, text, rich, markdown, json"},
        {"improve", "off", ""},
        {"improve", "yes", "on, off"},
        {"update.mode", "auto", ""},
        {"update.mode", " Auto ", ""},
        {"update.mode", "OFF", ""},
        {"update.mode", "never", "notify, auto, off"},
        {"update.mode", "automatic", "notify, auto, off"},
        {"ui.theme", "mono", ""},
        {"ui.clipboard", "both", "auto, system, terminal, off"},
        {"ui.borders", "none", ""},
        {"ui.math", "Linear", "auto, linear"},
    };
    for (const auto& c : cases) {
        const auto result = validate_value(key(c.key), c.value);
        if (c.expected.empty()) {
            EXPECT_TRUE(result.has_value()) << c.key << " = " << c.value << ": " << shown(result.error());
            continue;
        }
        ASSERT_FALSE(result.has_value()) << c.key << " = " << c.value;
        const std::string want =
            "invalid value `" + std::string(c.value) + "` for " + std::string(c.key) + ": expected " + c.expected;
        EXPECT_EQ(shown(result.error()), want);
        EXPECT_EQ(result.error().exit_code, 2);
    }
}

TEST(ConfigValidateValue, ApiUrlRefusalsCarryTheRedactedUrlAndReason) {
    EXPECT_TRUE(validate_value(key("api_url"), "http://localhost:8080/").has_value());

    const auto scheme = validate_value(key("api_url"), "ftp://u:pw@host/");
    ASSERT_FALSE(scheme.has_value());
    EXPECT_EQ(shown(scheme.error()), "invalid api_url `ftp://***@host/`: expected an http(s) URL");

    const auto relative = validate_value(key("api_url"), "api.example.com");
    ASSERT_FALSE(relative.has_value());
    EXPECT_EQ(shown(relative.error()), "invalid api_url `api.example.com`: relative URL without a base");

    const auto parts = validate_value(key("api_url"), "https://api.example.com/?");
    ASSERT_FALSE(parts.has_value());
    EXPECT_EQ(shown(parts.error()),
              "invalid api_url `https://api.example.com/?`: a username, a password, a "
              "query or a fragment cannot be part of it");
}

TEST(ConfigSwitch, ReadsTheSwitchWords) {
    const std::vector<std::pair<std::string_view, Switch>> cases = {
        {"1", Switch::on},     {"on", Switch::on},       {"YES", Switch::on},       {"True", Switch::on},
        {"0", Switch::off},    {"no", Switch::off},      {"OFF", Switch::off},      {"false", Switch::off},
        {"", Switch::invalid}, {" on", Switch::invalid}, {"auto", Switch::invalid}, {"2", Switch::invalid},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(parse_switch(text), want) << text;
    EXPECT_EQ(on_off_text(true), "on");
    EXPECT_EQ(on_off_text(false), "off");
}

TEST(ConfigNumericKeys, AreTheFiveNumberSettings) {
    for (const auto& row : KNOWN_KEYS) {
        const bool numeric = row.key == "effort" || row.key == "timeout" || row.key == "ui.width" ||
                             row.key == "ui.history" || row.key == "ui.cache_days";
        EXPECT_EQ(is_numeric_key(row.key), numeric) << row.key;
    }
}

}  // namespace
