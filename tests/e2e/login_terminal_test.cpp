// The login at a real terminal (a detached tmux window): the pasted key is
// never echoed and echo is back afterwards, also after Ctrl-C; Enter opens
// the approval page with the opener found on PATH, and a missing opener is
// only a note.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "tests/e2e/device_plan.hpp"
#include "tests/e2e/e2e_util.hpp"
#include "tests/fake_service/service.hpp"
#include "tests/support/needs.hpp"

namespace {

namespace fs = std::filesystem;
using tessarin::fake::Answer;
using testing::HasSubstr;
using testing::Not;

// Made up for these tests. The checks look for pieces of it on the screen, so a key echoed only in
// part is noticed too.
const std::string kPastedKey = "tsk_TERMINALpastedKeyZr2Kp9Wm4Tn6";

bool shell_ok(const std::string& command) { return std::system(command.c_str()) == 0; }

// Wraps the text for sh. A quote inside it closes the string, adds an escaped quote and opens the
// string again, so it's becomes 'it'\''s'.
std::string single_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Each test calls start, waits with screen_when for a prompt, sends keys, and waits for DONE-MARK
// before it reads any file that the window wrote. Keys sent before the prompt could reach the
// terminal before the program reads it.
class LoginTerminal : public testing::Test {
protected:
    void SetUp() override {
        TESSARIN_NEEDS(shell_ok("tmux -V >/dev/null 2>&1"), "tmux is not installed");
        // The process id in the socket name gives each test process a tmux server of its own, and
        // /dev/null keeps the user's tmux configuration out. The string ends in a space because
        // the subcommands are appended directly.
        tmux = "tmux -L tessarin-login-" + std::to_string(::getpid()) + " -f /dev/null ";
        fs::create_directories(box.root / "bin");
    }
    void TearDown() override {
        // The name is still empty when SetUp ended early, and then there is no server to stop.
        if (!tmux.empty()) shell_ok(tmux + "kill-server >/dev/null 2>&1");
    }

