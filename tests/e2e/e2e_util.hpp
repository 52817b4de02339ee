#pragma once
// Runs the built binary in a temporary configuration folder and HOME.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace tessarin_e2e {

struct Result {
    int code = -1;
    std::string out;
    std::string err;
    /// The run was stopped at its time limit.
    bool timed_out = false;
};

inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

/// The lines of a text, without their line feeds.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

/// `text` as one word of a POSIX shell, in single quotes.
inline std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

/// Runs a shell command whose streams go to `out` and `err`; its exit code
/// (-1 when it did not exit) and what it wrote. With a `time_limit`, a run
/// that is still going then is stopped (killed two seconds later if it
/// will not stop), so that a hang fails its test instead of holding the suite.
inline Result run_command(const std::string& cmd, const std::filesystem::path& out, const std::filesystem::path& err,
                          std::chrono::seconds time_limit = {}) {
    const bool limited = time_limit.count() > 0;
    const std::string line =
        limited ? "timeout -k 2 " + std::to_string(time_limit.count()) + " sh -c " + shell_quoted(cmd) : cmd;
    const int status = std::system(line.c_str());
    Result r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.timed_out = limited && (r.code == 124 || r.code == 137);
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

class Sandbox {
public:
    Sandbox() {
        char pattern[] = "/tmp/tessarin-e2e-XXXXXX";
        root = ::mkdtemp(pattern);
        config = root / "cfg";
    }
    ~Sandbox() { std::filesystem::remove_all(root); }

    /// `env` is put before the command (VAR=value ...); stdin is /dev/null.
    Result run(const std::string& args, const std::string& env = "") const {
        const auto out = root / "out", err = root / "err";
        const std::string cmd = "env -i PATH=\"$PATH\" HOME='" + root.string() + "' TESSARIN_CONFIG_DIR='" +
                                config.string() + "' " + env + " '" + TESSARIN_BIN + "' " + args + " </dev/null >'" +
                                out.string() + "' 2>'" + err.string() + "'";
        return run_command(cmd, out, err, time_limit);
    }

    std::filesystem::path root;
    std::filesystem::path config;
    /// How long each run may take; none when zero.
    std::chrono::seconds time_limit{};
};

}  // namespace tessarin_e2e
