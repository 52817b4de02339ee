// The generated completion scripts, sourced in the real shells and asked for
// the candidates of partial command lines.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "src/commands/completions.hpp"
#include "src/cli/definition.hpp"
#include "tests/support/needs.hpp"
#include "tests/support/shell.hpp"

namespace tessarin::cli {
namespace {

namespace fs = std::filesystem;

// The environment lookup passed to the tree finds nothing, so the generated script does not vary
// with the variables of the machine that runs the test.
std::string script_for(CompletionShell shell) {
    Command root = command([](std::string_view) { return std::optional<std::string>{}; });
    return completion_script(root, shell);
}

using testing_support::have_program;

using testing_support::shell_output;

// Ties a script file to a scope: the constructor writes it and the destructor deletes it. The
// object must therefore outlive each shell call that sources its path.
class Script {
public:
    explicit Script(CompletionShell shell, const char* name) {
        // The process id keeps test processes that run at the same time apart, and the suffix
        // separates the shells within one process.
        path_ = fs::temp_directory_path() / (std::string{"tessarin-completion-"} + std::to_string(::getpid()) + name);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a shell can read the file.
        std::ofstream(path_) << script_for(shell);
    }
    ~Script() { fs::remove(path_); }
    std::string path() const { return path_.string(); }

private:
    fs::path path_;
};

// Matches a whole line, not a part of one: `keys` is not found in `keys list`. The newline put in
// front lets the first line match too, and the last line counts if the text ends with a newline.
bool has_line(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// One partial command line with candidates that must appear and candidates that must not.
// Candidates in neither list are ignored, so a new option does not break a case unless it is named
// here.
struct Case {
    // An empty last word means the cursor stands after a space, where a new word begins.
    std::vector<std::string> words;  // the last one is the partial word
    std::vector<std::string> expected;
    std::vector<std::string> not_expected;
};

// Shared by the bash, zsh and fish tests, so a case added here has to hold in all three. The words
// are pasted into quoted shell text without escaping and must not contain quotes, dollar signs or
// backslashes.
const std::vector<Case>& cases() {
    static const std::vector<Case> c = {
        {{"ke"}, {"keys"}, {"ask"}},
        {{"comp"}, {"completions"}, {"config"}},
        {{"--js"}, {"--json"}, {"--steps"}},
        {{"query", "--st"}, {"--steps"}, {"--state"}},
        {{"keys", ""}, {"list", "revoke", "help"}, {"query"}},
        {{"check-step", "q", "--ca"}, {"--candidate"}, {}},
        {{"--output", ""}, {"auto", "text", "rich", "markdown", "json"}, {"--json"}},
        {{"completions", ""}, {"bash", "elvish", "fish", "powershell", "zsh"}, {}},
        {{"setup", "--re"}, {"--refresh"}, {}},
        {{"fn", "--l"}, {"--limit"}, {}},
        {{"config", "set", "--j"}, {"--json"}, {}},
        {{"config", "set", ""}, {"ui.theme", "api_url", "effort"}, {"query"}},
        {{"config", "unset", "ui.th"}, {"ui.theme"}, {"ui.mouse"}},
        {{"setup", "--agent", ""}, {"claude-code", "codex", "instructions"}, {"--all"}},
        {{"init", "-a", "cla"}, {"claude-code", "claude-desktop"}, {"codex"}},
    };
    return c;
}

// Serves as the label of a failing case; the tests build the command they run separately, with
// each shell's own quoting.
std::string quoted_words(const Case& c) {
    std::string out = "tessarin";
    for (const auto& w : c.words) out += " '" + w + "'";
    return out;
}

// Calls the completion function directly, without an interactive shell, by filling the variables
// that bash would set. For `keys` and an empty word these are COMP_WORDS=(tessarin "keys" "") and
// COMP_CWORD=2: index 0 holds the program, so the word count is the index of the partial word.
TEST(CliCompletions, BashCompletesCommandsOptionsAndValues) {
    TESSARIN_NEEDS(have_program("bash"), "bash is not installed");
    Script script(CompletionShell::bash, ".bash");
    for (const auto& c : cases()) {
        SCOPED_TRACE(quoted_words(c));
        std::string shell_words;
        // Double quotes, because the whole program already sits inside single quotes. They also
        // keep an empty word as an array element.
        for (const auto& w : c.words) shell_words += " \"" + w + "\"";
        const std::string line = "bash --norc --noprofile -c 'source " + script.path() + " && COMP_WORDS=(tessarin" +
                                 shell_words + ") && COMP_CWORD=" + std::to_string(c.words.size()) +
                                 " && _tessarin && printf \"%s\\n\" \"${COMPREPLY[@]}\"' 2>&1";
        // Standard error is merged into the output, so a shell error shows up in the failure
        // message.
        const std::string out = shell_output(line);
        for (const auto& e : c.expected) EXPECT_TRUE(has_line(out, e)) << e << " in\n" << out;
        for (const auto& e : c.not_expected) EXPECT_FALSE(has_line(out, e)) << e << " in\n" << out;
    }
}

TEST(CliCompletions, ZshCompletesWithDescriptions) {
    TESSARIN_NEEDS(have_program("zsh"), "zsh is not installed");
    Script script(CompletionShell::zsh, ".zsh");
    // The completion system's two entry points stand in for themselves: the
    // candidates _describe receives are printed, filtered by the typed prefix.
    const std::string stubs =
        "compdef() { :; }; _files() { print -r -- FILES; }; "
        "_describe() { local arr=$4 x; for x in \"${(@P)arr}\"; do "
        "[[ ${x%%:*} == ${words[CURRENT]}* ]] && print -r -- \"$x\"; done; }; ";
    // The stubs come before the sourced script on the command line, so the functions it calls are
    // already defined when `_tessarin` runs.
    for (const auto& c : cases()) {
        SCOPED_TRACE(quoted_words(c));
        std::string shell_words;
        for (const auto& w : c.words) shell_words += " \"" + w + "\"";
        // Arrays in zsh start at 1, so CURRENT is one more than bash's index: `keys` and an empty
        // word give 3.
        const std::string line = "zsh -f -c '" + stubs + "source " + script.path() + "; words=(tessarin" + shell_words +
                                 "); CURRENT=" + std::to_string(c.words.size() + 1) + "; _tessarin' 2>&1";
        const std::string out = shell_output(line);
        // Candidates arrive as `name:description`. Cutting at the first colon leaves bare names to
        // compare, and a line without a colon is kept whole.
        std::string names;
        for (std::size_t at = 0; at < out.size();) {
            const auto nl = out.find('\n', at);
            const std::string l = out.substr(at, nl - at);
            names += l.substr(0, l.find(':')) + "\n";
            // Without a final newline, `substr` has already taken the rest of the text, so moving
            // to the end stops the loop.
            at = nl == std::string::npos ? out.size() : nl + 1;
        }
        for (const auto& e : c.expected) EXPECT_TRUE(has_line(names, e)) << e << " in\n" << out;
        for (const auto& e : c.not_expected) EXPECT_FALSE(has_line(names, e)) << e << " in\n" << out;
    }
    // The loop above threw the descriptions away, so one is checked here on the raw output.
    const std::string out = shell_output("zsh -f -c '" + stubs + "source " + script.path() +
                                         "; words=(tessarin comp); CURRENT=2; _tessarin' 2>&1");
    EXPECT_TRUE(has_line(out, "completions:Print a shell completion script")) << out;
}

// Fish computes the candidates itself through `complete -C`, which takes the command line as one
// string.
TEST(CliCompletions, FishCompletesWithDescriptions) {
    TESSARIN_NEEDS(have_program("fish"), "fish is not installed");
    Script script(CompletionShell::fish, ".fish");
    for (const auto& c : cases()) {
        SCOPED_TRACE(quoted_words(c));
        std::string line_words = "tessarin";
        // Joining with spaces turns an empty last word into a trailing space: `keys` and an empty
        // word give `tessarin keys `, which asks for the next word.
        for (const auto& w : c.words) line_words += " " + w;
        const std::string out =
            shell_output("fish --no-config -c 'source " + script.path() + "; complete -C \"" + line_words + "\"' 2>&1");
        std::string names;
        for (std::size_t at = 0; at < out.size();) {
            const auto nl = out.find('\n', at);
            const std::string l = out.substr(at, nl - at);
            // Fish puts a tab between a candidate and its description.
            names += l.substr(0, l.find('\t')) + "\n";
            at = nl == std::string::npos ? out.size() : nl + 1;
        }
        for (const auto& e : c.expected) EXPECT_TRUE(has_line(names, e)) << e << " in\n" << out;
        for (const auto& e : c.not_expected) EXPECT_FALSE(has_line(names, e)) << e << " in\n" << out;
    }
    const std::string out =
        shell_output("fish --no-config -c 'source " + script.path() + "; complete -C \"tessarin comp\"' 2>&1");
    EXPECT_TRUE(has_line(out, "completions\tPrint a shell completion script")) << out;
    // A value shows its own help, or none: never the option's.
    const std::string values =
        shell_output("fish --no-config -c 'source " + script.path() + "; complete -C \"tessarin --output \"' 2>&1");
    EXPECT_TRUE(has_line(values, "json\tOne JSON document (same as --json)")) << values;
    EXPECT_EQ(values.find("How to print results"), std::string::npos) << values;
    const std::string agents =
        shell_output("fish --no-config -c 'source " + script.path() + "; complete -C \"tessarin setup -a \"' 2>&1");
    // This compares the raw line, so it also proves that no description follows the agent's name.
    EXPECT_TRUE(has_line(agents, "codex")) << agents;
}

// Reads the scripts as text without starting a shell, which is how PowerShell and elvish are
// covered here.
TEST(CliCompletions, ScriptTextsOfEveryShell) {
    for (CompletionShell shell : ValueList<CompletionShell>::all()) {
        SCOPED_TRACE(std::string{ValueList<CompletionShell>::name(shell)});
        const std::string s = script_for(shell);
        for (std::string_view name : command_names()) EXPECT_NE(s.find(name), std::string::npos) << name;
        // fish names a long option without its dashes.
        EXPECT_TRUE(s.find("--refresh") != std::string::npos || s.find("-l refresh") != std::string::npos);
    }
    const std::string ps = script_for(CompletionShell::powershell);
    EXPECT_NE(ps.find("Register-ArgumentCompleter -Native -CommandName 'tessarin'"), std::string::npos);
    // The path of a nested command is joined with semicolons in the PowerShell script.
    EXPECT_NE(ps.find("'tessarin;keys' {"), std::string::npos);
    EXPECT_NE(ps.find("[CompletionResult]::new('completions', 'completions', [CompletionResultType]::ParameterValue, "
                      "'Print a shell completion script')"),
              std::string::npos);
    const std::string elv = script_for(CompletionShell::elvish);
    EXPECT_NE(elv.find("set edit:completion:arg-completer[tessarin]"), std::string::npos);
    EXPECT_NE(elv.find("cand completions 'Print a shell completion script'"), std::string::npos);
    // Quotes inside texts are doubled in the single-quoted strings.
    EXPECT_NE(ps.find("see more with ''--help'')"), std::string::npos);
}

}  // namespace
}  // namespace tessarin::cli
