// Copying to the clipboard: the terminal's request byte for byte, the limit,
// the programs of the desktop, and the programs' failures, with no descriptor
// left behind.
#include "src/ui/clipboard.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "term/output.hpp"

namespace tessarin::ui::clipboard {
namespace {

using platform::FakeEnvironment;

std::size_t open_descriptor_count() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

std::string clipboard_file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ClipboardTerminal, RequestBytesWithAndWithoutTmux) {
    struct Case {
        const char* text;
        std::optional<std::string> tmux;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"abc", std::nullopt, "\x1b]52;c;YWJj\a"},
        {"abc", "", "\x1b]52;c;YWJj\a"},
        {"abc", "/tmp/tmux-0/default,1,0", "\x1bPtmux;\x1b\x1b]52;c;YWJj\a\x1b\\"},
        {"", std::nullopt, "\x1b]52;c;\a"},
        {"\xc3\xa9\xf0\x9f\x98\x80", std::nullopt, "\x1b]52;c;w6nwn5iA\a"},
    };
    for (const Case& c : cases) {
        FakeEnvironment env;
        if (c.tmux) env.set("TMUX", *c.tmux);
        const auto request = terminal_request(c.text, env);
        ASSERT_TRUE(request.has_value()) << c.text;
        EXPECT_EQ(*request, c.expected) << c.text;
    }
}

TEST(ClipboardTerminal, LimitCountsTheTextBeforeEncoding) {
    FakeEnvironment env;
    const auto longest = terminal_request(std::string(TERMINAL_LIMIT, 'a'), env);
    ASSERT_TRUE(longest.has_value());
    EXPECT_EQ(longest->size(), 7 + 98668 + 1);
    const auto over = terminal_request(std::string(TERMINAL_LIMIT + 1, 'a'), env);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error(), "the text is too long for the terminal");
}

TEST(ClipboardTerminal, WritesTheRequestAndNothingWhenRefused) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_NONBLOCK), 0);
    term::Output out(ends[1]);
    FakeEnvironment env;
    EXPECT_TRUE(copy_via_terminal("abc", out, env).has_value());
    EXPECT_FALSE(copy_via_terminal(std::string(TERMINAL_LIMIT + 1, 'x'), out, env).has_value());
    ::close(ends[1]);
    char buffer[64];
    const ssize_t n = ::read(ends[0], buffer, sizeof buffer);
    ::close(ends[0]);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "\x1b]52;c;YWJj\a");
}

TEST(ClipboardPrograms, CandidatesFollowTheDisplays) {
    const std::vector<std::string> wayland{"wl-copy"};
    const std::vector<std::string> xclip{"xclip", "-selection", "clipboard"};
    const std::vector<std::string> xsel{"xsel", "--clipboard", "--input"};
    struct Case {
        const char* wayland_display;
        const char* display;
        std::vector<std::vector<std::string>> expected;
    };
    const std::vector<Case> cases = {
        {nullptr, nullptr, {}},
        {"wayland-0", nullptr, {wayland}},
        {nullptr, ":0", {xclip, xsel}},
        {"wayland-0", ":0", {wayland, xclip, xsel}},
        {"", "", {}},
    };
    for (const Case& c : cases) {
        FakeEnvironment env;
        if (c.wayland_display) env.set("WAYLAND_DISPLAY", c.wayland_display);
        if (c.display) env.set("DISPLAY", c.display);
        std::vector<std::vector<std::string>> got;
        for (const auto& candidate : candidates(env)) got.push_back(candidate.argv);
        EXPECT_EQ(got, c.expected) << (c.wayland_display ? c.wayland_display : "-") << " "
                                   << (c.display ? c.display : "-");
    }
}

class ClipboardProgramRuns : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tessarin-clip-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        descriptors_ = open_descriptor_count();
    }
    void TearDown() override {
        EXPECT_EQ(open_descriptor_count(), descriptors_) << "a descriptor was left open";
        std::filesystem::remove_all(dir_);
    }
    static ClipboardCandidate shell(const std::string& script) { return {{"sh", "-c", script}}; }

    std::filesystem::path dir_;
    std::size_t descriptors_ = 0;
};

TEST_F(ClipboardProgramRuns, TheTextReachesTheFirstProgramThatTakesIt) {
    const auto file = dir_ / "copied";
    const std::string text = "x\xc2\xb2 + \xe2\x88\xab \xf0\x9f\x98\x80\n";
    const auto done = copy_via_program(
        text, {{{"tessarin-no-such-clipboard"}}, shell("exit 4"), shell("cat > '" + file.string() + "'")});
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ(clipboard_file_text(file), text);
}

TEST_F(ClipboardProgramRuns, FailuresNameTheLastProgram) {
    struct Case {
        std::vector<ClipboardCandidate> programs;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{}, "no clipboard program"},
        {{{{"tessarin-no-such-clipboard"}}}, "tessarin-no-such-clipboard: No such file or directory"},
        {{shell("cat >/dev/null; exit 3")}, "sh: exit code: 3"},
        {{shell("cat >/dev/null; kill -9 $$")}, "sh: ended by signal 9"},
        {{shell("cat >/dev/null"), {{"tessarin-no-such-clipboard"}}}, ""},
        {{shell("exit 1"), {{"tessarin-no-such-clipboard"}}}, "tessarin-no-such-clipboard: No such file or directory"},
    };
    for (const Case& c : cases) {
        const auto done = copy_via_program("text", c.programs);
        if (c.expected.empty()) {
            EXPECT_TRUE(done.has_value()) << done.error();
        } else {
            ASSERT_FALSE(done.has_value()) << c.expected;
            EXPECT_EQ(done.error(), c.expected);
        }
    }
}

TEST_F(ClipboardProgramRuns, AProgramThatStopsReadingIsAnErrorNotASignal) {
    // More than a pipe holds, so the write outlives the reader.
    const auto done = copy_via_program(std::string(1 << 20, 'a'), {shell("exit 0")});
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error(), "sh: Broken pipe");
}

}  // namespace
}  // namespace tessarin::ui::clipboard