    /// Starts `args` in a new window; `path` is the binary's whole PATH.
    /// Afterwards the window records the exit code and the terminal's modes.
    void start(const std::string& args, const std::string& path) {
        // The order of the script's lines matters: rc=$? comes first, before another command
        // replaces the status, and DONE-MARK follows stty, so a screen with the mark means the
        // modes file is written. The trap runs a no-op instead of ignoring the signal, because an
        // ignored signal would stay ignored in the program. The final sleep keeps the window open
        // for the last capture.
        const fs::path script = box.root / "run.sh";
        // The window's shell outlives an interrupt of the program it waits for.
        std::ofstream(script) << "trap : INT\nenv -i PATH=" << single_quoted(path)
                              << " HOME=" << single_quoted(box.root.string())
                              << " TESSARIN_CONFIG_DIR=" << single_quoted(box.config.string())
                              << " TESSARIN_API_URL=" << service.base_url()
                              << " TESSARIN_CREDENTIAL_STORE=file TESSARIN_UPDATE=off TERM=xterm LANG=C.UTF-8 "
                              << single_quoted(TESSARIN_BIN) << " " << args << "\necho \"rc=$?\"\nstty -a > "
                              << single_quoted((box.root / "modes").string()) << "\necho DONE-MARK\nexec sleep 60\n";
        // Usually no server runs yet, so a failure here is ignored.
        shell_ok(tmux + "kill-server >/dev/null 2>&1");
        // The width of 160 keeps messages on one line: capture-pane breaks a wrapped line in two,
        // and the longest text searched for is already 80 characters by itself.
        ASSERT_TRUE(shell_ok(tmux + "new-session -d -x 160 -y 40 " + single_quoted("sh " + script.string())));
    }
    /// The screen once it shows `mark` (empty when it never does within 20 s).
    std::string screen_when(const std::string& mark) {
        const fs::path capture = box.root / "screen";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            // A capture that fails is tried again until the deadline.
            if (shell_ok(tmux + "capture-pane -p > " + single_quoted(capture.string()))) {
                const std::string text = tessarin_e2e::slurp(capture);
                if (text.find(mark) != std::string::npos) return text;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // This failure does not stop the test, which goes on with the empty string.
        ADD_FAILURE() << "never showed: " << mark << "\n" << tessarin_e2e::slurp(capture);
        return "";
    }
    // The caller quotes for the shell. tmux sends an argument that names a key, such as Enter or
    // C-c, as that key, and other text as typed characters.
    void keys(const std::string& keys) { ASSERT_TRUE(shell_ok(tmux + "send-keys " + keys)); }
    bool echo_is_on() const {
        // The separators on both sides matter: stty prints -echo when echo is off, and has other
        // modes such as echoe and echok.
        return std::regex_search(tessarin_e2e::slurp(box.root / "modes"), std::regex("(^|[ ;\n])echo([ ;\n]|$)"));
    }
    tessarin::fake::FakeService service;
    tessarin_e2e::Sandbox box;
    std::string tmux;
};

TEST_F(LoginTerminal, ThePastedKeyNeverShowsAndEchoComesBack) {
    start("login --with-token", "/usr/bin:/bin");
    screen_when("Paste your API key and press Enter:");
    keys(single_quoted(kPastedKey) + " Enter");
    const std::string screen = screen_when("DONE-MARK");
    EXPECT_THAT(screen, HasSubstr("logged in with an API key of someone@example.com"));
    EXPECT_THAT(screen, HasSubstr("rc=0"));
    EXPECT_THAT(screen, Not(HasSubstr(kPastedKey.substr(4, 12))));
    EXPECT_TRUE(echo_is_on()) << tessarin_e2e::slurp(box.root / "modes");
}

TEST_F(LoginTerminal, CtrlCDuringThePasteLeavesEchoOn) {
    start("login --with-token", "/usr/bin:/bin");
    screen_when("Paste your API key and press Enter:");
    // No Enter follows, so the program is still reading the key when the interrupt arrives.
    keys(single_quoted(kPastedKey.substr(0, 10)));
    keys("C-c");
    const std::string screen = screen_when("DONE-MARK");
    // 128 plus 2, the number of SIGINT.
    EXPECT_THAT(screen, HasSubstr("rc=130"));
    EXPECT_THAT(screen, Not(HasSubstr(kPastedKey.substr(0, 10))));
    EXPECT_TRUE(echo_is_on()) << tessarin_e2e::slurp(box.root / "modes");
    EXPECT_FALSE(fs::exists(box.config / "credentials.toml"));
}

TEST_F(LoginTerminal, EnterOpensTheApprovalPageWithTheOpenerOnPath) {
    const fs::path argv = box.root / "argv";
    const fs::path stub = box.root / "bin" / "xdg-open";
    // The stub writes its argument count and then one argument per line, which shows that the
    // address came as a single word.
    std::ofstream(stub) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > " << single_quoted(argv.string()) << "\n";
    ::chmod(stub.c_str(), 0755);
    tessarin_e2e::plan_device_codes(service);
    // The stub's folder comes first, so it wins over a real xdg-open in /bin.
    start("login", (box.root / "bin").string() + ":/bin");
    screen_when("Press Enter to open the browser");
    keys("Enter");
    const std::string screen = screen_when("DONE-MARK");
    EXPECT_THAT(screen, HasSubstr("rc=0"));
    EXPECT_EQ(tessarin_e2e::slurp(argv), "1\nhttps://example.com/device\n");
}

TEST_F(LoginTerminal, WithoutAnOpenerTheFlowGoesOnAfterANote) {
    tessarin_e2e::plan_device_codes(service);
    start("login", (box.root / "bin").string());  // nothing there
    screen_when("Press Enter to open the browser");
    keys("Enter");
    const std::string screen = screen_when("DONE-MARK");
    EXPECT_THAT(screen, HasSubstr("cannot open the browser (No such file or directory): open the URL above yourself"));
    EXPECT_THAT(screen, HasSubstr("logged in with an API key of someone@example.com"));
    EXPECT_THAT(screen, HasSubstr("rc=0"));
}

}  // namespace
