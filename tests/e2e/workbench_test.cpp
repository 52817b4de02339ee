// `tessarin tui` at a real terminal: the built binary runs in a detached tmux
// session; the pane's modes are read back after it ends. Without a terminal
// it must refuse at once and touch nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_util.hpp"
#include "tests/fake_service/service.hpp"
#include "tests/support/needs.hpp"
#include "tests/support/not_a_file.hpp"
#include "tests/support/test_key.hpp"

namespace {

namespace fs = std::filesystem;
using tessarin_e2e::Sandbox;
using tessarin_e2e::slurp;

// The columns a captured row takes up to a point: its box-drawing glyphs are one column each.
std::size_t term_columns(const std::string& text) {
    // Counts each byte except UTF-8 continuation bytes, which have 10 as their top bits. "│ 1" is
    // E2 94 82 20 31: five bytes, but 3 columns. A glyph two cells wide would still count as one.
    std::size_t columns = 0;
    for (unsigned char c : text) columns += (c & 0xC0) != 0x80;
    return columns;
}

// The command goes through the shell, so text from a variable has to pass workbench_quoted first.
// Only success or failure comes back; output that a test needs is redirected to a file and read
// from there.
bool workbench_ok(const std::string& command) { return std::system(command.c_str()) == 0; }

// Inside single quotes the shell takes everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. Empty text
// becomes '', which still counts as one argument.
std::string workbench_quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

TEST(WorkbenchRefusal, WithoutATerminalOrWithJson) {
    Sandbox box;
    // The two streams are searched as one text, so the message may stand on either of them.
    for (const char* args : {"tui", "tui --json", "repl"}) {
        const auto r = box.run(args);
        EXPECT_EQ(r.code, 2) << args;
        EXPECT_NE((r.out + r.err).find("needs an interactive terminal"), std::string::npos) << args;
        // Nothing was written to set a terminal up.
        EXPECT_EQ((r.out + r.err).find("\x1b["), std::string::npos) << args;
    }
}

class WorkbenchPane : public testing::Test {
protected:
    void SetUp() override {
        TESSARIN_NEEDS(workbench_ok("tmux -V >/dev/null 2>&1"), "tmux is not installed");
        // The process id keeps test processes that run side by side off each other's tmux server,
        // and `-f /dev/null` keeps the user's own tmux settings out of the results.
        socket_ = "tessarin-workbench-" + std::to_string(::getpid());
        tmux_ = "tmux -L " + socket_ + " -f /dev/null ";
    }
    // By now tmux_ names the socket of the last run, and start() has already killed the server of
    // the run before it. The result is ignored because a test may end with no server running.
    void TearDown() override { workbench_ok(tmux_ + "kill-server >/dev/null 2>&1"); }

    /// Starts the workbench with `args` in a pane, as a job of a shell with
    /// job control: the script records its process, its exit code and the
    /// terminal modes after it. Each time the job stops (at most 4 times),
    /// the script records the modes in "stty.N" and marks "stopped.N" (N from
    /// 1), and waits for a file "go" before it brings the job back with `fg`.
    /// The shell traps SIGINT, so that a job that SIGINT ends does not end
    /// the script too, and never calls `fg` in a loop, which a stop would
    /// break out of.
    void start(const std::string& args, const std::string& env = "") {
        // `env` stands unquoted after the default assignments. A later assignment wins, so a test
        // can replace LANG, TERM or the service address, the script's shell expands a "$PATH" in
        // it, and it may even be a command such as `env -u TERM`, which then runs the rest of the
        // line.
        const fs::path script = box_.root / "run.sh";
        // The inner `sh` writes its own process id to this file and then replaces itself with
        // `exec`, so the id recorded is that of the workbench and a test can signal it directly.
        const std::string pid = workbench_quoted(path("pid"));
        // The script removes this file after each resume, so every stop needs a new one.
        const std::string go = workbench_quoted(path("go"));
        // A status above 128 means stopped or killed by a signal; `jobs %1` tells them apart,
        // since it fails once the job is gone. `ulimit -c 0` avoids core files from signals such
        // as SIGQUIT. The code is written to "rc.tmp" and moved to "rc" last, so whoever sees "rc"
        // finds it complete and "stty" already written. The closing `sleep` keeps the pane alive
        // for queries after the workbench has ended.
        std::ofstream(script) << "trap : INT\nset -m\n"
                              << "env -i PATH=\"$PATH\" HOME=" << workbench_quoted(box_.root.string())
                              << " TESSARIN_CONFIG_DIR=" << workbench_quoted(box_.config.string())
                              << " TESSARIN_API_URL=http://127.0.0.1:9 TESSARIN_ALLOW_HTTP=1 TESSARIN_UPDATE=off"
                              << " TERM=xterm-256color LANG=C.UTF-8 " << env
                              << " sh -c 'echo $$ > \"$0\"; ulimit -c 0; exec \"$@\"' " << pid << " "
                              << workbench_quoted(TESSARIN_BIN) << " " << args << "\n"
                              << "rc=$?\n"
                              << "resume() {\n"
                              << "  [ $rc -gt 128 ] && jobs %1 >/dev/null 2>&1 || return 0\n"
                              << "  stty -a > " << workbench_quoted(path("stty")) << ".$1\n"
                              << "  : > " << workbench_quoted(path("stopped")) << ".$1\n"
                              << "  until [ -e " << go << " ]; do sleep 0.02; done\n"
                              << "  rm " << go << "\n"
                              << "  fg %1 >/dev/null\n  rc=$?\n"
                              << "}\n"
                              << "resume 1\nresume 2\nresume 3\nresume 4\n"
                              << "echo $rc > " << workbench_quoted(path("rc.tmp")) << "\n"
                              << "stty -a > " << workbench_quoted(path("stty")) << "\n"
                              << "mv " << workbench_quoted(path("rc.tmp")) << " " << workbench_quoted(path("rc"))
                              << "\nexec sleep 60\n";
        // A server on its way down may still hold its socket: each run gets a socket of its own.
        workbench_ok(tmux_ + "kill-server >/dev/null 2>&1");
        // From here on the other helpers talk to the new server, because they all build their
        // commands from tmux_. With process 1234 the first run gets the socket
        // "tessarin-workbench-1234-1".
        tmux_ = "tmux -L " + socket_ + "-" + std::to_string(++runs_) + " -f /dev/null ";
        // The size is fixed at 100 by 30 because tests compare cursor columns and expect the
        // derivation to overflow the pane. A failed assertion here leaves only start(), not the
        // test; the opened() or ended() that follows then fails too.
        ASSERT_TRUE(workbench_ok(tmux_ + "new-session -d -x 100 -y 30 " + workbench_quoted("bash " + script.string())));
    }

