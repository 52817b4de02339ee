// The terminal layer in a real terminal: the probe (term_probe.cpp) runs in a
// detached tmux pane; tmux types keys, mouse bytes and pastes into it and
// tells the pane's modes. After the probe ends, however it ends, the pane
// must be back on the normal screen with the cursor shown, no mouse reports,
// and echo and line editing on.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "tests/support/needs.hpp"

namespace {

namespace fs = std::filesystem;

bool ok(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ProbeInTmux : public ::testing::Test {
protected:
    void SetUp() override {
        TESSARIN_NEEDS(ok("tmux -V >/dev/null 2>&1"), "tmux is not installed");
        dir_ = fs::temp_directory_path() / ("tessarin-term-probe-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        tmux_ = "tmux -L tessarin-term-" + std::to_string(::getpid()) + " -f /dev/null ";
    }
    void TearDown() override {
        if (!tmux_.empty()) ok(tmux_ + "kill-server >/dev/null 2>&1");
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    /// Starts the probe in a fresh 80x24 pane; afterwards the pane's shell
    /// records the exit status and `stty -a`, then stays open.
    void start(const std::string& mode) {
        const fs::path script = dir_ / "run.sh";
        std::ofstream(script) << quoted(TESSARIN_TERM_PROBE) << " " << mode << " " << quoted(log().string())
                              << "\necho \"exit $?\" >> " << quoted(log().string()) << "\nstty -a > "
                              << quoted((dir_ / "stty").string()) << "\necho done >> " << quoted(log().string())
                              << "\nexec sleep 60\n";
        ok(tmux_ + "kill-server >/dev/null 2>&1");
        ASSERT_TRUE(ok(tmux_ + "new-session -d -x 80 -y 24 " + quoted("TERM=tmux-256color sh " + script.string())));
        ASSERT_TRUE(wait_for("ready\n")) << log_text();
    }

    fs::path log() const { return dir_ / "log"; }
    std::string log_text() const { return slurp(log()); }

    /// Polls the log for `text`, in short steps, for at most 10 s.
    bool wait_for(const std::string& text) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (log_text().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    /// The pane's modes as "alternate-screen SGR-mouse mouse-reports cursor"
    /// once they read `expected` (tmux may not have read the last bytes yet),
    /// or as they are after 10 s.
    std::string modes(const std::string& expected) const {
        const fs::path out = dir_ / "modes";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string now;
        do {
            ok(tmux_ +
               "display-message -p '#{alternate_on} #{mouse_sgr_flag} #{mouse_standard_flag} #{cursor_flag}' > " +
               quoted(out.string()));
            now = slurp(out);
            if (now == expected + "\n") break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < deadline);
        return now;
    }

    void tmux(const std::string& arguments) const { EXPECT_TRUE(ok(tmux_ + arguments)) << arguments; }

    /// The pane after the probe ended: restored, and how the probe ended.
    void expect_restored(const std::string& exit_line) {
        ASSERT_TRUE(wait_for("done\n")) << log_text();
        EXPECT_NE(log_text().find(exit_line + "\n"), std::string::npos) << log_text();
        EXPECT_EQ(modes("0 0 0 1"), "0 0 0 1\n");
        const std::string stty = slurp(dir_ / "stty");
        std::set<std::string> words;
        std::istringstream in(stty);
        for (std::string word; in >> word;) words.insert(word);
        for (const char* flag : {"icanon", "echo", "isig", "icrnl", "ixon", "iexten", "opost"}) {
            EXPECT_TRUE(words.contains(flag)) << flag << " is off in\n" << stty;
        }
    }

    fs::path dir_;
    std::string tmux_;
};

TEST_F(ProbeInTmux, DecodesWhatTmuxSendsAndLeavesTheTerminalRestored) {
    start("leave");
    ASSERT_EQ(modes("1 1 1 0"), "1 1 1 0\n");
    tmux("send-keys C-Up Down M-Left M-Right M-1 M-y F1 F5 F7 BTab C-c C-s C-o Enter Tab BSpace");
    // A press at column 5 row 3 with Ctrl, the wheel, a release: raw SGR bytes.
    tmux("send-keys -H 1b 5b 3c 31 36 3b 36 3b 34 4d 1b 5b 3c 36 35 3b 31 3b 31 4d 1b 5b 3c 30 3b 32 3b 32 6d");
    tmux("set-buffer -b probe " + quoted("a\x1b[Ab\tc"));
    tmux("paste-buffer -p -d -b probe");
    tmux("resize-window -x 100 -y 30");
    ASSERT_TRUE(wait_for("Resize 100x30\n")) << log_text();
    tmux("send-keys q");
    ASSERT_TRUE(wait_for("left\n")) << log_text();
    const std::string expected =
        "Ctrl+Up\nDown\nAlt+Left\nAlt+Right\nAlt+'1'\nAlt+'y'\nF1\nF5\nF7\nShift+BackTab\nCtrl+'c'\nCtrl+'s'\n"
        "Ctrl+'o'\nEnter\nTab\nBackspace\nCtrl+Press(Left) 5,3\nWheelDown 0,0\nRelease(Left) 1,1\n"
        "Paste \"a\\x1b[Ab\\x09c\"\nResize 100x30\n'q'\nleft\n";
    const std::string text = log_text();
    EXPECT_NE(text.find("ready\n" + expected), std::string::npos) << text;
    expect_restored("exit 0");
}

TEST_F(ProbeInTmux, UncaughtExceptionRestoresTheTerminal) {
    start("terminate");
    tmux("send-keys q");
    expect_restored("exit " + std::to_string(128 + SIGABRT));
}

TEST_F(ProbeInTmux, SegmentationFaultRestoresTheTerminal) {
    start("segv");
    tmux("send-keys q");
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer reports the fault, then aborts or exits as its options say.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const bool aborts = asan != nullptr && std::string_view(asan).find("abort_on_error=1") != std::string_view::npos;
    expect_restored(aborts ? "exit " + std::to_string(128 + SIGABRT) : "exit 1");
#else
    expect_restored("exit " + std::to_string(128 + SIGSEGV));
#endif
}

TEST_F(ProbeInTmux, TerminationSignalRestoresTheTerminal) {
    start("wait");
    const std::string text = log_text();
    const pid_t pid = std::atoi(text.substr(text.find("pid ") + 4).c_str());
    ASSERT_GT(pid, 0) << text;
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    expect_restored("exit " + std::to_string(128 + SIGTERM));
}

}  // namespace
