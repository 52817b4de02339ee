#include "src/config/detect.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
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

TEST(TerminalSupportsAnsi, DecidesByTermAlone) {
    struct Case {
        std::optional<std::string> term;
        bool want;
    };
    const Case cases[] = {
        {"dumb", false},          {"Dumb", true},        {"", false},
        {"xterm-256color", true}, {std::nullopt, false},  // an unknown terminal, though both streams are terminals
        {"\xfe", false},                                  // unreadable counts as unset
    };
    for (const Case& c : cases) {
        FakeEnvironment env;
        env.stdout_terminal = env.stderr_terminal = true;
        if (c.term) env.set("TERM", *c.term);
        EXPECT_EQ(terminal_supports_ansi(env), c.want) << c.term.value_or("(unset)");
    }
    // The streams do not decide either way.
    FakeEnvironment env;
    env.set("TERM", "xterm");
    EXPECT_TRUE(terminal_supports_ansi(env));
}

}  // namespace