    std::string path(const char* name) const { return (box_.root / name).string(); }

    // Has tmux expand `format` for the pane. The answer takes the way through a file because
    // workbench_ok returns no output. If tmux fails, the redirection has already emptied the file,
    // so the result is "", which equals neither "0" nor "1".
    std::string query(const std::string& format) {
        const std::string out = path("query");
        workbench_ok(tmux_ + "display -p " + workbench_quoted(format) + " > " + workbench_quoted(out));
        std::string text = slurp(out);
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    /// Waits at most `ms` milliseconds for `done`.
    template <class F>
    bool wait_for_ms(int ms, F done) {
        // The condition is tried at once and then about every 20 ms. It often runs a tmux command
        // itself, so the wait can last somewhat longer than `ms`. With `ms` at 0 the condition is
        // not tried at all.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    /// Waits at most 20 s for `done`.
    template <class F>
    bool wait_for(F done) {
        return wait_for_ms(20000, done);
    }

    // Tells only that the alternate screen is on. Mouse reporting or the first frame may come
    // later, so tests that depend on them wait for those separately.
    bool opened() {
        return wait_for([&] { return query("#{alternate_on}") == "1"; });
    }

    /// The exit code once the run ended, or -1.
    int ended() {
        // A test that starts more than one run must remove "rc" before the next start, or this
        // returns the previous run's code immediately. A run ended by signal N gives 128 + N, the
        // way the shell reports it.
        if (!wait_for([&] { return fs::exists(path("rc")); })) return -1;
        return std::atoi(slurp(path("rc")).c_str());
    }

    /// The pane as a shell wants it, with the modes recorded in `stty`.
    void expect_restored(const std::string& stty_file = "stty") {
        // The flags are read from the live pane, but the line modes come from a file the script
        // wrote. Call this only after ended(), or once the matching "stopped.N" exists.
        EXPECT_EQ(query("#{alternate_on}"), "0");
        EXPECT_EQ(query("#{cursor_flag}"), "1");
        EXPECT_EQ(query("#{mouse_any_flag}"), "0");
        const std::string stty = slurp(path(stty_file.c_str()));
        // `stty -a` prints a mode that is off with a leading dash, so the space in front matters:
        // " echo " does not match "-echo", and the space behind it rules out "echoe".
        EXPECT_NE(stty.find(" echo "), std::string::npos) << stty;
        EXPECT_NE(stty.find(" icanon "), std::string::npos) << stty;
    }

    // The argument is not quoted here, so "Down Down Right" reaches tmux as three keys, and
    // options such as `-l` (literal text) or `-H` (bytes in hex) work. A caller that sends text
    // with spaces or brackets must quote it.
    void keys(const std::string& keys) { ASSERT_TRUE(workbench_ok(tmux_ + "send-keys " + keys)); }

    /// Pastes `text` as the terminal would (bracketed, since the workbench asks for it).
    void paste(const std::string& text) {
        // The text goes through a named tmux buffer, which `-d` deletes after the paste, so each
        // paste starts from its own text alone.
        ASSERT_TRUE(workbench_ok(tmux_ + "set-buffer -b typed " + workbench_quoted(text)));
        ASSERT_TRUE(workbench_ok(tmux_ + "paste-buffer -p -d -b typed"));
    }

    /// The environment of a run against the local test service, signed in.
    std::string service_env() const {
        // These assignments follow the defaults in the script and so replace the address that
        // start() sets. The key is not quoted, so it must hold no character special to the shell.
        return "TESSARIN_API_URL=" + service_.base_url() + " TESSARIN_API_KEY=" + test_support::kTestKey;
    }

    /// The lines of history.jsonl.
    std::vector<std::string> history_lines() const {
        // Only text that ends in a newline counts as a line. "a\nb" gives one line, so a wait for
        // size() == n is not satisfied by an entry still being written.
        std::vector<std::string> lines;
        std::string text = slurp((box_.config / "history.jsonl").string());
        for (std::size_t end; (end = text.find('\n')) != std::string::npos; text.erase(0, end + 1))
            lines.push_back(text.substr(0, end));
        return lines;
    }

    // One service lasts for the whole test, so its request counts add up over several start()
    // calls.
    tessarin::fake::FakeService service_;

    Sandbox box_;
    std::string socket_;
    // The start of each tmux command, ending in a space so that the subcommand can follow
    // directly. start() replaces it for each run.
    std::string tmux_;
    int runs_ = 0;
};

TEST_F(WorkbenchPane, CtrlCOnAnEmptyLineQuitsAndRestoresTheTerminal) {
    start("tui");
    ASSERT_TRUE(opened());
    keys("C-c");
    EXPECT_EQ(ended(), 0);
    expect_restored();
}

TEST_F(WorkbenchPane, TooSmallAndBackAndAPressOnDismissClosesThePage) {
    start("tui");
    ASSERT_TRUE(opened());
    const std::string pane = path("pane");
    // Takes a new capture on each call and does not wait; wrap it in wait_for when the screen may
    // still be changing. The capture stays in the file, so a failure message can print what was
    // last seen.
    const auto shows = [&](const std::string& text) {
        workbench_ok(tmux_ + "capture-pane -p > " + workbench_quoted(pane));
        return slurp(pane).find(text) != std::string::npos;
    };
    // The input line has the cursor.
    EXPECT_TRUE(wait_for([&] { return query("#{cursor_flag}") == "1"; }));
    // 39 columns is too narrow for the layout, so the note replaces it and the cursor goes away
    // with the input line.
    ASSERT_TRUE(workbench_ok(tmux_ + "resize-window -x 39"));
    EXPECT_TRUE(wait_for([&] { return shows("The terminal is too small"); }));
    EXPECT_EQ(query("#{cursor_flag}"), "0");
    ASSERT_TRUE(workbench_ok(tmux_ + "resize-window -x 100"));
    EXPECT_TRUE(wait_for([&] { return !shows("The terminal is too small") && query("#{cursor_flag}") == "1"; }));
    // A page hides the cursor; a left press beside its popup (SGR bytes, column 95) dismisses it.
    keys("F1");
    EXPECT_TRUE(wait_for([&] { return query("#{cursor_flag}") == "0"; }));
    // The bytes spell ESC[<0;5;5M, a left press at column 5, row 5, which must not close the page.
    keys("-H 1b 5b 3c 30 3b 35 3b 35 4d");
    // A check that something does not happen has to sit out its whole wait, so a pass costs 300 ms
    // here; with wait_for it would cost 20 s.
    EXPECT_FALSE(wait_for_ms(300, [&] { return query("#{cursor_flag}") == "1"; }));
    keys("-H 1b 5b 3c 30 3b 39 35 3b 35 4d");
    EXPECT_TRUE(wait_for([&] { return query("#{cursor_flag}") == "1"; }));
    keys("C-c");
    EXPECT_EQ(ended(), 0);
}

TEST_F(WorkbenchPane, FirstScreenHelpAndOptionsPages) {
    fs::create_directories(box_.config);
    // The file must exist before the start, since the first screen lists its entries.
    std::ofstream(box_.config / "history.jsonl")
        << R"j({"at":1,"query":"diff(x^3, x)","status":"partial","preview":"3*x^2"})j" << '\n';
    // The theme starts at "auto" so that a single Right later changes it to "dark"; the comment
    // line is there to prove that saving keeps what it does not own.
    std::ofstream(box_.config / "config.toml") << "# kept\n[ui]\ntheme = \"auto\"\n";
    start("tui");
    ASSERT_TRUE(opened());
    const std::string pane = path("pane");
    const auto shows = [&](const std::string& text) {
        workbench_ok(tmux_ + "capture-pane -p > " + workbench_quoted(pane));
        return slurp(pane).find(text) != std::string::npos;
    };
    // The first screen: the examples to try and the entry from the history file.
    EXPECT_TRUE(wait_for([&] { return shows("Try") && shows("integrate(x*exp(x), x)"); })) << slurp(pane);
    EXPECT_TRUE(shows("Recent"));
    EXPECT_TRUE(shows("\u25D0 diff(x^3, x)  3*x^2")) << slurp(pane);
    // A press on an example puts it on the line, the person's to edit.
    const std::string example = "diff(sin(x)^2, x)";
    // Counts how often the example stands on the screen: 1 while it is only in the list, 2 once it
    // is on the input line as well, and 1 again after Ctrl-U.
    const auto occurrences = [&] {
        workbench_ok(tmux_ + "capture-pane -p > " + workbench_quoted(pane));
        const std::string text = slurp(pane);
        std::size_t n = 0;
        for (std::size_t at = text.find(example); at != std::string::npos; at = text.find(example, at + 1)) ++n;
        return n;
    };
    // Exactly one match is needed, or the row search below could pick the wrong row. The call also
    // refreshes the capture that the search reads.
    ASSERT_EQ(occurrences(), 1u) << slurp(pane);
    std::size_t example_row = 0;
    {
        std::istringstream rows(slurp(pane));
        std::string row;
        // Rows count from 1 because mouse reports do.
        for (std::size_t y = 1; std::getline(rows, row); ++y)
            if (row.find(example) != std::string::npos) example_row = y;
    }
    // Spells ESC[<0;5;ROW M in hex, a left press at column 5. A digit's ASCII code in hex is 3
    // followed by the digit, so row 12 adds " 31 32", and 4d is the closing M.
    std::string press = "-H 1b 5b 3c 30 3b 35 3b";
    for (const char digit : std::to_string(example_row)) press += " 3" + std::string(1, digit);
    keys(press + " 4d");
    EXPECT_TRUE(wait_for([&] { return occurrences() == 2; })) << slurp(pane);
    // The letter lands right behind the example, which shows that the press left the cursor at the
    // end of the text.
    keys("x");
    EXPECT_TRUE(wait_for([&] { return shows(example + "x"); })) << slurp(pane);
    keys("C-u");
    EXPECT_TRUE(wait_for([&] { return occurrences() == 1; })) << slurp(pane);
    // F1: the keys.
    keys("F1");
    EXPECT_TRUE(wait_for([&] { return shows("Keys") && shows("send the line"); })) << slurp(pane);
    keys("Escape");
    EXPECT_TRUE(wait_for([&] { return shows("Try"); }));
    // Ctrl-O: the options page; Right on the steps row changes it for this run.
    keys("C-o");
    EXPECT_TRUE(wait_for([&] { return shows("Options") && shows("Remember queries"); })) << slurp(pane);
    // Two rows down is Steps. These key counts follow the order of the rows on the page, so a row
    // added or moved there means changing them here and in the steps below.
    keys("Down Down Right");
    EXPECT_TRUE(wait_for([&] { return shows("\u203A Steps") && shows("\u2039 on \u203A"); })) << slurp(pane);
    // The theme and the history size are saved to config.toml at once, its comment kept.
    keys("Down Down Down Down Down Down Down Down Down Right");
    const fs::path config = box_.config / "config.toml";
    EXPECT_TRUE(wait_for([&] { return slurp(config.string()).find("theme = \"dark\"") != std::string::npos; }))
        << slurp(config.string());
    // The history size stands two rows below the theme. The test polls the file while the page is
    // still open, which is what shows that a change is saved without leaving it.
    keys("Down Down Right");
    EXPECT_TRUE(wait_for([&] { return slurp(config.string()).find("history = 1000") != std::string::npos; }))
        << slurp(config.string());
    EXPECT_NE(slurp(config.string()).find("# kept"), std::string::npos);
    // The last row asks first; a key other than y keeps the answers and goes back to the page.
    keys("End Enter");
    EXPECT_TRUE(wait_for([&] { return shows("Delete the saved answers?"); })) << slurp(pane);
    keys("n");
    EXPECT_TRUE(wait_for([&] { return !shows("Delete the saved answers?") && shows("Remember queries"); }));
    keys("Escape");
    keys("C-c");
    EXPECT_EQ(ended(), 0);
    expect_restored();
}

TEST_F(WorkbenchPane, WithoutAUnicodeLocaleEverySymbolIsDrawnInAscii) {
    fs::create_directories(box_.config);
    std::ofstream(box_.config / "history.jsonl")
        << R"j({"at":1,"query":"diff(x^3, x)","status":"partial","preview":"3*x^2"})j" << '\n'
        << R"j({"at":2,"query":"sin(x)","status":"solved","preview":"sin"})j" << '\n';
    // LANG comes after the default C.UTF-8 in the script and so replaces it. Neither value names a
    // UTF-8 locale.
    for (const char* locale : {"LANG=C", "LANG=en_US.ISO-8859-1"}) {
        SCOPED_TRACE(locale);
        // The first run's "rc" would otherwise make ended() report before the second run is over.
        fs::remove(path("rc"));
        start("tui", locale);
        ASSERT_TRUE(opened());
        const std::string pane = path("pane");
        const auto shows = [&](const std::string& text) {
            workbench_ok(tmux_ + "capture-pane -p > " + workbench_quoted(pane));
            return slurp(pane).find(text) != std::string::npos;
        };
        EXPECT_TRUE(wait_for([&] { return shows("Recent") && shows("F1 help"); })) << slurp(pane);
        // The entry with status "partial" is marked ~ and the "solved" one *, where the Unicode
        // screen marks a partial one with a half-filled circle.
        EXPECT_TRUE(shows("~ diff(x^3, x)")) << slurp(pane);
        EXPECT_TRUE(shows("* sin(x)")) << slurp(pane);
        EXPECT_TRUE(shows(" - F1 help")) << slurp(pane);
        const std::string text = slurp(pane);
        // Checks each byte of the capture, so a border or separator left in Unicode fails as well,
        // not just the marks above.
        for (const unsigned char c : text) ASSERT_LT(c, 0x80) << text;
        keys("C-c");
        EXPECT_EQ(ended(), 0);
    }
}

TEST_F(WorkbenchPane, CtrlCOverAPageQuits) {
    start("tui");
    ASSERT_TRUE(opened());
    keys("F1");
    keys("C-c");
    EXPECT_EQ(ended(), 0);
    expect_restored();
}

TEST_F(WorkbenchPane, EverySignalThatEndsItLeavesThePaneRestored) {
    // The expected code is 128 plus the signal number, so SIGTERM (15) gives 143. A workbench that
    // caught the signal and exited with a code of its own, such as 0, would fail.
    for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU}) {
        SCOPED_TRACE(::strsignal(signal));
        fs::remove(path("rc"));
        start("tui");
        ASSERT_TRUE(opened());
        // Waiting for mouse reporting makes sure the signal arrives when there are modes to undo;
        // the alternate screen alone may be on earlier.
        ASSERT_TRUE(wait_for([&] { return query("#{mouse_any_flag}") == "1"; }));
        const pid_t pid = std::atoi(slurp(path("pid")).c_str());
        // An empty or unreadable number becomes 0, and kill() with 0 would signal the test's own
        // process group.
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, signal), 0);
        // It ends by the signal, as a supervisor expects.
        EXPECT_EQ(ended(), 128 + signal);
        expect_restored();
    }
}

