/*
 * Takes a parsed command line to the one command body it names, and that body's end to an exit
 * code or an error. Whether to open the transport early and whether a query option is misplaced
 * are asked of the line without changing it; the run itself consumes the line and asks neither.
 * The bare query and the query command share one path, which reads the input, completes the
 * options and calls the query body. Bodies without an exit code of their own get the success code
 * when they end well.
 */
#include "src/commands/mod.hpp"

#include <variant>

#include "src/api/endpoints.hpp"
#include "src/base/output.hpp"
#include "src/cli/definition.hpp"
#include "src/cli/help.hpp"
#include "src/commands/account.hpp"
#include "src/commands/ask.hpp"
#include "src/commands/batch.hpp"
#include "src/commands/check.hpp"
#include "src/commands/check_step.hpp"
#include "src/commands/completions.hpp"
#include "src/commands/config_cmd.hpp"
#include "src/commands/doctor.hpp"
#include "src/commands/functions.hpp"
#include "src/commands/guide.hpp"
#include "src/commands/keys.hpp"
#include "src/commands/license.hpp"
#include "src/commands/login.hpp"
#include "src/commands/methods.hpp"
#include "src/commands/query.hpp"
#include "src/commands/query_input.hpp"
#include "src/commands/schema.hpp"
#include "src/commands/setup.hpp"
#include "src/commands/tui.hpp"
#include "src/commands/update.hpp"

