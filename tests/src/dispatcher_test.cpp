// The dispatcher: commands without a body here, the bare run without a query,
// the config command, and the first-run file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "src/cli/definition.hpp"
#include "protocol/error.hpp"
#include "src/cli/help.hpp"
#include "src/commands/mod.hpp"
#include "src/config/commented.hpp"
#include "src/run.hpp"
#include "src/base/runtime.hpp"
#include "tests/src/stream_capture.hpp"

namespace tessarin {
namespace {

namespace fs = std::filesystem;

commands::Outcome dispatch(cli::Cli cli, const Settings& settings) {
    Runtime runtime(1, 1);
    auto outcome = runtime.block_on(commands::run(std::move(cli), settings));
    runtime.shutdown();
    return outcome;
}

TEST(Dispatcher, ABareQueryReachesTheQueryCommand) {
    // The local check fails it before any credential or client is needed.
    Settings settings;
    cli::Cli query;
    query.query = "sin(x";
    auto outcome = dispatch(std::move(query), settings);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code(), protocol::ErrorCode::syntax_error);
    EXPECT_EQ(outcome.error().exit_code, 2);
    EXPECT_TRUE(outcome.error().report.has_value());
}

TEST(Dispatcher, ABareWordThatIsNoCommandIsRefusedBeforeAnythingElse) {
    Settings settings;
    cli::Cli cli;
    cli.query = "sinh";
    cli.flags.alternatives = 1;  // would fail later, in the options
    auto outcome = dispatch(std::move(cli), settings);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message(), "`sinh` is not a command or a query");
    EXPECT_EQ(outcome.error().exit_code, 2);
}

TEST(Dispatcher, TheGuessIsOnlyForABareQueryWithTheCheck) {
    Settings settings;
    cli::Cli unchecked;
    unchecked.query = "sinh";
    unchecked.flags.no_check = true;
    unchecked.flags.alternatives = 1;
    auto outcome = dispatch(std::move(unchecked), settings);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message(), "--alternatives needs --steps");

    cli::Cli command;
    cli::QueryArgs args;
    args.query = "sinh";
    args.flags.alternatives = 2;
    command.command = cli::ParsedCommand{std::move(args)};
    outcome = dispatch(std::move(command), settings);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message(), "--alternatives needs --steps");
}

TEST(Dispatcher, MissingQueryHintFollowsStdin) {
    Settings settings;
    settings.style.json = true;  // no help text on stderr
    platform::FakeEnvironment env;
    {
        env.stdin_terminal = true;
        platform::ScopedEnvironment scoped(env);
        auto error = commands::missing_query(settings);
        EXPECT_EQ(error.message(), "missing query");
        EXPECT_EQ(error.exit_code, 2);
        EXPECT_EQ(error.hint(), "try `tessarin --help`, `tessarin guide`, or `tessarin check <query>`");
    }
    env.stdin_terminal = false;
    platform::ScopedEnvironment scoped(env);
    EXPECT_EQ(commands::missing_query(settings).hint(),
              "to read the query from stdin, pipe it into `tessarin query -`");
}

TEST(Dispatcher, NoQueryAndNoCommandShowsTheShortHelpOnStderrUnlessJson) {
    std::string brief = cli::render_help(cli::command(), cli::HelpMode::brief).plain();
    while (brief.ends_with('\n')) brief.pop_back();
    ASSERT_FALSE(brief.empty());
    for (const bool json : {false, true}) {
        Settings settings;
        settings.style.json = json;
        testing_support::StreamCapture capture(STDERR_FILENO);
        auto outcome = dispatch(cli::Cli{}, settings);
        const std::string shown = capture.take();
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().message(), "missing query");
        EXPECT_EQ(outcome.error().exit_code, 2);
        EXPECT_EQ(outcome.error().code(), protocol::ErrorCode::invalid_request);
        EXPECT_EQ(shown, json ? "" : brief + "\n");
        EXPECT_EQ(shown.find('\x1b'), std::string::npos);
    }
}