// Ctrl-Z, read as a key in raw mode, and SIGTSTP from outside stop the job with
// the pane given back; `fg` takes the pane again and draws the whole screen.
TEST_F(WorkbenchPane, CtrlZAndAStopFromOutsideGiveThePaneBackAndFgRedrawsIt) {
    start("tui");
    ASSERT_TRUE(opened());
    const std::string pane = path("pane");
    const auto shows = [&](const std::string& text) {
        workbench_ok(tmux_ + "capture-pane -p > " + workbench_quoted(pane));
        return slurp(pane).find(text) != std::string::npos;
    };
    ASSERT_TRUE(wait_for([&] { return query("#{mouse_any_flag}") == "1"; }));
    keys("-l 'sin(x) + 1'");
    ASSERT_TRUE(wait_for([&] { return shows("sin(x) + 1"); })) << slurp(pane);
    const pid_t pid = std::atoi(slurp(path("pid")).c_str());
    ASSERT_GT(pid, 0);
    struct Stop {
        const char* name;
        std::function<void()> stop;
    };
    // Both entries stop the same process, first by a key it reads itself and then by a signal from
    // outside. The script numbers its stops from 1, so their order gives the files "stopped.1" and
    // "stopped.2".
    const std::vector<Stop> stops = {{"Ctrl-Z", [&] { keys("C-z"); }},
                                     {"SIGTSTP", [&] { ASSERT_EQ(::kill(pid, SIGTSTP), 0); }}};
    int n = 0;
    for (const Stop& s : stops) {
        SCOPED_TRACE(s.name);
        const std::string stopped = "stopped." + std::to_string(++n);
        s.stop();
        // The script writes "stty.N" before it creates "stopped.N", so the modes can be read as
        // soon as this file appears.
        ASSERT_TRUE(wait_for([&] { return fs::exists(path(stopped.c_str())); }));
        expect_restored("stty." + std::to_string(n));
        // The typed text must be gone while the job is stopped, because the pane shows the normal
        // screen again.
        EXPECT_FALSE(shows("sin(x) + 1")) << slurp(pane);
        // Creating the file is the whole signal; it stays empty. The script then runs `fg`.
        std::ofstream(path("go")).flush();
        // Nothing is typed after `fg`, so the input line and the footer can only be back if the
        // workbench redrew them itself.
        EXPECT_TRUE(wait_for([&] {
            return query("#{alternate_on}") == "1" && query("#{mouse_any_flag}") == "1" && shows("sin(x) + 1") &&
                   shows("F1 help");
        })) << slurp(pane);
    }
    // The line kept its text: the first Ctrl-C clears it, the second quits.
    keys("C-c");
    keys("C-c");
    EXPECT_EQ(ended(), 0);
    expect_restored();
}

