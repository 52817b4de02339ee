// A query answer at a person's terminal, for real: the built binary runs in a
// detached tmux session against the standalone test service, and the screen
// is read back with its colours. The same answer sent into a pipe must be the
// plain compact text, byte for byte.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/env.hpp"
#include "src/ui/appearance.hpp"
#include "src/ui/canvas.hpp"
#include "tests/e2e/e2e_util.hpp"
#include "tests/support/needs.hpp"
#include "tests/support/test_key.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using tessarin_e2e::Sandbox;
using tessarin_e2e::slurp;

constexpr int kColumns = 40;
using test_support::kTestKey;
constexpr const char* kEnd = "__styled_end__";

/// A partial answer whose status line is far wider than the terminal.
json partial_answer() {
    return {{"id", "q_styled"},
            {"status", "partial"},
            {"result", {{"input", "x^2/2"}}},
            {"effort", {{"level", "standard"}, {"cut", false}}},
            {"usage", {{"credits", 3}, {"limited_by", "day"}, {"limit", 3}}}};
}

bool ok(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

/// The characters of a captured row, each with the SGR parameters written
/// directly before it (empty when its style did not change).
struct Cell {
    std::string params;
    char ch;
};

std::vector<Cell> cells_of(const std::string& row) {
    std::vector<Cell> out;
    std::string params;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (row[i] == '\x1b' && i + 1 < row.size() && row[i + 1] == '[') {
            const std::size_t end = row.find('m', i);
            if (end == std::string::npos) break;
            params += row.substr(i + 2, end - i - 2) + ";";
            i = end;
            continue;
        }
        out.push_back({std::exchange(params, {}), row[i]});
    }
    return out;
}

std::string visible(const std::vector<Cell>& cells) {
    std::string out;
    for (const auto& c : cells) out += c.ch;
    return out;
}

std::string without_blanks(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != ' ' && c != '\n' && c != '\r') out += c;
    }
    return out;
}

/// The SGR parameters of a foreground colour, as a capture writes them.
std::string foreground(const std::optional<tessarin::ui::TermColor>& color) {
    std::string out;
    if (!color) return out;
    for (const auto& part : tessarin::term::color_parts(*color, false)) out += part + ";";
    return out;
}

