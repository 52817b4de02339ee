#include "src/config/detect.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using tessarin::config::detect_agent;
using tessarin::config::terminal_supports_ansi;
using tessarin::platform::FakeEnvironment;

TEST(DetectAgent, TakesTheFirstMarkerThatCounts) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> vars;
        std::optional<std::string_view> want;
    };
    const std::vector<Case> cases = {
        {{}, std::nullopt},
        {{{"AI_AGENT", "1"}}, "agent"},
        {{{"AI_AGENT", "0"}, {"CLAUDECODE", "1"}}, "claude-code"},
        {{{"CODEX_CI", " 0"}}, "codex"},
        {{{"OPENCODE", "  \t"}}, std::nullopt},
        {{{"GEMINI_CLI", "\xff"}}, std::nullopt},
        {{{"COPILOT_CLI", "true"}, {"CURSOR_AGENT", "1"}}, "cursor"},
        {{{"AMP_CURRENT_THREAD_ID", "T-1"}}, "amp"},
    };
    for (const auto& c : cases) {
        FakeEnvironment env;
        for (const auto& [name, value] : c.vars) env.set(name, value);
        EXPECT_EQ(detect_agent(env), c.want);
    }
}

TEST(TerminalSupportsAnsi, DecidesByTermThenByTheStreams) {
    FakeEnvironment env;
    env.set("TERM", "dumb");
    env.stdout_terminal = env.stderr_terminal = true;
    EXPECT_FALSE(terminal_supports_ansi(env));
    env.set("TERM", "Dumb");
    EXPECT_TRUE(terminal_supports_ansi(env));
    env.set("TERM", "");
    EXPECT_FALSE(terminal_supports_ansi(env));
    env.set("TERM", "xterm-256color");
    env.stdout_terminal = false;
    EXPECT_TRUE(terminal_supports_ansi(env));

    env.unset("TERM");
    EXPECT_FALSE(terminal_supports_ansi(env));  // stdout is a file
    env.stdout_terminal = true;
    EXPECT_TRUE(terminal_supports_ansi(env));
    env.set("TERM", "\xfe");  // unreadable TERM counts as unset
    env.stderr_terminal = false;
    EXPECT_FALSE(terminal_supports_ansi(env));
}

}  // namespace