// A stuck wheel or a replayed stream of a hundred thousand turns leaves the
// workbench taking keys at once.
TEST_F(WorkbenchPane, ABurstOfWheelTurnsDoesNotHoldUpTheKeyBehindIt) {
    start("tui");
    ASSERT_TRUE(opened());
    ASSERT_TRUE(wait_for([&] { return query("#{mouse_any_flag}") == "1"; }));
    const std::string pane = path("pane");
    const auto shows = [&](const std::string& text) {
        workbench_ok(tmux_ + "capture-pane -p > " + workbench_quoted(pane));
        return slurp(pane).find(text) != std::string::npos;
    };
    // The burst goes through a file because it is over a megabyte, far too long for a command-line
    // argument.
    const fs::path turns = box_.root / "turns";
    {
        std::ofstream out(turns, std::ios::binary);
        // Each report is a wheel turn down (button 65) at column 20, with the row running from 10
        // to 17, so neighbouring reports differ.
        for (int i = 0; i < 100000; ++i) out << "\x1b[<65;20;" << 10 + i % 8 << "M";
    }
    // Without -p the bytes come as typed, not as a paste.
    ASSERT_TRUE(workbench_ok(tmux_ + "load-buffer -b turns " + workbench_quoted(turns.string())));
    ASSERT_TRUE(workbench_ok(tmux_ + "paste-buffer -d -b turns"));
    // The key is queued behind all the turns, so the help page can only appear once the workbench
    // has got through them.
    keys("F1");
    EXPECT_TRUE(wait_for_ms(10000, [&] { return shows("send the line"); })) << slurp(pane);
    keys("C-c");
    EXPECT_EQ(ended(), 0);
}