// Libcurl starts opening with the run for the commands that talk to the
// service once they get that far, queries too; the workbench opens it itself,
// and the offline commands never.
TEST(Dispatcher, TheCommandsThatTalkToTheServiceFromTheStartOpenTheTransportAtOnce) {
    const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
        {{"x^2"}, true},
        {{"query", "x"}, true},
        {{"tui"}, false},
        {{"check", "x"}, false},
        {{"functions"}, false},
        {{"methods"}, false},
        {{"guide"}, false},
        {{"license"}, false},
        {{"setup"}, false},
        {{"config", "list"}, false},
        {{"schema"}, false},
        {{"completions", "bash"}, false},
        {{"ask", "x"}, true},
        {{"batch"}, true},
        {{"check-step", "x", "--candidate", "y"}, true},
        {{"login"}, true},
        {{"logout"}, true},
        {{"whoami"}, true},
        {{"usage"}, true},
        {{"keys", "list"}, true},
        {{"doctor"}, true},
        {{"update"}, true},
    };
    const auto no_env = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
    for (const auto& [words, at_start] : cases) {
        const auto cli = cli::parse_args(words, no_env);
        ASSERT_TRUE(cli) << words.front();
        EXPECT_EQ(commands::opens_transport_at_start(*cli), at_start) << words.front();
    }
    EXPECT_EQ(cases.size(), cli::command_names().size() + 1);
    // A query from stdin may be refused by its size once read: it opens libcurl itself.
    for (const std::vector<std::string>& words : {std::vector<std::string>{"-"}, {"query", "-"}}) {
        const auto cli = cli::parse_args(words, no_env);
        ASSERT_TRUE(cli);
        EXPECT_FALSE(commands::opens_transport_at_start(*cli)) << words.size();
    }
}

class FirstRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tessarin-first-run-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        env.set("TESSARIN_CONFIG_DIR", (dir / "cfg").string());
        env.stdout_terminal = true;
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    platform::FakeEnvironment env;
};

TEST_F(FirstRun, WhenItApplies) {
    cli::Cli cli;
    EXPECT_TRUE(first_run_applies(cli, env));
    cli.global.json = true;
    EXPECT_FALSE(first_run_applies(cli, env));
    cli.global.json = false;
    cli.command = cli::ParsedCommand{cli::ConfigCommand{cli::ConfigCommand::List{}}};
    EXPECT_FALSE(first_run_applies(cli, env));
    cli.command = cli::ParsedCommand{cli::CompletionsArgs{}};
    EXPECT_FALSE(first_run_applies(cli, env));
    cli.command.reset();
    env.set("CLAUDECODE", "1");
    EXPECT_FALSE(first_run_applies(cli, env));
    env.unset("CLAUDECODE");
    env.stdout_terminal = false;
    EXPECT_FALSE(first_run_applies(cli, env));
    env.stderr_terminal = true;
    EXPECT_TRUE(first_run_applies(cli, env));
}

TEST_F(FirstRun, WritesTheCommentedFileOnceAndNeverReplacesOne) {
    platform::ScopedEnvironment scoped(env);
    write_first_run_file(env);
    const auto file = dir / "cfg" / "config.toml";
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, config::commented_file_text());

    std::ofstream(file, std::ios::binary | std::ios::trunc) << "[broken\n";
    write_first_run_file(env);
    std::ifstream again(file, std::ios::binary);
    std::string kept((std::istreambuf_iterator<char>(again)), {});
    EXPECT_EQ(kept, "[broken\n");
}

TEST_F(FirstRun, MakesNoHomeAndNoFileOthersMayChange) {
    const mode_t old_umask = ::umask(0);
    write_first_run_file(env);
    EXPECT_EQ(fs::status(dir / "cfg" / "config.toml").permissions(), fs::perms(0644));
    EXPECT_EQ(fs::status(dir / "cfg").permissions(), fs::perms(0700));

    platform::FakeEnvironment homeless;
    homeless.set("HOME", (dir / "nonexistent").string());
    write_first_run_file(homeless);
    EXPECT_FALSE(fs::exists(dir / "nonexistent"));
    ::umask(old_umask);
}

}  // namespace
}  // namespace tessarin
