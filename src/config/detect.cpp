#include "src/config/detect.hpp"

#include <array>

#include "platform/utf8_text.hpp"

namespace tessarin::config {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kAgents{{
    {"AI_AGENT", "agent"},
    {"CLAUDECODE", "claude-code"},
    {"CLAUDE_CODE", "claude-code"},
    {"CODEX_CI", "codex"},
    {"CODEX_SANDBOX", "codex"},
    {"CODEX_THREAD_ID", "codex"},
    {"OPENCODE", "opencode"},
    {"OPENCODE_CLIENT", "opencode"},
    {"PI_CODING_AGENT", "pi"},
    {"GEMINI_CLI", "gemini"},
    {"CURSOR_AGENT", "cursor"},
    {"AMP_CURRENT_THREAD_ID", "amp"},
    {"AUGMENT_AGENT", "augment"},
    {"COPILOT_CLI", "copilot"},
}};

}  // namespace

const std::span<const std::pair<std::string_view, std::string_view>> AGENT_ENVIRONMENT{kAgents};

std::optional<std::string_view> detect_agent(const platform::Environment& env) {
    for (const auto& [variable, agent] : kAgents) {
        const auto value = env.get(variable);
        if (!value || *value == "0") continue;
        if (!env.get_trimmed(variable)) continue;
        return agent;
    }
    return std::nullopt;
}

bool terminal_supports_ansi(const platform::Environment& env) {
    // A terminal that does not say what it is may be anything: a serial line,
    // a service's console, a program reading a pty.
    const auto term = env.get("TERM");
    return term && platform::is_valid_utf8(*term) && !term->empty() && *term != "dumb";
}

}  // namespace tessarin::config