TEST_F(WorkbenchPane, RefusesBeforeTheScreenChanges) {
    struct Case {
        const char* args;
        const char* env;
        const char* error;
    };
    // `env` is placed in front of the program in the script's command line. "TERM=" leaves the
    // variable empty, while "env -u TERM" runs a second `env` that removes it, so both ways of
    // having no terminal type are covered.
    for (const Case c : {Case{"tui", "TESSARIN_NON_INTERACTIVE=1", "needs an interactive terminal"},
                         Case{"tui", "TERM=dumb", "TERM says this terminal takes none"},
                         Case{"tui", "TERM=", "TERM says this terminal takes none"},
                         Case{"tui", "env -u TERM", "TERM says this terminal takes none"},
                         Case{"tui --alternatives 1", "", "--alternatives needs --steps"}}) {
        fs::remove(path("rc"));
        start(c.args, c.env);
        EXPECT_EQ(ended(), 2) << c.args;
        // The error stands on the normal screen, which was never left.
        const std::string out = path("pane");
        // `-J` joins wrapped rows, so a message that runs past column 100 is still found in one
        // piece.
        workbench_ok(tmux_ + "capture-pane -pJ > " + workbench_quoted(out));
        EXPECT_NE(slurp(out).find(c.error), std::string::npos) << c.args;
        expect_restored();
    }
}

TEST_F(WorkbenchPane, TheListPageSearchesAndForgetsAnEntryWithItsSavedAnswer) {
    fs::create_directories(box_.config / "answers");
    const fs::path answer = box_.config / "answers" / "00000000000000a1.json";
    std::ofstream(answer) << "{}";
    // These entries are arrays: time, query, status, preview, then optionally the key of a saved
    // answer and whether it was an ask. The first one's key is the name of the answer file made
    // above.
    std::ofstream(box_.config / "history.jsonl") << "[1,\"sin(x)\",\"solved\",\"sin\",\"00000000000000a1\"]\n"
                                                 << "[2,\"cos(x)\",\"solved\",\"cos\"]\n"
                                                 << "[3,\"tan(x)\",\"solved\",\"tan\",null,true]\n";
    start("tui");
    ASSERT_TRUE(opened());
    const std::string pane = path("pane");
    // Unlike the helper of the same name in other tests, this one waits up to 20 s itself. Text
    // that should be absent is therefore looked up in the last capture instead.
    const auto shows = [&](const std::string& text) {
        return wait_for([&] {
            workbench_ok(tmux_ + "capture-pane -p > " + workbench_quoted(pane));
            return slurp(pane).find(text) != std::string::npos;
        });
    };
    keys("F4");
    EXPECT_TRUE(shows("tan(x)"));
    EXPECT_TRUE(shows("cos(x)"));
    // Capitals find sin(x), so the search ignores case. It must also hide cos(x), so that Delete
    // acts on the one entry left.
    keys("-l SIN");
    EXPECT_TRUE(shows("search: SIN"));
    EXPECT_FALSE(slurp(pane).find("cos(x)") != std::string::npos) << slurp(pane);
    keys("Delete");
    EXPECT_TRUE(shows("nothing matches the search"));
    // The first Escape only clears the search, which brings cos(x) back; the second closes the
    // page, so that Ctrl-C then quits.
    keys("Escape");
    EXPECT_TRUE(shows("cos(x)"));
    keys("Escape");
    keys("C-c");
    EXPECT_EQ(ended(), 0);
    // The file is rewritten with one object per line: the time and query survive, the null key is
    // left out, and the true at the end of the third entry becomes "ask".
    EXPECT_EQ(slurp((box_.config / "history.jsonl").string()),
              "{\"at\":2,\"query\":\"cos(x)\",\"status\":\"solved\",\"preview\":\"cos\"}\n"
              "{\"at\":3,\"query\":\"tan(x)\",\"status\":\"solved\",\"preview\":\"tan\",\"ask\":true}\n");
    EXPECT_FALSE(fs::exists(answer));
}

