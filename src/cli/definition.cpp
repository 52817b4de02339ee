/*
 * Builds the command tree and parses the process arguments into Cli. Each tree starts in
 * unfinished_definition and then needs one finishing step: finish for the whole tree, or
 * finish_top when one line is to be parsed; command also words every text. Both parse functions
 * answer a leading version flag before building any tree, then run the parser and read its result
 * back into Cli. Help and version requests travel the same error path as refusals.
 */
#include "src/cli/definition.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "platform/env.hpp"
#include "src/cli/help.hpp"
#include "src/cli/localize.hpp"
#include "l10n/builtin_defaults.hpp"
#include "src/cli/parser.hpp"

#ifndef TESSARIN_COMMIT
#define TESSARIN_COMMIT "unknown"
#endif
#ifndef TESSARIN_VERSION
#define TESSARIN_VERSION "0.1.1"
#endif

namespace tessarin::cli {

std::string version_text() {
    return std::string{TESSARIN_VERSION} + " (" + TESSARIN_COMMIT + ", " + std::string{l10n::kTargetTriple} + ")";
}

term::EnvLookup program_environment() {
    // Looks the name up in platform::environment() at each call, so no values are copied when the
    // function object is made.
    return [](std::string_view name) { return platform::environment().get(name); };
}

namespace {

// The result must go through finish or finish_top before use; the callers choose which.
Command unfinished_definition() {
    Command root = command_of<Cli>();
    root.display_name = root.name;
    root.version = version_text();
    root.subcommand_value_name = "COMMAND";
    root.arg_required_else_help = true;
    root.wording = catalogue_wording();
    return root;
}

/// The definition to parse one command line with: only the commands the
/// words reach are finished.
Command definition_to_parse(const term::EnvLookup& env) {
    Command root = unfinished_definition();
    finish_top(root, env);
    return root;
}

/// The parser answers a version flag as soon as it reads it, before any
/// later word or variable counts: a line that opens with one needs none of
/// the commands defined.
std::optional<ParseError> leading_version_request(std::span<const std::string> words) {
    if (words.empty()) return std::nullopt;
    const std::string_view word = words.front();
    // Only the exact flag counts: a longer word, such as the short flag with more letters behind
    // it, goes to the parser.
    const bool asks = (word.size() == 2 && word[0] == '-' && word[1] == kVersionShort) ||
                      (word.starts_with("--") && word.substr(2) == kVersionLong);
    if (!asks) return std::nullopt;
    // A bare root is enough here, as it gets the name and version that render_version is to print.
    Command root(std::string{Cli::cli_command.name});
    root.version = version_text();
    ParseError e;
    e.kind = ErrorKind::display_version;
    e.message = term::StyledStr{render_version(root)};
    return e;
}

}  // namespace

Command definition(const term::EnvLookup& env) {
    Command root = unfinished_definition();
    finish(root, env);
    return root;
}

Command command(const term::EnvLookup& env) {
    Command root = definition(env);
    word_all(root);
    return root;
}

Command command() { return command(program_environment()); }

std::expected<Cli, ParseError> parse_args(std::span<const std::string> words, const term::EnvLookup& env) {
    if (auto version = leading_version_request(words)) return std::unexpected(std::move(*version));
    Command root = definition_to_parse(env);
    auto m = parse(root, words);
    if (!m) return std::unexpected(std::move(m.error()));
    return Cli::from_parse_result(*m);
}

std::expected<Cli, ParseError> parse_args(std::span<const std::string> words) {
    return parse_args(words, program_environment());
}

std::expected<ParsedLine, ParseError> parse_line(std::span<const std::string> words, const term::EnvLookup& env) {
    if (auto version = leading_version_request(words)) return std::unexpected(std::move(*version));
    Command root = definition_to_parse(env);
    auto m = parse(root, words);
    if (!m) return std::unexpected(std::move(m.error()));
    auto cli = Cli::from_parse_result(*m);
    if (!cli) return std::unexpected(std::move(cli.error()));
    ParsedLine out{std::move(*cli), {}};
    // Without the variables, a root holding nothing but their values and no
    // command would have asked for help instead: then none counts.
    const auto& stored = m->args();
    // One value from the command line makes this false. With nothing stored and no subcommand,
    // all_of is true for the empty range.
    const bool only_variables =
        m->subcommand_name() == nullptr && std::all_of(stored.begin(), stored.end(), [](const auto& entry) {
            return entry.second.source != ValueSource::command_line;
        });
    if (only_variables) return out;
    const auto& g = out.cli.global;
    const std::pair<const char*, bool> options[] = {
        {"api_url", g.api_url.has_value()}, {"output", g.output.has_value()}, {"timeout", g.timeout.has_value()}};
    // With TESSARIN_OUTPUT supplying the output value beside a command, the list becomes
    // {"output"}.
    for (const auto& [id, set] : options)
        if (set && m->source(id) == ValueSource::environment) out.env_sourced.emplace_back(id);
    return out;
}

}  // namespace tessarin::cli
