#pragma once
// Runs the built binary against the local test service from a sandbox.

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/e2e/e2e_util.hpp"
#include "tests/fake_service/service.hpp"

namespace tessarin_e2e {

/// Runs the binary with the service's address (plain http allowed); `input`
/// becomes stdin (else /dev/null); `terminal` runs it on a pseudo-terminal,
/// whose output then holds both streams with "\r\n" line ends.
inline Result run_with_service(const Sandbox& box, const std::string& base_url, const std::string& args,
                               const std::string& env = "", const std::optional<std::string>& input = {},
                               bool terminal = false) {
    const auto in = box.root / "in", out = box.root / "out", err = box.root / "err";
    std::ofstream(in, std::ios::binary) << input.value_or("");
    std::string cmd = "env -i PATH=\"$PATH\" HOME='" + box.root.string() + "' TESSARIN_CONFIG_DIR='" +
                      box.config.string() + "' TESSARIN_API_URL=" + base_url + " TESSARIN_ALLOW_HTTP=1 " + env + " '" +
                      TESSARIN_BIN + "' " + args;
    if (!terminal) {
        cmd += " <'" + (input ? in.string() : "/dev/null") + "' >'" + out.string() + "' 2>'" + err.string() + "'";
    } else {
        const auto script = box.root / "cmd.sh";
        std::ofstream(script) << cmd << "\n";
        cmd = "script -qec 'sh " + script.string() + "' /dev/null </dev/null >'" + out.string() + "' 2>'" +
              err.string() + "'";
    }
    return run_command(cmd, out, err, box.time_limit);
}

/// The service's 400 answer to a text with an unclosed bracket, its one
/// diagnostic at the byte span [start, end).
inline tessarin::fake::Answer unclosed_bracket_answer(int start, int end) {
    const nlohmann::ordered_json error = {{"error",
                                           {{"code", "syntax_error"},
                                            {"message", "unclosed `(`"},
                                            {"details",
                                             {{"diagnostics",
                                               {{{"severity", "error"},
                                                 {"code", "unclosed_bracket"},
                                                 {"message", "unclosed `(`"},
                                                 {"span", {{"start", start}, {"end", end}}}}}}}}}}};
    return tessarin::fake::Answer::json(400, error.dump());
}

}  // namespace tessarin_e2e
