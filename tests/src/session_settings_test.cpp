// The output style and the settings of a run.
#include <gtest/gtest.h>

#include "src/config/setting_table.hpp"
#include "src/session/settings.hpp"

namespace tessarin {
namespace {

// The fullest starting point: all three streams are terminals and TERM is a capable one. It is
// returned by value, so each test takes things away from its own copy.
platform::FakeEnvironment terminal() {
    platform::FakeEnvironment env;
    env.stdout_terminal = env.stderr_terminal = env.stdin_terminal = true;
    env.set("TERM", "xterm-256color");
    return env;
}

TEST(OutputStyle, TableOfCases) {
    using F = cli::OutputFormat;
    // `want` is the whole style, so a row also fails when a field it isn't about changes. The json
    // row, for example, differs from the piped one in the first flag only, and the agent rows show
    // that asking for rich brings back what an agent's run leaves out.
    struct Case {
        const char* name;
        std::optional<F> output;
        bool pipe = false;
        bool agent = false;
        bool dumb = false;
        OutputStyle want;
    };
    const Case cases[] = {
        {"person at a terminal",
         {},
         false,
         false,
         false,
         {false, true, true, true, true, true, Presentation::rich, Presentation::text}},
        {"stdout piped",
         {},
         true,
         false,
         false,
         {false, false, false, false, true, false, Presentation::text, Presentation::text}},
        {"agent",
         {},
         false,
         true,
         false,
         {false, false, true, false, false, false, Presentation::text, Presentation::text}},
        {"agent with rich",
         F::rich,
         false,
         true,
         false,
         {false, false, true, true, true, true, Presentation::rich, Presentation::rich}},
        {"dumb terminal",
         {},
         false,
         false,
         true,
         {false, false, true, false, false, false, Presentation::text, Presentation::text}},
        {"json option",
         F::json,
         true,
         false,
         false,
         {true, false, false, false, true, false, Presentation::text, Presentation::text}},
    };
    for (const auto& c : cases) {
        auto env = terminal();
        // Only stdout is piped; stderr stays a terminal, which is why the piped row still expects
        // one flag to be true.
        env.stdout_terminal = !c.pipe;
        if (c.agent) env.set("CLAUDECODE", "1");
        // Replaces the TERM that terminal() has set.
        if (c.dumb) env.set("TERM", "dumb");
        cli::GlobalArgs global;
        global.output = c.output;
        EXPECT_EQ(decide_output_style(global, {}, env), c.want) << c.name;
    }
}

TEST(OutputStyle, FileOutputAndNoColor) {
    auto env = terminal();
    config::ConfigValues file;
    file.output = "json";
    cli::GlobalArgs global;
    // Without an option the file's "json" decides. Once the option says text, it wins over the
    // file.
    EXPECT_TRUE(decide_output_style(global, file, env).json);
    global.output = cli::OutputFormat::text;
    EXPECT_FALSE(decide_output_style(global, file, env).json);

    cli::GlobalArgs rich;
    rich.output = cli::OutputFormat::rich;
    rich.no_color = true;
    const auto style = decide_output_style(rich, {}, env);
    // Escapes and colour are separate decisions: rich output without colour still uses escapes.
    EXPECT_TRUE(style.escapes);
    EXPECT_FALSE(style.color_stdout);
    // An empty NO_COLOR counts as not set, so colour stays on; "1" turns it off, here checked on
    // stderr.
    env.set("NO_COLOR", "");
    EXPECT_TRUE(decide_output_style(cli::GlobalArgs{}, {}, env).color_stdout);
    env.set("NO_COLOR", "1");
    EXPECT_FALSE(decide_output_style(cli::GlobalArgs{}, {}, env).color_stderr);
}

// Follows each value to its source: option, environment, file or default.
TEST(BuildSettings, ApiUrlOriginTimeoutAndWait) {
    platform::FakeEnvironment env;
    cli::GlobalArgs global;
    global.api_url = "https://x.example";
    // Zero is a real answer, no waiting at all, and must not be taken for "not given", which
    // yields 15 seconds below.
    global.wait = 0;
    config::ConfigValues file;
    file.timeout = 30;
    // The URL arrives in the global arguments whether typed or taken from a variable. Naming
    // "api_url" in the second argument is what makes its origin env.
    auto s = build_settings(global, {"api_url"}, file, std::nullopt, {}, env);
    EXPECT_EQ(s.api_url, "https://x.example");
    EXPECT_EQ(s.api_url_setting.origin, config::SettingOrigin::env);
    EXPECT_EQ(s.timeout, std::chrono::seconds(30));
    EXPECT_EQ(s.wait, std::chrono::seconds(0));

    // With nothing given, the URL and the wait fall back to defaults, while the timeout stays
    // empty instead of getting a number.
    s = build_settings(cli::GlobalArgs{}, {}, {}, std::nullopt, {}, env);
    EXPECT_EQ(s.api_url_setting.origin, config::SettingOrigin::default_value);
    EXPECT_EQ(s.api_url, config::DEFAULT_API_URL);
    EXPECT_FALSE(s.timeout);
    EXPECT_EQ(s.wait, std::chrono::seconds(15));
}

}  // namespace
}  // namespace tessarin