TEST_F(WorkbenchPane, EnterSendsAQueryTheSameOneAgainIsShownFromItsSavedAnswerAndF5SendsIt) {
    start("tui", service_env());
    ASSERT_TRUE(opened());
    paste("integrate(x, x)");
    keys("Enter");
    // The history line is the sign that the query is finished, so the request count is read only
    // after it.
    ASSERT_TRUE(wait_for([&] { return history_lines().size() == 1; }));
    EXPECT_EQ(service_.count("POST", "/v1/query"), 1u);
    EXPECT_NE(history_lines()[0].find("\"status\":\"solved\""), std::string::npos) << history_lines()[0];
    EXPECT_NE(history_lines()[0].find("\"key\":"), std::string::npos) << history_lines()[0];
    // The second Enter adds a history entry but no request: the count stays at 1 because the saved
    // answer is shown.
    keys("Enter");
    ASSERT_TRUE(wait_for([&] { return history_lines().size() == 2; }));
    EXPECT_EQ(service_.count("POST", "/v1/query"), 1u);
    // F5 goes past the saved answer, so the count rises to 2 along with the third entry.
    keys("F5");
    ASSERT_TRUE(wait_for([&] { return history_lines().size() == 3; }));
    EXPECT_EQ(service_.count("POST", "/v1/query"), 2u);
    keys("C-c");
    EXPECT_EQ(ended(), 0);
}

TEST_F(WorkbenchPane, AnAnswerWithStepsSwitchesTabsAndScrolls) {
    std::string items;
    // Builds 40 steps, more than a 30-row pane can show. Step i turns x^i into x^(i+1)/(i+1), so
    // the first goes from x^1 to x^2/2, and a comma stands before each but the first.
    for (int i = 1; i <= 40; ++i) {
        items += std::string(i > 1 ? "," : "") + R"({"id":)" + std::to_string(i) +
                 R"(,"rule":"integrate.power","on":{"input":"x^)" + std::to_string(i) + R"("},"to":{"input":"x^)" +
                 std::to_string(i + 1) + R"(/)" + std::to_string(i + 1) + R"("}})";
    }
    service_.plan(
        "POST", "/v1/query",
        tessarin::fake::Answer::json(
            200,
            R"({"id":"q_tabs","status":"solved","result":{"input":"x^2/2"},"effort":{"level":"standard","cut":false},)"
            R"("steps":{"verified":true,)"
            R"("items":[)" +
                items + R"(]},"steps_available":true,"usage":{"credits":1}})"));
    start("tui --steps", service_env());
    ASSERT_TRUE(opened());
    const std::string pane = path("pane");
    const auto screen = [&] {
        workbench_ok(tmux_ + "capture-pane -p > " + workbench_quoted(pane));
        return slurp(pane);
    };
    const auto shows = [&](const std::string& text) { return screen().find(text) != std::string::npos; };
    paste("integrate(x, x)");
    keys("Enter");
    ASSERT_TRUE(wait_for([&] { return shows("1 Result") && shows("Steps"); })) << screen();
    // Alt-2: the derivation, longer than the pane, from its top.
    keys("M-2");
    ASSERT_TRUE(wait_for([&] { return shows("2 Steps") && shows(" more below"); })) << screen();
    keys("PageDown");
    EXPECT_TRUE(wait_for([&] { return shows(" more above and below"); })) << screen();
    // 20 more pages go well past the end, so this also checks that paging at the bottom stays
    // there.
    for (int i = 0; i < 20; ++i) keys("PageDown");
    EXPECT_TRUE(wait_for([&] { return shows(" more above") && !shows("and below"); })) << screen();
    // A press on the first tab's label shows the Result tab again.
    const std::string text = screen();
    // `row` counts from 0. `at` is first a byte offset and then a screen column; it is assigned on
    // every pass, so it is npos again if no row has the label.
    std::size_t row = 0, at = std::string::npos;
    for (std::size_t start = 0; start < text.size(); ++row) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        if ((at = line.find("1 Result")) != std::string::npos) {
            // Mouse reports use columns, not bytes. Behind "│ " the label starts at byte 4 but at
            // column 2.
            at = term_columns(line.substr(0, at));
            break;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    ASSERT_NE(at, std::string::npos) << text;
    // Reports count from 1 while `at` and `row` count from 0; one column more lands inside the
    // label. With `at` 2 and `row` 0 this is ESC[<0;4;1M.
    std::string press = "\x1b[<0;" + std::to_string(at + 2) + ";" + std::to_string(row + 1) + "M";
    std::string hex = "-H";
    for (unsigned char c : press) {
        // Room for a space, two hex digits and the closing null.
        char byte[4];
        std::snprintf(byte, sizeof byte, " %02x", c);
        hex += byte;
    }
    keys(hex);
    // The rule's name stands only in the steps, so its absence shows that the tab really changed;
    // both tab labels are visible all the time.
    EXPECT_TRUE(wait_for([&] { return !shows("integrate.power") && shows("1 Result"); })) << screen();
    keys("C-c");
    EXPECT_EQ(ended(), 0);
}

