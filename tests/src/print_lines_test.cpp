/*
 * Pins the bytes that printing a text sends to standard output: unstyled, folded and coloured.
 * Most cases go through the fixture, which sets the look and a width of 40, captures the stream,
 * prints and returns what arrived. The terminal width comes from the COLUMNS variable, so a case
 * that needs another one sets it before printing. The last test replaces standard output itself
 * with a pipe that nobody reads.
 */
#include "src/ui/print_lines.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "tests/src/stream_capture.hpp"
#include "tests/src/styled_look.hpp"

namespace tessarin::ui {
namespace {

using appearance::ColorMode;
using testing_support::StreamCapture;

class PrintLines : public ::testing::Test {
protected:
    void SetUp() override {
        testing::use_look(ColorMode::palette);
        ::setenv("COLUMNS", "40", 1);
    }
    // Drops the width, including one a test has set itself, so that later tests in the process do
    // not inherit it.
    void TearDown() override { ::unsetenv("COLUMNS"); }

    // The check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    static std::string printed(std::string_view text, bool colour, bool styled) {
        StreamCapture out(1);
        EXPECT_TRUE(print_lines(text, colour, styled).has_value());
        return out.take();
    }
};

TEST_F(PrintLines, UnstyledTextIsWrittenAsItIs) {
    // Escapes, trailing blanks and the carriage return all pass through, although colour is
    // allowed. One line feed is added even after a text that ends in one.
    const std::string text = "status: cut\n\x1b[31mraw\x1b[0m  \r\n";
    EXPECT_EQ(printed(text, true, false), text + "\n");
    EXPECT_EQ(printed("", false, false), "\n");
}

TEST_F(PrintLines, StyledWithoutColourIsThePlainTextFolded) {
    // Same words as the plain text, only folded at the answer width (40 here)
    // and without trailing blanks; carriage returns go with their line feeds.
    // "hint: " has no two-space padding, so it is no label column to hang under.
    const std::string text =
        "ok  \r\n"
        "hint: one two three four five six seven eight nine ten\n";
    // The first folded line has 39 columns, and ` eight` would make it 45. The final line feed is
    // not doubled here, unlike in the unstyled form.
    EXPECT_EQ(printed(text, false, true),
              "ok\n"
              "hint: one two three four five six seven\n"
              "eight nine ten\n");
}

TEST_F(PrintLines, StyledWithColourWritesEachStyleOnce) {
    const std::string want = "\x1b[0;38;2;120;120;120mcost: \x1b[0m30 credits\x1b[0m\n";
    EXPECT_EQ(printed("cost: 30 credits", true, true), want);
}

TEST_F(PrintLines, AnswerWidthComesFromTheTerminal) {
    // With no blank to fold at, the line is cut at the width itself: 100 becomes 60 + 40, and
    // later 40 + 40 + 20.
    const std::string long_line(100, 'x');
    ::setenv("COLUMNS", "60", 1);
    EXPECT_EQ(printed(long_line, false, true), long_line.substr(0, 60) + "\n" + long_line.substr(60) + "\n");
    // Never narrower than 40 columns, whatever the terminal says.
    ::setenv("COLUMNS", "10", 1);
    EXPECT_EQ(printed(long_line, false, true),
              long_line.substr(0, 40) + "\n" + long_line.substr(40, 40) + "\n" + long_line.substr(80) + "\n");
}

TEST_F(PrintLines, StyledTextKeepsLineCountAndContent) {
    // Every visible character survives styling in order; only escapes are added.
    const std::string text =
        "Functions:\n"
        "  sin(x): sine of `x`\n"
        "integrate(x^2, x): `x^3/3`\n"
        "\n"
        "  12. done";
    std::string styled = styled_lines_text(text, {80, true});
    std::string stripped;
    for (std::size_t i = 0; i < styled.size(); ++i) {
        // Jumps to the `m` that ends the sequence, and the loop's own step then passes it. This
        // relies on each escape being a style sequence.
        if (styled[i] == '\x1b') {
            i = styled.find('m', i);
            continue;
        }
        stripped += styled[i];
    }
    EXPECT_EQ(stripped, text);
    EXPECT_EQ(styled_lines_text(text, {80, false}), text);
}

TEST_F(PrintLines, ClosedStdoutIsTheQuietErrorInBothForms) {
    for (const bool styled : {false, true}) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ::close(fds[0]);
        // Text still buffered must go to the real output before the descriptor is swapped, or it
        // would end up in the broken pipe.
        std::fflush(nullptr);
        const int saved = ::dup(STDOUT_FILENO);
        ::dup2(fds[1], STDOUT_FILENO);
        auto result = print_lines("nobody reads this", true, styled);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
        ::close(fds[1]);
        // Standard output is back in place by now, so a failure message can be seen. A reader that
        // went away counts as a normal end: no message and exit code 0.
        ASSERT_FALSE(result) << styled;
        EXPECT_TRUE(result.error().quiet);
        EXPECT_EQ(result.error().exit_code, 0);
    }
}

}  // namespace
}  // namespace tessarin::ui
