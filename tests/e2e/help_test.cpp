// Help laid out for the width it is shown in: every help of the tree, short
// and long, at widths from 40 to 200 columns given through COLUMNS.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/e2e_util.hpp"
#include "tests/support/needs.hpp"

namespace {

namespace fs = std::filesystem;
using tessarin_e2e::Sandbox;

// Splits at any white space, line feeds included, so two layouts that break their lines at
// different places give the same list.
std::vector<std::string> words_in(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Columns of a line of help: one a character (help holds no wide ones).
std::size_t columns_of(const std::string& line) {
    std::size_t n = 0;
    // In UTF-8 each byte after a character's first has the form 10xxxxxx, which the mask turns
    // into 0x80. An "é" is C3 A9: C3 gives C0 and counts, A9 gives 80 and does not, so it takes
    // one column.
    for (const char c : line) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

// The commands that a help's "Commands:" block lists, `help` left out.
std::vector<std::string> commands_listed(const std::string& help) {
    std::vector<std::string> names;
    bool inside = false;
    for (const auto& line : tessarin_e2e::lines_of(help)) {
        if (line == "Commands:") {
            inside = true;
            continue;
        }
        if (!inside) continue;
        if (line.empty()) break;
        // A name starts right after two blanks; a blank in third place marks the wrapped rest of a
        // description. From "  query  ..." the next blank is at 7, so substr(2, 5) gives "query".
        if (line.size() > 2 && line[2] != ' ') {
            const std::string name = line.substr(2, line.find(' ', 2) - 2);
            if (name != "help") names.push_back(name);
        }
    }
    return names;
}

// SetUp finds the commands by reading the binary's own help, so a new command is covered without a
// change here. It runs again before each test; the tests then pass the widths they need to shown()
// and look up each help by width and request.
class HelpLayout : public testing::Test {
protected:
    void SetUp() override {
        // The empty path stands for the help of the program itself. The search goes two levels
        // deep: commands, and the commands listed in their help.
        std::vector<std::string> paths{""};
        for (const auto& name : commands_listed(box_.run("--help").out)) {
            paths.push_back(name);
            for (const auto& inner : commands_listed(box_.run(name + " --help").out))
                paths.push_back(name + " " + inner);
        }
        for (const auto& path : paths)
            for (const char* flag : {"-h", "--help"}) requests_.push_back(path.empty() ? flag : path + " " + flag);
    }

    // The help of every request at each width, from one run of the shell.
    std::map<std::pair<std::size_t, std::string>, std::string> shown(const std::vector<std::size_t>& widths) const {
        // Each help is preceded by a marker line: byte 1, the width, a bar and the request. The
        // request is quoted for printf, where it is one argument, and bare after the binary, where
        // the shell must split it into words.
        std::string script;
        for (const auto width : widths)
            for (const auto& words : requests_)
                script += "printf '\\001%s|%s\\n' " + std::to_string(width) + " '" + words +
                          "'\nCOLUMNS=" + std::to_string(width) + " '" TESSARIN_BIN "' " + words + "\n";
        std::ofstream(box_.root / "helps.sh") << script;
        const auto out = box_.root / "helps.out";
        // env -i drops the caller's COLUMNS, so the width comes from the script's own lines.
        // stderr goes into the same file and would show up as part of a help.
        const std::string cmd = "env -i PATH=\"$PATH\" HOME='" + box_.root.string() + "' TESSARIN_CONFIG_DIR='" +
                                box_.config.string() + "' sh '" + (box_.root / "helps.sh").string() + "' >'" +
                                out.string() + "' 2>&1 </dev/null";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        std::map<std::pair<std::size_t, std::string>, std::string> helps;
        std::istringstream in(tessarin_e2e::slurp(out));
        std::string* current = nullptr;
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with('\x01')) {
                const auto bar = line.find('|');
                // For byte 1 followed by "80|config --help" the bar is at 3, so substr(1, 2) gives
                // 80 and the rest is the request. The entry exists from here on, even if the help
                // turns out empty. The pointer stays valid as the map grows, since std::map does
                // not move its elements.
                current = &helps[{std::stoul(line.substr(1, bar - 1)), line.substr(bar + 1)}];
                continue;
            }
            if (current) *current += line + "\n";
        }
        return helps;
    }

    Sandbox box_;
    std::vector<std::string> requests_;
};

std::size_t widest_line(const std::string& text) {
    std::size_t widest = 0;
    for (auto line : tessarin_e2e::lines_of(text)) {
        // Output captured from a terminal ends its lines in a carriage return, which would count
        // as a column.
        if (line.ends_with('\r')) line.pop_back();
        widest = std::max(widest, columns_of(line));
    }
    return widest;
}

// The width is the terminal's on stdout, else COLUMNS, else 100; never below 40.
TEST(HelpWidth, TheTerminalThenColumnsThenOneHundred) {
    const Sandbox box;
    // `most` is the width to keep within; `least` shows that the width was really used. With
    // COLUMNS=60 some line must reach 51 columns, so a help laid out for 50 fails. Zero and a word
    // that is no number give 100, blanks around a number are ignored, and 20 is raised to 40.
    const struct {
        std::string env;
        std::size_t most;
        std::size_t least;
    } cases[] = {
        {"", 100, 91},          {"COLUMNS=60", 60, 51}, {"COLUMNS=' 80 '", 80, 71}, {"COLUMNS=wide", 100, 91},
        {"COLUMNS=0", 100, 91}, {"COLUMNS=20", 40, 31}, {"COLUMNS=200", 200, 101},
    };
    for (const auto& c : cases) {
        const auto r = box.run("--help", c.env);
        EXPECT_EQ(r.code, 0) << c.env;
        EXPECT_LE(widest_line(r.out), c.most) << c.env;
        EXPECT_GE(widest_line(r.out), c.least) << c.env;
    }
    // The help that a bare run shows on stderr.
    EXPECT_LE(widest_line(box.run("", "COLUMNS=60").err), 60u);

    TESSARIN_NEEDS(std::system("script -qec true /dev/null >/dev/null 2>&1") == 0, "no pseudo-terminal (script) here");
    const auto out = box.root / "pty.out";
    // script gives the binary a terminal as stdout, and stty sets it to 50 columns before the
    // binary starts. COLUMNS=120 is there to lose against it. With -e script returns the command's
    // own exit code, which the check below relies on.
    const std::string cmd =
        "env -i PATH=\"$PATH\" HOME='" + box.root.string() + "' TESSARIN_CONFIG_DIR='" + box.config.string() +
        "' NO_COLOR=1 script -qec \"stty cols 50 && COLUMNS=120 '" TESSARIN_BIN "' --help\" /dev/null </dev/null >'" +
        out.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string shown = tessarin_e2e::slurp(out);
    EXPECT_TRUE(shown.starts_with("Symbolic math from the terminal, for humans and\r\n")) << shown;
    EXPECT_LE(widest_line(shown), 50u);
    // More than 40, so the help did not simply drop to its smallest width.
    EXPECT_GE(widest_line(shown), 41u);
}

TEST_F(HelpLayout, EveryHelpFitsItsWidthWithItsWordsWhole) {
    // The requests come from parsing help text. If no command were recognised only "-h" and
    // "--help" would be left, and the loops below would pass having checked next to nothing.
    ASSERT_GT(requests_.size(), 40u);
    const std::vector<std::size_t> widths = {40, 60, 80, 100, 200};
    const auto helps = shown(widths);
    for (const auto& words : requests_) {
        const std::string& reference = helps.at({100, words});
        // A help that printed nothing is in the map as an empty string, and empty would equal
        // empty at every width.
        ASSERT_FALSE(reference.empty()) << words;
        for (const auto width : widths) {
            const std::string& help = helps.at({width, words});
            for (const auto& line : tessarin_e2e::lines_of(help))
                EXPECT_LE(columns_of(line), width) << "tessarin " << words << " at " << width << ":\n" << line;
            // Only the blanks between the words differ from one width to another.
            EXPECT_EQ(words_in(help), words_in(reference)) << "tessarin " << words << " at " << width;
        }
    }
}

// At 100 columns, the width without a terminal or COLUMNS, every help reads
// as it did before help followed the width; the fixture holds that text.
TEST_F(HelpLayout, AtOneHundredColumnsEveryHelpIsAsItWas) {
    std::string text;
    const auto helps = shown({100});
    for (const auto& words : requests_) text += "==== tessarin " + words + "\n" + helps.at({100, words});
    const fs::path fixture = fs::path(TESSARIN_SOURCE_DIR) / "tests/e2e/fixtures/help_at_100.txt";
    // Compared by hand so that a difference is reported as a file to copy instead of two long
    // texts. A missing fixture reads as empty and ends up here too. The failure is not fatal, so
    // the last check still runs.
    if (text != tessarin_e2e::slurp(fixture)) {
        const fs::path written = fs::path(::testing::TempDir()) / "help_at_100.txt";
        std::ofstream(written, std::ios::binary) << text;
        ADD_FAILURE() << "the help at 100 columns changed; the new text is in " << written.string() << ": copy it over "
                      << fixture.string() << " when the change is meant";
    }
    // This run has no COLUMNS at all, which ties the text made with COLUMNS=100 to the default
    // width.
    EXPECT_EQ(box_.run("--help").out, helps.at({100, "--help"}));
}

TEST_F(HelpLayout, TheExamplesKeepTheirColumnWhileItHasRoom) {
    const auto helps = shown({60, 80});
    const auto wide = tessarin_e2e::lines_of(helps.at({80, "--help"}));
    const auto at = std::find(wide.begin(), wide.end(),
                              "  tessarin 'x^2' --show result              print only some parts: result, cost,");
    ASSERT_NE(at, wide.end()) << helps.at({80, "--help"});
    // The descriptions start at column 44. The line above fills its width exactly, 44 and 36
    // columns making 80, so the rest wraps and is indented to the same column.
    EXPECT_EQ(*(at + 1), std::string(44, ' ') + "status, methods, check, ... (or all)");

    // Too narrow for that column: each description goes under its command.
    const auto narrow = tessarin_e2e::lines_of(helps.at({60, "--help"}));
    // At 60 columns only 16 would be left beside column 44. The search is for the whole line, so
    // it also proves that no description follows the command there.
    const auto first = std::find(narrow.begin(), narrow.end(), "  tessarin 'integrate(x*exp(x), x)'");
    ASSERT_NE(first, narrow.end()) << helps.at({60, "--help"});
    EXPECT_EQ(*(first + 1), "          evaluate (shorthand for `tessarin query`)");
}

}  // namespace