TEST_F(WorkbenchPane, CtrlCStopsWaitingForADelayedQueryAndTheNextOneIsUndisturbed) {
    tessarin::fake::Answer slow =
        tessarin::fake::Answer::json(200, slurp(tessarin::fake::FakeService::default_fixtures() / "query.json"));
    // The delay is long enough for Ctrl-C to arrive while the query is still waiting for its
    // answer.
    slow.delay = std::chrono::milliseconds(5000);
    service_.plan("POST", "/v1/query", slow);
    start("tui", service_env());
    ASSERT_TRUE(opened());
    paste("integrate(x, x)");
    keys("Enter");
    // Ctrl-C must come after the request reached the service. Pressed earlier, it could act on the
    // input line instead of the wait.
    ASSERT_TRUE(wait_for([&] { return service_.count("POST", "/v1/query") == 1; }));
    keys("C-c");
    ASSERT_TRUE(wait_for([&] { return history_lines().size() == 1; }));
    EXPECT_NE(history_lines()[0].find("\"status\":\"error\",\"preview\":\"stopped waiting\""), std::string::npos)
        << history_lines()[0];
    // The stopped text stays on the line to be edited; Ctrl-C clears it.
    keys("C-c");
    paste("diff(x^2, x)");
    keys("Enter");
    ASSERT_TRUE(wait_for([&] { return history_lines().size() == 2; }));
    EXPECT_NE(history_lines()[1].find("\"query\":\"diff(x^2, x)\",\"status\":\"solved\""), std::string::npos)
        << history_lines()[1];
    keys("C-c");
    // Quitting must not wait on the stopped query's transfer, nor crash over it.
    const int rc = ended();
    // The screen is captured before the check so that a failure message can show what the
    // workbench left behind.
    workbench_ok(tmux_ + "capture-pane -p > " + workbench_quoted(path("pane")));
    EXPECT_EQ(rc, 0) << slurp(path("pane"));
}

TEST_F(WorkbenchPane, AHistoryAndASavedAnswerThatAreNoFilesAreSkipped) {
    // This first run is a normal one: it creates the history and the saved answer that the loop
    // then replaces.
    start("tui", service_env());
    ASSERT_TRUE(opened());
    paste("integrate(x, x)");
    keys("Enter");
    ASSERT_TRUE(wait_for([&] { return history_lines().size() == 1; }));
    keys("C-c");
    ASSERT_EQ(ended(), 0);
    std::vector<fs::path> answers;
    for (const auto& entry : fs::directory_iterator(box_.config / "answers")) answers.push_back(entry.path());
    ASSERT_EQ(answers.size(), 1u);
    // The first run sent one request; each round must add exactly one to it.
    std::size_t sent = 1;
    for (const auto& c : tessarin::testing_support::NOT_A_FILE) {
        SCOPED_TRACE(c.name);
        // Both paths are replaced in each round, so the history and the saved answer are unusable
        // at the same time.
        ASSERT_TRUE(tessarin::testing_support::put_not_a_file(box_.config / "history.jsonl", c.kind));
        ASSERT_TRUE(tessarin::testing_support::put_not_a_file(answers[0], c.kind));
        fs::remove(path("rc"));
        start("tui", service_env());
        ASSERT_TRUE(opened());
        // The saved answer cannot stand in: the query goes to the service.
        paste("integrate(x, x)");
        keys("Enter");
        // The wait looks at the service because the history file cannot be read back here.
        EXPECT_TRUE(wait_for([&] { return service_.count("POST", "/v1/query") == sent + 1; }));
        sent = service_.count("POST", "/v1/query");
        // Ctrl-C stops a query still on its way and clears the line before it quits.
        for (int i = 0; i < 3 && !fs::exists(path("rc")); ++i) {
            keys("C-c");
            wait_for_ms(2000, [&] { return fs::exists(path("rc")); });
        }
        EXPECT_EQ(ended(), 0);
    }
}

TEST_F(WorkbenchPane, AnAskStreamsIntoItsEntryAndACutStreamIsStoredAsAnError) {
    tessarin::fake::Answer cut;
    cut.content_type = "text/event-stream";
    cut.delivery = tessarin::fake::Answer::Delivery::events;
    // The stream ends after two pieces of text with no "done" event, which is what makes it a cut
    // one.
    cut.events = {"data: {\"type\":\"text\",\"delta\":\"So far \"}\n\n",
                  "data: {\"type\":\"text\",\"delta\":\"so good\"}\n\n"};
    service_.plan("POST", "/v1/ask", cut);
    start("tui", service_env());
    ASSERT_TRUE(opened());
    keys("F7");
    paste("what is the area?");
    keys("Enter");
    ASSERT_TRUE(wait_for([&] { return history_lines().size() == 1; }));
    // Compared from "query" on, because what comes before it, the time, changes with each run. The
    // two pieces are joined in the preview although the entry is an error.
    EXPECT_EQ(history_lines()[0].substr(history_lines()[0].find("\"query\"")),
              "\"query\":\"what is the area?\",\"status\":\"error\",\"preview\":\"So far so good\",\"ask\":true}");
    keys("C-c");
    EXPECT_EQ(ended(), 0);
}

TEST_F(WorkbenchPane, AnAskOfTwentyThousandPiecesThatEchoesTheKeyIsShownAndStoredMasked) {
    const std::string key = test_support::kTestKey;
    const auto text = [](const std::string& delta) {
        return "data: {\"type\":\"text\",\"delta\":\"" + delta + "\"}\n\n";
    };
    tessarin::fake::Answer stream;
    stream.content_type = "text/event-stream";
    stream.delivery = tessarin::fake::Answer::Delivery::events;
    // The key split across two pieces, then a long answer one character at a time.
    stream.events = {
        text("Your key is " + key.substr(0, 14)), text(key.substr(14) + ".\\n"), text("x"),
        "data: {\"type\":\"done\",\"usage\":{\"credits\":3,\"model_credits\":1,\"engine_credits\":2}}\n\n"};
    // Sends event 2, the "x", 20000 times, while the two pieces of the key and the closing event
    // keep their places around it.
    stream.repeat_event = std::pair<std::size_t, std::size_t>{2, 20000};
    service_.plan("POST", "/v1/ask", stream);
    start("tui", service_env());
    ASSERT_TRUE(opened());
    keys("F7");
    paste("what is my key?");
    keys("Enter");
    const std::string pane = path("pane");
    ASSERT_TRUE(wait_for([&] { return history_lines().size() == 1; })) << [&] {
        workbench_ok(tmux_ + "capture-pane -p > " + workbench_quoted(pane));
        return slurp(pane);
    }();
    const std::string line = history_lines()[0];
    // The key was split after 14 characters, so neither piece holds it whole; masking has to work
    // on the joined text. It leaves the first 8 characters and an ellipsis, and the preview ends
    // with the first line of the answer.
    EXPECT_NE(line.find("\"preview\":\"Your key is " + key.substr(0, 8) + "\u2026.\""), std::string::npos) << line;
    // Nine characters in a row would be one more than the mask allows, so this also catches a
    // partly masked key.
    EXPECT_EQ(line.find(key.substr(0, 9)), std::string::npos) << line;
    ASSERT_TRUE(wait_for([&] {
        workbench_ok(tmux_ + "capture-pane -p > " + workbench_quoted(pane));
        return slurp(pane).find("Your key is") != std::string::npos;
    }));
    EXPECT_EQ(slurp(pane).find(key.substr(0, 9)), std::string::npos) << slurp(pane);
    keys("C-c");
    EXPECT_EQ(ended(), 0);
}

