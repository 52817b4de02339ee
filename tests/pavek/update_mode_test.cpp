/*
 * Covers how an update mode is read from text and how an environment variable and a fallback
 * combine into one mode. Parsing is strict and reports an error, while the lookup swallows bad
 * values and moves on to the next source.
 */
#include <gtest/gtest.h>

#include "pavek/config.hpp"
#include "platform/env.hpp"

namespace pavek {
namespace {

TEST(UpdateModeParse, TrimmedAsciiCaseInsensitiveWords) {
    const std::pair<std::string_view, std::optional<UpdateMode>> cases[] = {
        {"notify", UpdateMode::Notify},
        {"auto", UpdateMode::Auto},
        {"off", UpdateMode::Off},
        {" Auto ", UpdateMode::Auto},
        {"\u3000OFF\t\n", UpdateMode::Off},  // Unicode white space trimmed
        {"automatic", std::nullopt},
        {"", std::nullopt},
        {"o ff", std::nullopt},
        {"\u00d6ff", std::nullopt},  // only ASCII letters change case
    };
    for (const auto& [text, mode] : cases) {
        const auto parsed = parse_update_mode(text);
        ASSERT_EQ(parsed.has_value(), mode.has_value()) << text;
        if (mode) {
            EXPECT_EQ(*parsed, *mode) << text;
        }
    }
    // The message quotes the text as it was given, with its leading space kept and the line feed
    // escaped, not the trimmed form.
    const auto refused = parse_update_mode(" automatic\n");
    ASSERT_FALSE(refused);
    EXPECT_EQ(update_error_text(refused.error()),
              R"(invalid manifest: invalid update mode " automatic\n" (expected notify, auto or off))");
}

TEST(UpdateModeFromEnv, ValidVariableWinsElseFallbackElseNotify) {
    struct Case {
        std::optional<std::string> variable;
        std::optional<UpdateMode> fallback;
        UpdateMode mode;
    };
    // An invalid variable counts as an unset one: `sometimes` yields the fallback Auto, and an
    // empty value without a fallback ends at Notify.
    const Case cases[] = {
        {"off", UpdateMode::Auto, UpdateMode::Off},
        {" AUTO", std::nullopt, UpdateMode::Auto},
        {"sometimes", UpdateMode::Auto, UpdateMode::Auto},
        {std::string("auto\xff"), UpdateMode::Off, UpdateMode::Off},  // not UTF-8
        {std::nullopt, UpdateMode::Off, UpdateMode::Off},
        {std::nullopt, std::nullopt, UpdateMode::Notify},
        {"", std::nullopt, UpdateMode::Notify},
    };
    for (const auto& c : cases) {
        tessarin::platform::FakeEnvironment env;
        if (c.variable) env.set("TESSARIN_UPDATE", *c.variable);
        // Declared after `env`, so it is destroyed first and does not outlast the environment it
        // refers to.
        tessarin::platform::ScopedEnvironment scoped(env);
        EXPECT_EQ(update_mode_from_env("TESSARIN_UPDATE", c.fallback), c.mode) << c.variable.value_or("(unset)");
    }
}

}  // namespace
}  // namespace pavek
