// `tessarin tui` on a pseudo-terminal that nobody has sized yet (0x0, as a
// container's first `exec -t` shows): it draws at the size COLUMNS and LINES
// give, else it says the terminal is too small, never a blank screen.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/e2e_util.hpp"
#include "tests/support/needs.hpp"

namespace {

/// The workbench started on a 0x0 pseudo-terminal with `extra` in its environment.
struct UnsizedPtyRun {
    pid_t pid = -1;
    int leader = -1;
    std::string seen;

    UnsizedPtyRun(const tessarin_e2e::Sandbox& box, const std::vector<std::string>& extra) {
        std::vector<std::string> env{"PATH=/usr/bin:/bin",
                                     "HOME=" + box.root.string(),
                                     "TESSARIN_CONFIG_DIR=" + box.config.string(),
                                     "TESSARIN_API_URL=http://127.0.0.1:9",
                                     "TESSARIN_ALLOW_HTTP=1",
                                     "TESSARIN_UPDATE=off",
                                     "TERM=xterm-256color",
                                     "LANG=C.UTF-8"};
        env.insert(env.end(), extra.begin(), extra.end());
        winsize unsized{};
        pid = ::forkpty(&leader, nullptr, nullptr, &unsized);
        if (pid == 0) {
            std::vector<char*> envp;
            for (auto& e : env) envp.push_back(e.data());
            envp.push_back(nullptr);
            char program[] = "tessarin";
            char command[] = "tui";
            char* argv[] = {program, command, nullptr};
            ::execve(TESSARIN_BIN, argv, envp.data());
            ::_exit(127);
        }
    }
    ~UnsizedPtyRun() {
        if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (leader >= 0) ::close(leader);
    }
    UnsizedPtyRun(const UnsizedPtyRun&) = delete;
    UnsizedPtyRun& operator=(const UnsizedPtyRun&) = delete;

    /// Whether the output shows `text` within 20 s.
    bool shows(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{leader, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(leader, buffer, sizeof buffer);
            if (n <= 0) break;
            seen.append(buffer, static_cast<std::size_t>(n));
        }
        return seen.find(text) != std::string::npos;
    }
    /// Ctrl-C, and the exit code once it ended (-1 when it did not end normally).
    int quit() {
        const char ctrl_c = 0x03;
        EXPECT_EQ(::write(leader, &ctrl_c, 1), 1);
        // Drained while it ends, so that its last writes never block it.
        (void)shows("<never shown>");
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST(WorkbenchUnsizedTerminal, TakesTheSizeFromTheEnvironmentElseShowsTheNote) {
    struct Case {
        std::vector<std::string> env;
        bool note;
    };
    for (const Case& c : {Case{{}, true}, Case{{"COLUMNS=100", "LINES=30"}, false}, Case{{"COLUMNS=100"}, true}}) {
        SCOPED_TRACE(c.env.empty() ? "neither" : c.env[0]);
        tessarin_e2e::Sandbox box;
        UnsizedPtyRun run(box, c.env);
        TESSARIN_NEEDS(run.pid > 0, "no pseudo-terminal available");
        // The alternate screen, and then a frame.
        ASSERT_TRUE(run.shows("\x1b[?1049h")) << run.seen;
        if (c.note) {
            EXPECT_TRUE(run.shows("The terminal is too small")) << run.seen;
        } else {
            // The footer stands on the last of the 30 rows.
            EXPECT_TRUE(run.shows("\x1b[30;")) << run.seen;
            EXPECT_EQ(run.seen.find("The terminal is too small"), std::string::npos) << run.seen;
        }
        EXPECT_EQ(run.quit(), 0) << run.seen;
    }
}

}  // namespace