TEST_F(WorkbenchPane, CopyingGoesToTheClipboardProgramOrThroughTheTerminal) {
    const fs::path bin = box_.root / "bin";
    fs::create_directories(bin);
    const fs::path copied = box_.root / "copied";
    // Stands in for the clipboard program and writes whatever it receives on its input to a file
    // the test can read.
    std::ofstream(bin / "wl-copy") << "#!/bin/sh\ncat > " << workbench_quoted(copied.string()) << "\n";
    fs::permissions(bin / "wl-copy", fs::perms::owner_all);
    struct Case {
        std::string env;
        bool by_program;
    };
    for (const Case& c : {Case{"WAYLAND_DISPLAY=wayland-0 PATH=" + workbench_quoted(bin.string()) + ":\"$PATH\"", true},
                          Case{"SSH_TTY=/dev/pts/9", false}}) {
        fs::remove(path("rc"));
        // Without this the second round would begin with one entry, and the wait for size() == 1
        // would pass before its query was done.
        fs::remove(box_.config / "history.jsonl");
        start("tui", service_env() + " " + c.env);
        ASSERT_TRUE(opened());
        // This has to follow the start, since each run has a new tmux server. With the option on,
        // tmux stores a copy that the program sends by escape sequence in a buffer, which
        // `show-buffer` then prints.
        workbench_ok(tmux_ + "set -s set-clipboard on");
        paste("integrate(x, x)");
        keys("Enter");
        ASSERT_TRUE(wait_for([&] { return history_lines().size() == 1; }));
        keys("C-x");
        if (c.by_program) {
            // The shell creates the file before `cat` has written to it, so its existence alone is
            // not enough.
            ASSERT_TRUE(wait_for([&] { return fs::exists(copied) && !slurp(copied).empty(); }));
            EXPECT_NE(slurp(copied).find("x^2/2"), std::string::npos) << slurp(copied);
        } else {
            const std::string buffer = path("buffer");
            EXPECT_TRUE(wait_for([&] {
                workbench_ok(tmux_ + "show-buffer > " + workbench_quoted(buffer) + " 2>/dev/null");
                return slurp(buffer).find("x^2/2") != std::string::npos;
            })) << slurp(buffer);
        }
        keys("C-c");
        EXPECT_EQ(ended(), 0);
    }
}

TEST_F(WorkbenchPane, TheLineShowsItsFindingCompletesAndKeepsTheCursorInView) {
    start("tui", service_env());
    ASSERT_TRUE(opened());
    const std::string pane = path("pane");
    // Returns the first row that contains `text`, or an empty string if there is none, from a new
    // capture each time.
    const auto row_with = [&](const std::string& text) {
        workbench_ok(tmux_ + "capture-pane -p > " + workbench_quoted(pane));
        std::istringstream rows(slurp(pane));
        for (std::string row; std::getline(rows, row);)
            if (row.find(text) != std::string::npos) return row;
        return std::string();
    };
    const auto type = [&](const std::string& text) { keys("-l " + workbench_quoted(text)); };
    // On 100 columns the content column starts at 1 and the text two cells further in.
    constexpr int text_column = 3;

    type("integrat(x, x)");
    EXPECT_TRUE(wait_for([&] { return !row_with("\u2718 `integrat` is not a builtin function.").empty(); }));
    EXPECT_NE(row_with("\u2718 `integrat`").find("Did you mean `integrate`?"), std::string::npos);
    // The text has 14 characters and starts at column 3, so the cursor stands just behind it at
    // column 17.
    EXPECT_EQ(query("#{cursor_x}"), std::to_string(text_column + 14));

    keys("C-u");
    // Tab completes this to "integrate(", 10 characters with the bracket, which puts the cursor at
    // column 13.
    type("integr");
    keys("Tab");
    EXPECT_TRUE(wait_for([&] { return !row_with("\u258E integrate(").empty(); })) << slurp(pane);
    EXPECT_TRUE(wait_for([&] { return query("#{cursor_x}") == std::to_string(text_column + 10); }));

    // 150 characters on 96 text columns: the cursor stays on the last one, and Home scrolls back.
    keys("C-u");
    // The single y at the end marks the last character: "xy" is on the screen only while the end
    // of the line is in view.
    type(std::string(149, 'x') + "y");
    EXPECT_TRUE(wait_for([&] { return !row_with("xy").empty(); }));
    // The 96 text columns run from 3 to 98, so 98 is the last one.
    EXPECT_EQ(query("#{cursor_x}"), std::to_string(text_column + 95));
    keys("Home");
    EXPECT_TRUE(wait_for([&] { return query("#{cursor_x}") == std::to_string(text_column); }));
    EXPECT_TRUE(row_with("xy").empty());

    // The line still holds text, so the first Ctrl-C clears it and the second quits.
    keys("C-c");
    keys("C-c");
    EXPECT_EQ(ended(), 0);
}

}  // namespace