/// The standalone test service: started with a pipe on its stdin, which it
/// serves until that pipe closes.
class Service {
public:
    explicit Service(const fs::path& program) {
        int in[2], out[2];
        if (::pipe(in) != 0) return;
        if (::pipe(out) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string path = program.string();
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        read_port(out[0]);
        ::close(out[0]);
    }
    ~Service() {
        if (stdin_ >= 0) ::close(stdin_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    /// The next answer to POST /v1/query.
    bool plan_query(const json& body, const fs::path& scratch) const {
        const fs::path file = scratch / "plan.json";
        std::ofstream(file) << json{{"method", "POST"}, {"path", "/v1/query"}, {"status", 200}, {"body", body}}.dump();
        return ok("curl -sf -o /dev/null -X POST --data-binary @" + quoted(file.string()) + " " + url() +
                  "/__fake/plan");
    }

private:
    void read_port(int fd) {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buffer[64];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            line.append(buffer, static_cast<std::size_t>(n));
        }
        port_ = std::atoi(line.c_str());
    }

    pid_t pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
};

class StyledAnswer : public testing::Test {
protected:
    void SetUp() override {
        TESSARIN_NEEDS(ok("tmux -V >/dev/null 2>&1"), "tmux is not installed");
        TESSARIN_NEEDS(ok("curl --version >/dev/null 2>&1"), "curl is not installed");
        const fs::path program = fs::path(TESSARIN_BIN).parent_path() / "fake_service";
        TESSARIN_NEEDS(fs::exists(program), "the test service is not built: " << program);
        service_ = std::make_unique<Service>(program);
        ASSERT_GT(service_->port(), 0) << "the test service did not start";
    }
    void TearDown() override {
        if (!socket_.empty()) ok("tmux -L " + socket_ + " kill-server >/dev/null 2>&1");
    }

    /// The environment of a run: the test service, a key, no update check,
    /// a colour terminal.
    std::string environment(const std::string& options = "") const {
        return "env -i PATH=\"$PATH\" HOME=" + quoted(box_.root.string()) +
               " TESSARIN_CONFIG_DIR=" + quoted(box_.config.string()) + " TESSARIN_API_URL=" + service_->url() +
               " TESSARIN_ALLOW_HTTP=1 TESSARIN_API_KEY=" + kTestKey +
               " TESSARIN_UPDATE=off TERM=xterm-256color COLORTERM=truecolor LANG=C.UTF-8 " + quoted(TESSARIN_BIN) +
               " " + options + " 'integrate(x, x)'";
    }

    /// Runs `command` in a fresh tmux window of kColumns columns and returns
    /// the screen once the end mark shows, with colours when `escapes`.
    std::vector<std::string> screen_of(const std::string& command, bool escapes, int columns = kColumns) {
        const fs::path script = box_.root / "run.sh";
        std::ofstream(script) << command << "\nprintf '%s\\n' " << kEnd << "\nexec sleep 60\n";
        // A server of its own for every run: a new session right after the
        // last one's server was killed can meet that server exiting.
        if (!socket_.empty()) ok("tmux -L " + socket_ + " kill-server >/dev/null 2>&1");
        socket_ = "tessarin-styled-" + std::to_string(::getpid()) + "-" + std::to_string(++runs_);
        const std::string tmux = "tmux -L " + socket_ + " -f /dev/null ";
        EXPECT_TRUE(
            ok(tmux + "new-session -d -x " + std::to_string(columns) + " -y 40 " + quoted("sh " + script.string())));
        const fs::path capture = box_.root / "screen";
        const std::string read = tmux + "capture-pane -p " + (escapes ? "-e " : "") + "> " + quoted(capture.string());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::string text;
        while (std::chrono::steady_clock::now() < deadline) {
            if (ok(read)) {
                text = slurp(capture);
                if (text.find(kEnd) != std::string::npos) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_NE(text.find(kEnd), std::string::npos) << "the run did not finish:\n" << text;
        std::vector<std::string> rows;
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            std::string row = text.substr(start, end - start);
            if (row.find(kEnd) != std::string::npos) break;
            rows.push_back(std::move(row));
            start = end + 1;
        }
        return rows;
    }

    /// The same run with stdout in a file and no terminal anywhere.
    std::string plain_run(int& code, const std::string& options = "") {
        const fs::path out = box_.root / "plain.out";
        const int status =
            std::system((environment(options) + " </dev/null >" + quoted(out.string()) + " 2>/dev/null").c_str());
        code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return slurp(out);
    }

    /// The look the binary detects in that environment.
    static tessarin::ui::appearance::Appearance expected_look() {
        tessarin::platform::FakeEnvironment env;
        env.set("TERM", "xterm-256color").set("COLORTERM", "truecolor").set("LANG", "C.UTF-8");
        auto settings = tessarin::ui::appearance::read_ui_settings([](std::string_view) { return std::string(); });
        return tessarin::ui::appearance::detect(settings, env);
    }

    std::unique_ptr<Service> service_;
    std::string socket_;
    int runs_ = 0;
    Sandbox box_;
};

TEST_F(StyledAnswer, TerminalShowsTheAnswerInColourWithinItsWidth) {
    ASSERT_TRUE(service_->plan_query(partial_answer(), box_.root));
    int code = 0;
    const std::string plain = plain_run(code);
    EXPECT_EQ(code, 11);
    ASSERT_TRUE(plain.starts_with("x^2/2\nstatus: partial (")) << plain;

    ASSERT_TRUE(service_->plan_query(partial_answer(), box_.root));
    const auto rows = screen_of(environment(), true);
    std::size_t first = 0;
    while (first < rows.size() && visible(cells_of(rows[first])) != "x^2/2") ++first;
    ASSERT_LT(first, rows.size()) << "no result row on the screen";

    // Every row fits the terminal; the long status line takes several rows.
    std::string shown;
    std::size_t status_row = rows.size();
    for (std::size_t i = first; i < rows.size(); ++i) {
        const std::string text = visible(cells_of(rows[i]));
        EXPECT_LE(tessarin::ui::canvas::display_width(text), static_cast<std::size_t>(kColumns)) << text;
        if (text.starts_with("status: ")) status_row = i;
        shown += text;
    }
    ASSERT_LT(status_row, rows.size());
    EXPECT_GE(rows.size() - first, 5u) << "the status line was not folded";
    EXPECT_TRUE(without_blanks(shown).starts_with(without_blanks(plain))) << shown;

    // Colours: the result highlighted as query text, the label muted and the
    // status word in the warning colour.
    const auto look = expected_look();
    using tessarin::ui::appearance::Role;
    ASSERT_EQ(look.color_mode, tessarin::ui::appearance::ColorMode::palette);
    const auto result = cells_of(rows[first]);
    EXPECT_NE(result[1].params.find(foreground(look.palette[Role::muted])), std::string::npos) << rows[first];
    EXPECT_NE(result[2].params.find(foreground(look.palette[Role::number])), std::string::npos) << rows[first];
    const auto status = cells_of(rows[status_row]);
    const std::string status_text = visible(status);
    EXPECT_NE(status[0].params.find(foreground(look.palette[Role::muted])), std::string::npos) << rows[status_row];
    const std::size_t word = status_text.find("partial");
    ASSERT_NE(word, std::string::npos);
    EXPECT_NE(status[word].params.find(foreground(look.palette[Role::warning])), std::string::npos) << rows[status_row];
    // The note after the word is muted from its leading space or its first mark on.
    ASSERT_GT(status.size(), word + 8);
    EXPECT_NE((status[word + 7].params + status[word + 8].params).find(foreground(look.palette[Role::muted])),
              std::string::npos)
        << rows[status_row];
}

TEST_F(StyledAnswer, PipedAnswerIsThePlainTextByteForByte) {
    ASSERT_TRUE(service_->plan_query(partial_answer(), box_.root));
    int code = 0;
    const std::string plain = plain_run(code);
    ASSERT_FALSE(plain.empty());

    // At the terminal, but with stdout into a file: stdin and stderr stay terminals.
    ASSERT_TRUE(service_->plan_query(partial_answer(), box_.root));
    const fs::path piped = box_.root / "piped.out";
    screen_of(environment() + " > " + quoted(piped.string()), false);
    const std::string through_pipe = slurp(piped);
    EXPECT_EQ(through_pipe, plain);
    EXPECT_EQ(through_pipe.find('\x1b'), std::string::npos);
}

/// The partial answer with a result that stacks as a fraction.
json stacked_partial_answer() {
    json body = partial_answer();
    body["result"] = {{"input", "(x + 1)/2"}};
    return body;
}

TEST_F(StyledAnswer, RichCardAtTheTerminalKeepsItsMarginsBoldResultAndWidth) {
    ASSERT_TRUE(service_->plan_query(stacked_partial_answer(), box_.root));
    int code = 0;
    const std::string text = plain_run(code, "--output text");
    const std::size_t open = text.find("status: partial (");
    ASSERT_NE(open, std::string::npos) << text;
    const std::size_t from = open + std::string("status: partial (").size();
    const std::string note = text.substr(from, text.find(")\n", from) - from);
    const std::string status_line = "  ◐ partial  " + note;

    const auto look = expected_look();
    using tessarin::ui::appearance::Role;
    std::vector<std::size_t> status_rows;
    for (const int columns : {40, 100}) {
        ASSERT_TRUE(service_->plan_query(stacked_partial_answer(), box_.root));
        const auto rows = screen_of(environment("--output rich"), true, columns);
        ASSERT_GE(rows.size(), 8u);
        // Comfortable density: one empty line above, two columns in.
        EXPECT_EQ(visible(cells_of(rows[0])), "") << columns;
        EXPECT_EQ(visible(cells_of(rows[1])), "   x + 1") << columns;
        const auto bar = cells_of(rows[2]);
        ASSERT_GT(bar.size(), 3u);
        EXPECT_EQ(visible(bar).substr(0, 2), "  ");
        EXPECT_NE(bar[2].params.find("1;"), std::string::npos) << "the result is not bold: " << rows[2];
        EXPECT_EQ(visible(cells_of(rows[4])), "") << columns;
        EXPECT_EQ(visible(cells_of(rows[5])), "  (x + 1)/2") << columns;

        std::size_t status_row = 0;
        std::string from_status;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::string shown = visible(cells_of(rows[i]));
            EXPECT_LE(tessarin::ui::canvas::display_width(shown), static_cast<std::size_t>(columns)) << shown;
            if (shown.starts_with("  ◐ partial")) status_row = i;
            if (status_row > 0) from_status += shown;
        }
        ASSERT_GT(status_row, 5u) << columns;
        const auto status = cells_of(rows[status_row]);
        EXPECT_NE(status[2].params.find(foreground(look.palette[Role::warning])), std::string::npos)
            << rows[status_row];
        EXPECT_NE(status[2].params.find("1;"), std::string::npos) << rows[status_row];
        // The long status line folds at the width into rows that hold it all.
        EXPECT_LT(visible(status).size(), status_line.size()) << columns;
        EXPECT_EQ(without_blanks(from_status), without_blanks(status_line)) << columns;
        status_rows.push_back(rows.size() - status_row);
    }
    EXPECT_GT(status_rows[0], status_rows[1]) << "40 columns take more rows than 100";

    // Into a pipe no escape goes through.
    ASSERT_TRUE(service_->plan_query(stacked_partial_answer(), box_.root));
    const fs::path piped = box_.root / "rich.out";
    screen_of(environment("--output rich") + " > " + quoted(piped.string()), false);
    const std::string through_pipe = slurp(piped);
    EXPECT_NE(through_pipe.find("(x + 1)/2"), std::string::npos) << through_pipe;
    EXPECT_EQ(through_pipe.find('\x1b'), std::string::npos);
}

}  // namespace
