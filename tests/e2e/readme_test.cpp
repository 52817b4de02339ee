// Every command of `tessarin --help`, every example there and every output
// format is run against the built binary: none ends in "not available in this
// build", and the README does not say that anything does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/e2e/e2e_util.hpp"

namespace {

using tessarin_e2e::Result;
using tessarin_e2e::Sandbox;

// Nothing listens on the discard port, so a query fails at once and spends nothing.
const std::string kEnv =
    "TESSARIN_API_URL=http://127.0.0.1:9 TESSARIN_API_KEY=tsk_live_0123456789abcdefghijklmnopqrstuv";

/// The commands of the help page, in its order (the first word of each row of
/// its "Commands:" block).
std::vector<std::string> help_commands(const std::string& help) {
    std::vector<std::string> names;
    std::istringstream in(help);
    bool inside = false;
    static const std::regex row("^  ([a-z][a-z-]*)  ");
    for (std::string line; std::getline(in, line);) {
        if (line == "Commands:") {
            inside = true;
            continue;
        }
        if (!inside) continue;
        if (line.empty()) break;
        std::smatch m;
        if (std::regex_search(line, m, row)) names.push_back(m[1]);
    }
    return names;
}

/// The examples of the help page, as shell words after "tessarin ".
std::vector<std::string> help_examples(const std::string& help) {
    std::vector<std::string> examples;
    std::istringstream in(help);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "Examples:") {
            inside = true;
            continue;
        }
        if (!inside) continue;
        if (line.empty()) break;
        if (!line.starts_with("  tessarin ")) continue;
        std::string words = line.substr(std::string("  tessarin ").size());
        if (const auto gap = words.find("  "); gap != std::string::npos) words.resize(gap);
        examples.push_back(words);
    }
    return examples;
}

/// What the run names as not available ("`check`", "`--output rich`"), or "".
std::string not_available(const Result& r) {
    static const std::regex line("error: `([^`]+)` is not available in this build of tessarin yet");
    std::smatch m;
    if (std::regex_search(r.err, m, line)) return m[1];
    return "";
}

/// Whether the README still says that something is not available.
bool readme_names_missing() {
    const std::string readme = tessarin_e2e::slurp(std::filesystem::path(TESSARIN_SOURCE_DIR) / "README.md");
    return readme.find("not available in this build") != std::string::npos;
}

TEST(Readme, NothingIsLeftNotAvailableInThisBuild) {
    Sandbox box;
    const Result help = box.run("--help", kEnv);
    ASSERT_EQ(help.code, 0) << help.err;
    const auto commands = help_commands(help.out);
    ASSERT_GE(commands.size(), 20u) << help.out;
    const auto examples = help_examples(help.out);
    ASSERT_EQ(examples.size(), 10u) << help.out;

    // The words a command needs to get past the parser (and the batch, a query).
    const auto batch_file = box.root / "one-query.txt";
    std::ofstream(batch_file) << "x^2\n";
    const std::map<std::string, std::string> words{
        {"query", "'x^2'"},
        {"check", "'x^2'"},
        {"check-step", "'x^2' --candidate '2*x'"},
        {"keys", "list"},
        {"config", "list"},
        {"completions", "bash"},
        {"ask", "'what is 2+2'"},
        {"batch", "'" + batch_file.string() + "'"},
    };
    std::set<std::string> missing;  // what the binary names as not available
    for (const auto& command : commands) {
        // The workbench refuses to start without a terminal; its own test runs it in one.
        if (command == "help" || command == "tui") continue;
        const auto it = words.find(command);
        const Result r = box.run(command + (it != words.end() ? " " + it->second : ""), kEnv);
        ASSERT_NE(r.code, 2) << command << " needs words to run: " << r.err;
        if (const auto name = not_available(r); !name.empty()) {
            EXPECT_EQ(name, command);
            EXPECT_EQ(r.code, 1) << command;
            missing.insert(name);
        }
    }
    for (const std::string format : {"auto", "text", "rich", "markdown", "json"}) {
        const Result r = box.run("--output " + format + " 'x^2'", kEnv);
        if (const auto name = not_available(r); !name.empty()) missing.insert(name);
    }
    for (const auto& example : examples) {
        const Result r = box.run(example, kEnv);
        if (const auto name = not_available(r); !name.empty()) missing.insert(name);
    }
    EXPECT_TRUE(missing.empty()) << "not available: " << *missing.begin();
    EXPECT_FALSE(readme_names_missing());
}

// The figure the README gives is the one the command shows.
TEST(Readme, FunctionCountIsWhatTheCommandLists) {
    Sandbox box;
    const Result r = box.run("functions --json", kEnv);
    ASSERT_EQ(r.code, 0) << r.err;
    const auto total = nlohmann::json::parse(r.out)["total"].get<std::size_t>();
    const std::string readme = tessarin_e2e::slurp(std::filesystem::path(TESSARIN_SOURCE_DIR) / "README.md");
    std::smatch m;
    static const std::regex figure("the ([0-9]+)\\s+built-in\\s+functions");
    ASSERT_TRUE(std::regex_search(readme, m, figure));
    EXPECT_EQ(std::stoul(m[1]), total);
}

}  // namespace