namespace tessarin::commands {

// The help is printed here but the error is only returned, so the help comes out before the caller
// can report the error.
CliError missing_query(const Settings& settings) {
    if (!settings.style.json) {
        std::string help = cli::render_help(cli::definition(cli::program_environment(), cli::stdout_terminal_columns()),
                                            cli::HelpMode::brief)
                               .plain();
        while (!help.empty() && help.back() == '\n') help.pop_back();
        print_err_line(help);
    }
    // Piped input does not stand in for a query that was not given, so a pipe gets its own hint.
    const bool terminal = platform::environment().is_terminal(platform::StdStream::in);
    auto hint = terminal ? Text::message("errors-missing-query-hint-terminal")
                         : Text::message("errors-missing-query-hint-pipe");
    return CliError::usage(Text::message("errors-missing-query")).with_hint(hint);
}

namespace {

// A command body's end as the run's outcome.
Outcome finished(std::expected<void, CliError> done) {
    // For bodies that only succeed or fail: the error passes unchanged. A body with exit codes of
    // its own must not go through here, as they have no place in its result.
    if (!done) return std::unexpected(std::move(done.error()));
    return exit_code::success;
}

// The query command and the bare query after the guess: stdin for "-", the
// options completed, then the command itself.
asio::awaitable<Outcome> send_query(std::string argument, cli::QueryFlags flags, const Settings& settings) {
    // The input comes before the options, so a failure to read it is reported ahead of a bad
    // option, and both ahead of an oversized text.
    auto input = warn_stdin_statements(settings.global.quiet, std::move(argument), api::MAX_QUERY_BYTES);
    if (!input) co_return std::unexpected(std::move(input.error()));
    auto resolved = resolve_query_flags(settings.config.effort, settings.config.improve, std::move(flags));
    if (!resolved) co_return std::unexpected(std::move(resolved.error()));
    // Too long to send, so only measured: refused as the query command refuses a long text.
    if (input->oversized) co_return std::unexpected(api::query_too_long_error(input->trimmed_size));
    co_return co_await query::run(settings, std::move(input->text), std::move(*resolved));
}

}  // namespace

bool opens_transport_at_start(const cli::Cli& cli) {
    // A query read from stdin may be refused by its size once it is read: it opens libcurl
    // itself when it is known to be sendable, as the workbench does.
    const std::string* query = cli.query ? &*cli.query : nullptr;
    if (const auto* args = cli.command ? std::get_if<cli::QueryArgs>(&cli.command->value) : nullptr)
        query = &args->query;
    // Asked before either answer below, so that "-" gives false for the bare query and the query
    // command alike.
    if (query != nullptr && *query == "-") return false;
    if (!cli.command) return query != nullptr;
    return cli.command->network() == cli::Network::at_start;
}

// Once there is a command, the run reads that command's own options and never the root's. An
// option set there would be dropped in silence if the caller did not ask this first.
std::optional<CliError> misplaced_query_option(const cli::Cli& cli) {
    if (!cli.command) return std::nullopt;
    const auto option = cli.flags.first_set_option();
    if (!option) return std::nullopt;
    const std::string dashed = "--" + std::string{*option};
    const std::string_view command = cli.command->name();
    // An option the command takes only has to move behind its name; any other has no place there,
    // so the advice differs.
    auto hint = cli.command->takes_option(*option) ? Text::message("errors-query-option-before-command-hint")
                                                   : Text::message("errors-query-option-not-taken-hint");
    return CliError::usage(
               Text::message("errors-query-option-before-command").arg("option", dashed).arg("command", command))
        .with_hint(std::move(hint).arg("option", dashed).arg("command", command));
}

// The command line is held by value, so the references that the branches lend to awaited bodies
// stay valid across suspensions. The settings are only referred to and must outlive the coroutine.
asio::awaitable<Outcome> run(cli::Cli cli, const Settings& settings) {
    if (!cli.command) {
        if (!cli.query) co_return std::unexpected(missing_query(settings));
        // A lone word is more likely a mistyped command than a query.
        if (!cli.flags.no_check) {
            // The guess comes before stdin is read or anything is sent; with `no_check` a one-word
            // query goes through without it.
            if (auto guessed = guess_command(*cli.query); !guessed)
                co_return std::unexpected(std::move(guessed.error()));
        }
        co_return co_await send_query(std::move(*cli.query), std::move(cli.flags), settings);
    }
    if (auto* query = std::get_if<cli::QueryArgs>(&cli.command->value)) {
        co_return co_await send_query(std::move(query->query), std::move(query->flags), settings);
    }
    if (auto* ask_args = std::get_if<cli::AskArgs>(&cli.command->value)) {
        co_return co_await ask::run(std::move(*ask_args), settings);
    }
    if (auto* batch = std::get_if<cli::BatchArgs>(&cli.command->value)) {
        // Completed from the same configured values as a single query's options, then put back,
        // because the batch body takes its arguments whole. On a failure the batch never starts.
        auto resolved = resolve_query_flags(settings.config.effort, settings.config.improve, std::move(batch->flags));
        if (!resolved) co_return std::unexpected(std::move(resolved.error()));
        batch->flags = std::move(*resolved);
        co_return co_await batch::run(settings, std::move(*batch));
    }
    if (auto* check = std::get_if<cli::CheckArgs>(&cli.command->value)) {
        // This body's outcome already carries the exit code, so it is returned as it is.
        co_return check::run(settings, *check);
    }
    if (auto* check_step_args = std::get_if<cli::CheckStepArgs>(&cli.command->value)) {
        co_return co_await check_step::run(settings, std::move(*check_step_args));
    }
    if (auto* config = std::get_if<cli::ConfigCommand>(&cli.command->value)) {
        co_return finished(config_cmd::run(settings, *config));
    }
    if (auto* completions = std::get_if<cli::CompletionsArgs>(&cli.command->value)) {
        co_return finished(write_completions(completions->shell));
    }
    if (auto* login_args = std::get_if<cli::LoginArgs>(&cli.command->value)) {
        co_return finished(co_await login::run(*login_args, settings));
    }
    // Commands without arguments are only tested for, as there is nothing to take out of them.
    if (std::holds_alternative<cli::ParsedCommand::Logout>(cli.command->value)) {
        co_return finished(co_await login::logout(settings));
    }
    if (std::holds_alternative<cli::ParsedCommand::Whoami>(cli.command->value)) {
        co_return finished(co_await account::whoami(settings));
    }
    if (auto* usage_args = std::get_if<cli::UsageArgs>(&cli.command->value)) {
        co_return finished(co_await account::usage(*usage_args, settings));
    }
    if (auto* keys_command = std::get_if<cli::KeysCommand>(&cli.command->value)) {
        co_return finished(co_await keys::run(*keys_command, settings));
    }
    if (auto* functions = std::get_if<cli::FunctionsArgs>(&cli.command->value)) {
        co_return finished(functions::run(settings, *functions));
    }
    if (auto* methods_args = std::get_if<cli::MethodsArgs>(&cli.command->value)) {
        co_return finished(methods::run(settings, *methods_args));
    }
    if (std::holds_alternative<cli::ParsedCommand::License>(cli.command->value)) {
        co_return finished(license::run(settings.style.json, settings.style.stdout_terminal));
    }
    if (auto* guide = std::get_if<cli::GuideArgs>(&cli.command->value)) {
        co_return finished(guide::run(settings.style.json, settings.style.stdout_terminal, guide->level));
    }
    if (std::holds_alternative<cli::ParsedCommand::Doctor>(cli.command->value)) {
        co_return co_await doctor::run(settings);
    }
    if (auto* schema = std::get_if<cli::SchemaArgs>(&cli.command->value)) {
        co_return finished(schema::run(settings, *schema));
    }
    if (auto* setup_args = std::get_if<cli::SetupArgs>(&cli.command->value)) {
        co_return setup::run(settings, *setup_args);
    }
    if (auto* update_args = std::get_if<cli::UpdateArgs>(&cli.command->value)) {
        co_return co_await update::run(settings, std::move(*update_args));
    }
    // Each of the other commands has its branch above: what is left is the workbench.
    static_assert(std::variant_size_v<decltype(cli::ParsedCommand::value)> == 21, "a new command needs its branch");
    // Twenty branches stand above, and this is the twenty-first alternative. `std::get` throws if
    // another one is held, so a new command needs its branch before this line, not just a new
    // count.
    co_return co_await tui::precheck(std::get<cli::TuiArgs>(cli.command->value), settings);
}

}  // namespace tessarin::commands
