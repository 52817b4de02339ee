// The clipboard's real receivers: tmux taking the terminal's request, an X
// server's clipboard set through xclip and xsel, and a Wayland compositor's
// through wl-copy. Each test starts its own private server.
#include "src/ui/clipboard.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process.hpp"
#include "tests/support/needs.hpp"
#include "tests/support/shell.hpp"

namespace tessarin::ui::clipboard {
namespace {

// Plain, accented, mathematical and an emoji beyond the first plane.
const std::string receiver_text = "x\xc2\xb2 = caf\xc3\xa9 \xe2\x88\xab \xf0\x9f\x98\x80";

/// Asks `cmd` again, a little later each time, until it prints `want` or
/// the servers have had long enough.
std::string receiver_poll(const std::string& cmd, const std::string& want) {
    // The last output is returned even when it never matched, so the caller's comparison can show
    // what did arrive. The pauses add up to 200 times 25 ms, five seconds, on top of the time the
    // commands take.
    std::string got;
    for (int i = 0; i < 200; ++i) {
        got = testing_support::shell_output(cmd);
        if (got == want) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return got;
}

// Waits up to about five seconds for a server to show that it is ready. A plain file must have
// content, because the shell creates the display file empty before the server writes its number
// there; a socket counts once it exists. The `error_code` overloads keep a path that is still
// missing from throwing.
bool receiver_wait_for(const std::filesystem::path& path) {
    for (int i = 0; i < 200; ++i) {
        std::error_code ec;
        if (std::filesystem::exists(path, ec) && std::filesystem::file_size(path, ec) > 0) return true;
        if (std::filesystem::is_socket(path, ec)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

/// A server started through `sh -c 'exec …'`, ended when this goes.
class ReceiverServer {
public:
    explicit ReceiverServer(const std::string& script) {
        // `exec` replaces the shell with the server, so the stored pid is the server's own and
        // SIGTERM reaches it directly. Going through `sh` still allows redirections in the script.
        const std::string argv[] = {"sh", "-c", "exec " + script};
        if (auto pid = platform::start_process(argv, {.null_stdio = true})) pid_ = *pid;
    }
    ~ReceiverServer() {
        // Without this guard a failed start would call `kill` with -1, which signals every process
        // the user may signal.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        // Waiting reaps the child and holds the test until the server has really gone, so its
        // directory is not removed while it is still running.
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    // A copy would signal and wait for the same pid a second time, when it may already belong to
    // another process.
    ReceiverServer(const ReceiverServer&) = delete;
    ReceiverServer& operator=(const ReceiverServer&) = delete;
    // True once the process was launched, which does not mean it accepts clients yet; callers also
    // wait for its file or socket.
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

/// Sets an environment variable of the process for a test's duration.
class ReceiverVariable {
public:
    ReceiverVariable(const char* name, const std::string& value) : name_(name) {
        // The old value is copied before `setenv`, which may invalidate the pointer that `getenv`
        // returned.
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ReceiverVariable() {
        // An empty `old_` means the variable was unset, so it is removed again instead of being
        // left behind as an empty string.
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ReceiverVariable(const ReceiverVariable&) = delete;
    ReceiverVariable& operator=(const ReceiverVariable&) = delete;

private:
    // Only the pointer is kept, so the name must outlive this object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// Gives each test a fresh directory for its sockets, configuration and display number. `TearDown`
// runs after the locals of the test body are destroyed, so servers held there have ended before
// the directory goes.
class ClipboardReceivers : public ::testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to a literal, because `mkdtemp` writes the final name over
        // the X characters.
        char pattern[] = "/tmp/tessarin-receiver-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        ::chmod(dir_.c_str(), 0700);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    /// A private X server; its display (":N") or nothing.
    std::optional<std::string> start_x(std::optional<ReceiverServer>& server) {
        const auto number = dir_ / "display";
        // The shell opens descriptor 3 on the file, and `-displayfd 3` makes Xvfb choose a free
        // display and write its number there, so parallel runs do not fight over a fixed one. A
        // written 99 is returned as `:99`. The server lives in the caller's optional, so it keeps
        // running after this returns.
        server.emplace("Xvfb -displayfd 3 -nolisten tcp -screen 0 640x480x24 3>'" + number.string() + "'");
        if (!server->started() || !receiver_wait_for(number)) return std::nullopt;
        std::ifstream in(number);
        std::string n;
        in >> n;
        return ":" + n;
    }

    std::filesystem::path dir_;
};

TEST_F(ClipboardReceivers, TmuxTakesTheTerminalRequestIntoItsBuffer) {
    TESSARIN_NEEDS(testing_support::have_program("tmux"), "tmux is not installed");
    // The request as a program outside tmux writes it: no pass-through.
    platform::FakeEnvironment outside;
    const auto request = terminal_request(receiver_text, outside);
    ASSERT_TRUE(request.has_value());
    const auto request_file = dir_ / "request";
    // The temporary stream closes at the end of the statement, so the whole request is on disk
    // before tmux starts reading it.
    std::ofstream(request_file, std::ios::binary) << *request;
    const auto conf = dir_ / "tmux.conf";
    // With `on`, tmux accepts clipboard requests from programs inside its panes and stores them in
    // a buffer, which is what the test reads back.
    std::ofstream(conf) << "set -g set-clipboard on\n";

    // Its own socket and configuration keep this server apart from one the user may be running,
    // and `env -u TMUX` drops the variable an enclosing session would have set.
    const std::string tmux = "env -u TMUX tmux -S '" + (dir_ / "socket").string() + "' -f '" + conf.string() + "' ";
    // The sleep keeps the pane open after `cat`; otherwise the only session would end and take the
    // server and its buffer with it. The command returns once the session exists, perhaps before
    // `cat` has run, hence the polling below.
    ASSERT_EQ(std::system(
                  (tmux + "new-session -d -x 80 -y 10 \"cat '" + request_file.string() + "'; exec sleep 60\"").c_str()),
              0);
    EXPECT_EQ(receiver_poll(tmux + "show-buffer 2>/dev/null", receiver_text), receiver_text);
    // tmux runs as a daemon that no `ReceiverServer` owns, so it has to be stopped here. The check
    // above is an EXPECT so that a mismatch still reaches this line.
    std::system((tmux + "kill-server").c_str());
}

TEST_F(ClipboardReceivers, XclipAndXselSetTheXClipboard) {
    TESSARIN_NEEDS(testing_support::have_program("Xvfb"), "Xvfb is not installed");
    TESSARIN_NEEDS(testing_support::have_program("xclip"), "xclip is not installed");
    TESSARIN_NEEDS(testing_support::have_program("xsel"), "xsel is not installed");
    std::optional<ReceiverServer> server;
    const auto display = start_x(server);
    ASSERT_TRUE(display.has_value()) << "Xvfb did not start";
    // The display is set twice: here in the real environment, for the programs the test starts,
    // and below in the fake one, which `candidates` reads.
    ReceiverVariable display_variable("DISPLAY", *display);
    const std::string read = "xclip -o -selection clipboard 2>/dev/null";

    platform::FakeEnvironment env;
    env.set("DISPLAY", *display);
    const auto programs = candidates(env);
    ASSERT_FALSE(programs.empty());
    ASSERT_EQ(programs.front().argv.front(), "xclip");
    auto done = copy_via_program(receiver_text, programs);
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ(receiver_poll(read, receiver_text), receiver_text);

    // A different text, so that what xclip left on the clipboard cannot pass for a successful xsel
    // copy.
    const std::string second = receiver_text + " (xsel)";
    // Only the second candidate is passed, so a success cannot come from xclip.
    done = copy_via_program(second, {programs.at(1)});
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ(receiver_poll(read, second), second);
}

TEST_F(ClipboardReceivers, WlCopySetsTheWaylandClipboard) {
    TESSARIN_NEEDS(testing_support::have_program("Xvfb"), "Xvfb is not installed");
    TESSARIN_NEEDS(testing_support::have_program("weston"), "weston is not installed");
    TESSARIN_NEEDS(testing_support::have_program("wl-copy") && testing_support::have_program("wl-paste"),
                   "wl-clipboard is not installed");
    // Weston's headless output has no seat, and wl-copy needs one; its X11
    // output on a private X server has the server's keyboard and pointer.
    std::optional<ReceiverServer> x_server;
    const auto display = start_x(x_server);
    ASSERT_TRUE(display.has_value()) << "Xvfb did not start";
    // Set before weston starts, because the compositor inherits it and creates its socket in that
    // directory, where the wait below looks for it.
    ReceiverVariable runtime("XDG_RUNTIME_DIR", dir_.string());
    const std::string socket = "tessarin-test-wayland";
    // `DISPLAY` is given to weston alone and not to the test process. Declared after the X server,
    // the compositor is destroyed first and so never loses its display while running.
    ReceiverServer compositor("env DISPLAY='" + *display +
                              "' weston --backend=x11-backend.so --idle-time=0 --socket=" + socket);
    ASSERT_TRUE(receiver_wait_for(dir_ / socket)) << "weston did not start";
    ReceiverVariable wayland("WAYLAND_DISPLAY", socket);

    platform::FakeEnvironment env;
    env.set("WAYLAND_DISPLAY", socket);
    const auto programs = candidates(env);
    // With only `WAYLAND_DISPLAY` in the fake environment exactly one program may be offered, so
    // the copy cannot fall back to an X tool.
    ASSERT_EQ(programs.size(), 1u);
    const auto done = copy_via_program(receiver_text, programs);
    ASSERT_TRUE(done.has_value()) << done.error();
    // `wl-paste` otherwise adds a newline to text, and the exact comparison would fail.
    EXPECT_EQ(receiver_poll("wl-paste --no-newline 2>/dev/null", receiver_text), receiver_text);
}

}  // namespace
}  // namespace tessarin::ui::clipboard
