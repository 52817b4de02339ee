/*
 * Builds a made-up command tree from chained calls and finishes it with a lookup over a caller's
 * map instead of the process environment. The value parser for seconds, its error type and the
 * enum behind `--format` are plugged into the arguments while the tree is assembled. `toy_tree`
 * then wraps the map with `env_lookup` and hands the tree to `finish` or `finish_top`, so a caller
 * gets a definition that has already been through one of them.
 */
#pragma once

// A small command tree that exercises every rule of the parser engine; shared
// by the parser and help tests.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "src/cli/command.hpp"

namespace tessarin::cli::testing {

using Env = std::map<std::string, std::string, std::less<>>;

/// The environment `env` as the parser reads it.
inline term::EnvLookup env_lookup(Env env) {
    // The closure owns the map, so the lookup stays valid after this function has returned.
    // `std::less<>` lets `find` take the `string_view` without building a string first.
    return [env = std::move(env)](std::string_view name) -> std::optional<std::string> {
        auto it = env.find(name);
        // An unset variable gives nullopt, while one set to an empty string gives an engaged
        // optional, so the two can be told apart.
        if (it == env.end()) return std::nullopt;
        return it->second;
    };
}

/// Seconds above zero, refused with a reason of its own.
struct NotSeconds final : SourceError {
    // A copy of the refused word, since the error can outlive the `string_view` the parser was
    // given. For `abc` the message begins with the word in backquotes.
    std::string text;
    explicit NotSeconds(std::string t) : text(std::move(t)) {}
    std::string display() const override { return "`" + text + "` is not a number of seconds above 0"; }
};

// Both ways to fail end in the same error: the reason `parse_unsigned` gives is dropped and
// `NotSeconds` put in its place. So `+30` yields 30, while `0` (a good number, but not above zero)
// and `abc` are refused with the same wording.
inline ValueParser seconds_parser() {
    return ValueParser::typed<std::uint64_t>([](std::string_view w) -> std::expected<std::uint64_t, SourcePtr> {
        auto n = parse_unsigned(w, UINT64_MAX);
        // The test for failure has to come first, because reading `*n` from an `expected` that
        // holds an error is undefined.
        if (!n || *n == 0) return std::unexpected(std::make_shared<NotSeconds>(std::string{w}));
        return *n;
    });
}

// The typed values behind the `--format` choices, so that a chosen word is handed on as an
// enumerator and not as text.
enum class Format { input, tex };

/// The toy definition, finished whole, or (`top_only`) with the commands below
/// the root left for a parse to finish.
inline Command toy_tree(const Env& env = {}, Labels labels = {}, bool top_only = false) {
    // Names are reused on purpose to be kept when editing: `query` and `steps` are arguments of
    // the root and of the `query` command, and `json` is both a flag and a value of `--output`.
    // The conflict in `login` is declared on `name` alone, while `skill` and `no_skill` each
    // override the other. `wait` and `detail` carry defaults written as text, `15` and `full`. Ids
    // may differ from the long names, as `agents` does from `--agent`, so an override or conflict
    // is written with the id: `no_skill`, not `no-skill`.
    Command root =
        Command("tool")
            .with_version("1.2.3 (abc, test)")
            .with_about("A toy tool")
            .with_labels(std::move(labels))
            .mark_arg_required_else_help()
            .arg(Arg::flag("json").with_long("json").with_help("Print JSON").mark_global())
            .arg(Arg::option("output")
                     .with_long("output")
                     .with_value_name("FORMAT")
                     .with_parser(ValueParser::strings({{"auto", "Pick for me"},
                                                        {"text", std::nullopt},
                                                        {"markdown", "For notes"},
                                                        {"json", std::nullopt}}))
                     .with_env("TOOL_OUTPUT")
                     .with_help("Output form")
                     .mark_global())
            .arg(Arg::flag("quiet").with_short('q').with_long("quiet").with_help("Say less").mark_global())
            .arg(Arg::option("timeout")
                     .with_long("timeout")
                     .with_value_name("SECONDS")
                     .with_parser(seconds_parser())
                     .with_env("TOOL_TIMEOUT")
                     .mark_global())
            .arg(Arg::option("wait")
                     .with_long("wait")
                     .with_value_name("SECONDS")
                     .with_parser(ValueParser::unsigned_number<std::uint64_t>())
                     .with_default("15")
                     .mark_global())
            .arg(Arg::positional("query").with_help("The query"))
            .arg(Arg::flag("steps").with_long("steps").with_help("Show steps"))
            .arg(Arg::option("format")
                     .with_long("format")
                     .with_value_name("LIST")
                     .repeatable()
                     .with_delimiter(',')
                     .with_parser(ValueParser::choices<Format>(
                         {{Format::input, {"input", std::nullopt}}, {Format::tex, {"tex", std::nullopt}}})))
            .subcommand(
                Command("query")
                    .with_alias("q")
                    .with_about("Evaluate a query")
                    .arg(Arg::positional("query").mark_required())
                    .arg(Arg::flag("steps").with_long("steps"))
                    .arg(Arg::option("detail")
                             .with_long("detail")
                             .with_value_name("LEVEL")
                             .with_parser(ValueParser::strings({{"brief", std::nullopt}, {"full", std::nullopt}}))
                             .with_default("full")))
            .subcommand(Command("login")
                            .with_about("Sign in")
                            .arg(Arg::flag("with_token").with_long("with-token"))
                            .arg(Arg::option("name").with_long("name").conflicting_with("with_token")))
            .subcommand(
                Command("setup")
                    .with_alias("init")
                    .arg(Arg::option("agents").with_short('a').with_long("agent").with_value_name("AGENT").repeatable())
                    .arg(Arg::flag("skill").with_long("skill").overriding("no_skill"))
                    .arg(Arg::flag("no_skill").with_long("no-skill").overriding("skill"))
                    .arg(Arg::flag("refresh").with_long("refresh").mark_hidden())
                    .arg(Arg::flag("yes").with_short('y').with_long("yes")))
            .subcommand(Command("keys")
                            .with_about("Manage keys")
                            .mark_subcommand_required()
                            .mark_arg_required_else_help()
                            .subcommand(Command("list").with_about("List keys"))
                            .subcommand(Command("revoke").arg(Arg::positional("id").mark_required())))
            .subcommand(
                Command("step")
                    .arg(Arg::positional("query").mark_required())
                    .arg(Arg::option("candidate").with_long("candidate").with_value_name("LINE").mark_required())
                    .arg(Arg::option("state").with_long("state").with_value_name("LINE").accept_hyphen_values())
                    .arg(Arg::option("limit").with_long("limit").with_value_name("N").with_parser(
                        ValueParser::unsigned_number<std::uint32_t>())))
            .subcommand(Command("ask")
                            .arg(Arg::positional("text"))
                            .arg(Arg::option("image").with_long("image").with_value_name("FILE").with_parser(
                                ValueParser::os_string()))
                            .arg(Arg::option("mode").with_long("mode").demand_equals()));
    // Either call works on `root` in place. `env` is const here, so `env_lookup` receives a copy
    // and the lookup keeps no reference to the caller's map, which may be the temporary made by
    // the default argument.
    if (top_only) {
        finish_top(root, env_lookup(env));
    } else {
        finish(root, env_lookup(env));
    }
    return root;
}

}  // namespace tessarin::cli::testing
