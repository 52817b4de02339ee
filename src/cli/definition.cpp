#include "src/cli/definition.hpp"

#include <algorithm>
#include <array>

#include "platform/env.hpp"
#include "src/cli/localize.hpp"
#include "src/cli/parser.hpp"
#include "src/cli/value_parsers.hpp"

#ifndef TESSARIN_COMMIT
#define TESSARIN_COMMIT "unknown"
#endif
#ifndef TESSARIN_VERSION
#define TESSARIN_VERSION "0.1.1"
#endif

namespace tessarin::cli {
namespace {

constexpr std::string_view kTargetTriple = "x86_64-unknown-linux-gnu";

// The defaults that every build of the definition shares.
const std::string& wait_default() {
    static const std::string text = "15";
    return text;
}
const std::string& detail_default() {
    static const std::string text{ValueList<Detail>::name(Detail::full)};
    return text;
}
const std::string& level_default() {
    static const std::string text{ValueList<GuideLevel>::name(GuideLevel::short_)};
    return text;
}

ValueParser whole_number_parser() {
    return ValueParser::typed<std::uint64_t>([](std::string_view w) -> std::expected<std::uint64_t, SourcePtr> {
        auto n = parse_whole_number(w);
        if (!n) return std::unexpected(std::make_shared<NumberError>(n.error()));
        return *n;
    });
}

// A flag whose long name is its id with "-" for "_".
Arg flag(std::string id) {
    std::string name = id;
    for (char& c : name)
        if (c == '_') c = '-';
    return Arg::flag(std::move(id)).with_long(std::move(name));
}

Arg option(std::string id, std::string value_name) {
    std::string name = id;
    for (char& c : name)
        if (c == '_') c = '-';
    return Arg::option(std::move(id)).with_long(std::move(name)).with_value_name(std::move(value_name));
}

Arg positional(std::string id, std::string value_name) {
    return Arg::positional(std::move(id)).with_value_name(std::move(value_name));
}

Command with_record(Command cmd, std::string record, std::vector<std::string> members = {}) {
    return std::move(cmd).group(ArgGroup::of(std::move(record), std::move(members)));
}

Command keys_command() {
    return std::move(with_record(Command("keys"), "Keys"))
        .mark_subcommand_required()
        .mark_arg_required_else_help()
        .subcommand(Command("list"))
        .subcommand(std::move(with_record(Command("revoke"), "Revoke", {"id"}))
                        .arg(positional("id", "ID").mark_required()));
}

Command config_command() {
    return std::move(with_record(Command("config"), "Config"))
        .mark_subcommand_required()
        .mark_arg_required_else_help()
        .subcommand(std::move(with_record(Command("get"), "Get", {"key"})).arg(positional("key", "KEY").mark_required()))
        .subcommand(std::move(with_record(Command("set"), "Set", {"key", "value"}))
                        .arg(positional("key", "KEY").mark_required())
                        .arg(positional("value", "VALUE").mark_required()))
        .subcommand(std::move(with_record(Command("unset"), "Unset", {"key"}))
                        .arg(positional("key", "KEY").mark_required()))
        .subcommand(Command("list"))
        .subcommand(Command("path"))
        .subcommand(Command("init"))
        .subcommand(Command("edit"));
}

}  // namespace

std::string version_text() {
    return std::string{TESSARIN_VERSION} + " (" + TESSARIN_COMMIT + ", " + std::string{kTargetTriple} + ")";
}

EnvLookup program_environment() {
    return [](std::string_view name) { return platform::environment().get(name); };
}

Command add_query_flags(Command cmd) {
    return std::move(cmd)
        .group(ArgGroup::of("QueryFlags", {"steps", "why", "detail", "alternatives", "format", "tex", "show",
                                           "math", "effort", "no_improve", "no_check", "allow_unknown"}))
        .arg(flag("steps"))
        .arg(flag("why"))
        .arg(option("detail", "LEVEL").with_parser(list_parser<Detail>()).with_default(detail_default()))
        .arg(option("alternatives", "N").with_parser(parser_of(&parse_alternatives)))
        .arg(option("format", "LIST").with_parser(parser_of(&parse_formats)).repeatable().with_delimiter(','))
        .arg(flag("tex"))
        .arg(option("show", "PARTS").with_parser(list_parser<ShowPart>()).repeatable().with_delimiter(','))
        .arg(option("math", "MODE").with_parser(list_parser<MathStyle>()))
        .arg(option("effort", "EFFORT").with_parser(parser_of(&parse_effort_choice)))
        .arg(flag("no_improve"))
        .arg(flag("no_check"))
        .arg(flag("allow_unknown"));
}

Command add_subcommands(Command root) {
    Command query = add_query_flags(
        std::move(with_record(Command("query").with_alias("q"), "QueryArgs")).arg(positional("query", "QUERY").mark_required()));

    Command ask = std::move(with_record(Command("ask"), "AskArgs", {"text", "image", "effort", "no_improve", "show"}))
                      .arg(positional("text", "TEXT"))
                      .arg(option("image", "FILE").with_parser(ValueParser::os_string()))
                      .arg(option("effort", "EFFORT").with_parser(parser_of(&parse_effort_choice)))
                      .arg(flag("no_improve"))
                      .arg(option("show", "PARTS").with_parser(list_parser<AskPart>()).repeatable().with_delimiter(','));

    Command batch = add_query_flags(std::move(with_record(Command("batch"), "BatchArgs")).arg(positional("file", "FILE")))
                        .arg(flag("fail_fast"))
                        .arg(flag("annotate"));

    Command check = std::move(with_record(Command("check"), "CheckArgs", {"query"}))
                        .arg(positional("query", "QUERY").mark_required());

    Command check_step =
        std::move(with_record(Command("check-step"), "CheckStepArgs",
                              {"query", "candidate", "state", "depth", "effort", "method", "tex", "no_check"}))
            .arg(positional("query", "QUERY").mark_required())
            .arg(option("candidate", "LINE").mark_required())
            .arg(option("state", "LINE"))
            .arg(option("depth", "DEPTH").with_parser(parser_of(&parse_step_check_depth)))
            .arg(option("effort", "EFFORT").with_parser(parser_of(&parse_effort_choice)))
            .arg(option("method", "RULE_ID"))
            .arg(flag("tex"))
            .arg(flag("no_check"));

    Command functions =
        std::move(with_record(Command("functions").with_alias("fn"), "FunctionsArgs", {"search", "category", "limit", "all"}))
            .arg(positional("search", "SEARCH"))
            .arg(option("category", "NAME"))
            .arg(option("limit", "N").with_parser(ValueParser::unsigned_number<std::uint64_t>()))
            .arg(flag("all"));

    Command methods = std::move(with_record(Command("methods"), "MethodsArgs", {"id"})).arg(positional("id", "ID"));

    Command guide = std::move(with_record(Command("guide"), "GuideArgs", {"level"}))
                        .arg(option("level", "LEVEL").with_parser(list_parser<GuideLevel>()).with_default(level_default()));

    Command login = std::move(with_record(Command("login"), "LoginArgs", {"with_token", "no_browser", "name"}))
                        .arg(flag("with_token"))
                        .arg(flag("no_browser"))
                        .arg(option("name", "NAME").conflicting_with("with_token"));

    Command usage = std::move(with_record(Command("usage"), "UsageArgs", {"months", "limit"}))
                        .arg(flag("months"))
                        .arg(option("limit", "N").with_parser(parser_of(&parse_u32)));

    Command setup =
        std::move(with_record(Command("setup").with_alias("init"), "SetupArgs",
                              {"agents", "all", "project", "skill", "no_skill", "mcp", "no_mcp", "list", "dry_run",
                               "uninstall", "yes", "refresh"}))
            .arg(Arg::option("agents").with_short('a').with_long("agent").with_value_name("AGENT").repeatable())
            .arg(flag("all"))
            .arg(flag("project"))
            .arg(flag("skill").overriding("no_skill"))
            .arg(flag("no_skill").overriding("skill"))
            .arg(flag("mcp").overriding("no_mcp"))
            .arg(flag("no_mcp").overriding("mcp"))
            .arg(flag("list"))
            .arg(flag("dry_run"))
            .arg(flag("uninstall"))
            .arg(flag("yes").with_short('y'))
            .arg(flag("refresh").mark_hidden());

    Command update = std::move(with_record(Command("update"), "UpdateArgs", {"check", "version", "yes"}))
                         .arg(flag("check"))
                         .arg(option("version", "V"))
                         .arg(flag("yes").with_short('y'));

    Command completions = std::move(with_record(Command("completions"), "Completions", {"shell"}))
                              .arg(positional("shell", "SHELL").with_parser(list_parser<CompletionShell>()).mark_required());

    Command schema = std::move(with_record(Command("schema"), "SchemaArgs", {"target"}))
                         .arg(positional("target", "TARGET").with_parser(list_parser<SchemaTarget>()));

    Command tui = add_query_flags(with_record(Command("tui").with_alias("repl"), "TuiArgs"));

    return std::move(root)
        .subcommand(std::move(query))
        .subcommand(std::move(ask))
        .subcommand(std::move(batch))
        .subcommand(std::move(check))
        .subcommand(std::move(check_step))
        .subcommand(std::move(functions))
        .subcommand(std::move(methods))
        .subcommand(std::move(guide))
        .subcommand(Command("license"))
        .subcommand(std::move(login))
        .subcommand(Command("logout"))
        .subcommand(Command("whoami"))
        .subcommand(std::move(usage))
        .subcommand(keys_command())
        .subcommand(std::move(setup))
        .subcommand(std::move(update))
        .subcommand(config_command())
        .subcommand(std::move(completions))
        .subcommand(Command("doctor"))
        .subcommand(std::move(schema))
        .subcommand(std::move(tui));
}

Command command(const EnvLookup& env) {
    Command root = Command("tessarin")
                       .group(ArgGroup::of("Cli", {}))
                       .group(ArgGroup::of("GlobalArgs", {"json", "output", "api_url", "quiet", "no_color",
                                                          "verbose", "timeout", "wait"}));
    std::size_t order = 0;
    auto global = [&order](Arg a) { return std::move(a).with_display_order(order++).mark_global(); };
    root = std::move(root)
               .arg(global(flag("json")))
               .arg(global(option("output", "FORMAT").with_parser(list_parser<OutputFormat>()).with_env("TESSARIN_OUTPUT")))
               .arg(global(option("api_url", "URL").with_env("TESSARIN_API_URL")))
               .arg(global(flag("quiet").with_short('q')))
               .arg(global(flag("no_color")))
               .arg(global(flag("verbose").with_short('v')))
               .arg(global(option("timeout", "SECONDS").with_parser(parser_of(&parse_seconds)).with_env("TESSARIN_TIMEOUT")))
               .arg(global(option("wait", "SECONDS").with_parser(whole_number_parser()).with_default(wait_default())))
               .arg(positional("query", "QUERY"));
    root = add_subcommands(add_query_flags(std::move(root)));
    root = std::move(root)
               .with_display_name("tessarin")
               .with_version(version_text())
               .with_subcommand_value_name("COMMAND")
               .with_labels(localized_labels())
               .mark_arg_required_else_help();
    finish(root, env);
    std::vector<std::string> path;
    localize_help(root, path);
    return root;
}

Command command() { return command(program_environment()); }

std::expected<Cli, ParseError> parse_args(std::span<const std::string> words, const EnvLookup& env) {
    const Command root = command(env);
    auto m = parse(root, words);
    if (!m) return std::unexpected(std::move(m.error()));
    return Cli::from_parse_result(*m);
}

std::expected<Cli, ParseError> parse_args(std::span<const std::string> words) {
    return parse_args(words, program_environment());
}

std::expected<ParsedLine, ParseError> parse_line(std::span<const std::string> words, const EnvLookup& env) {
    const Command root = command(env);
    auto m = parse(root, words);
    if (!m) return std::unexpected(std::move(m.error()));
    auto cli = Cli::from_parse_result(*m);
    if (!cli) return std::unexpected(std::move(cli.error()));
    ParsedLine out{std::move(*cli), {}};
    // Without the variables, a root holding nothing but their values and no
    // command would have asked for help instead: then none counts.
    const auto& stored = m->args();
    const bool only_variables =
        m->subcommand_name() == nullptr && std::all_of(stored.begin(), stored.end(), [](const auto& entry) {
            return entry.second.source != ValueSource::command_line;
        });
    if (only_variables) return out;
    const auto& g = out.cli.global;
    const std::pair<const char*, bool> options[] = {
        {"api_url", g.api_url.has_value()}, {"output", g.output.has_value()}, {"timeout", g.timeout.has_value()}};
    for (const auto& [id, set] : options)
        if (set && m->source(id) == ValueSource::environment) out.env_sourced.emplace_back(id);
    return out;
}

}  // namespace tessarin::cli
