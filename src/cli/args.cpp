#include "src/cli/args.hpp"

#include <algorithm>
#include <array>

#include "src/l10n/render.hpp"

namespace tessarin::cli {
namespace {

// One table row per value: the value, its word, and its help (a catalogue id,
// an English text, or nothing).
template <class E>
struct Row {
    E value;
    std::string_view name;
    std::string_view help_id = {};
    std::string_view help_text = {};
};

constexpr std::array<Row<OutputFormat>, 5> kOutput{{
    {OutputFormat::automatic, "auto", "help-value-output-auto"},
    {OutputFormat::text, "text", "help-value-output-text"},
    {OutputFormat::rich, "rich", "help-value-output-rich"},
    {OutputFormat::markdown, "markdown", "help-value-output-markdown"},
    {OutputFormat::json, "json", "help-value-output-json"},
}};
constexpr std::array<Row<Detail>, 3> kDetail{{
    {Detail::brief, "brief", "help-value-detail-brief"},
    {Detail::standard, "standard", "help-value-detail-standard"},
    {Detail::full, "full", "help-value-detail-full"},
}};
constexpr std::array<Row<ShowPart>, 9> kShow{{
    {ShowPart::all, "all", {}, "Every part, methods and check included"},
    {ShowPart::result, "result"},
    {ShowPart::tex, "tex"},
    {ShowPart::cost, "cost"},
    {ShowPart::status, "status"},
    {ShowPart::methods, "methods"},
    {ShowPart::check, "check"},
    {ShowPart::notes, "notes"},
    {ShowPart::steps, "steps"},
}};
constexpr std::array<Row<MathStyle>, 2> kMath{{
    {MathStyle::automatic, "auto", {},
     "Unicode typesetting when the terminal can show it: `e\xcb\xa3`, stacked fractions, `\xe2\x88\x91` with limits"},
    {MathStyle::linear, "linear", {}, "The expression as it is written, to copy from"},
}};
constexpr std::array<Row<AskPart>, 6> kAsk{{
    {AskPart::all, "all"},
    {AskPart::summary, "summary"},
    {AskPart::queries, "queries"},
    {AskPart::result, "result"},
    {AskPart::tex, "tex"},
    {AskPart::cost, "cost"},
}};
constexpr std::array<Row<GuideLevel>, 2> kGuide{{{GuideLevel::short_, "short"}, {GuideLevel::full, "full"}}};
constexpr std::array<Row<SchemaTarget>, 4> kSchema{{
    {SchemaTarget::request, "request"},
    {SchemaTarget::response, "response"},
    {SchemaTarget::error, "error"},
    {SchemaTarget::me, "me"},
}};
constexpr std::array<Row<CompletionShell>, 5> kShell{{
    {CompletionShell::bash, "bash"},
    {CompletionShell::elvish, "elvish"},
    {CompletionShell::fish, "fish"},
    {CompletionShell::powershell, "powershell"},
    {CompletionShell::zsh, "zsh"},
}};

template <class E, std::size_t N>
constexpr std::array<E, N> values_of(const std::array<Row<E>, N>& rows) {
    std::array<E, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = rows[i].value;
    return out;
}

template <class E, std::size_t N>
const Row<E>& row_of(const std::array<Row<E>, N>& rows, E value) {
    return rows[static_cast<std::size_t>(value)];
}

template <class E, std::size_t N>
PossibleValue choice_of(const std::array<Row<E>, N>& rows, E value) {
    const Row<E>& r = row_of(rows, value);
    PossibleValue v{std::string{r.name}, std::nullopt};
    if (!r.help_id.empty())
        v.help = render_text_to_string(Text::message(l10n::StaticStr::from_static(r.help_id)));
    else if (!r.help_text.empty())
        v.help = std::string{r.help_text};
    return v;
}

template <class E, std::size_t N>
std::optional<E> find_of(const std::array<Row<E>, N>& rows, std::string_view word) {
    for (const auto& r : rows)
        if (r.name == word) return r.value;
    return std::nullopt;
}

}  // namespace

#define TESSARIN_VALUE_LIST_IMPL(E, TABLE)                                                      \
    std::span<const E> ValueList<E>::all() {                                                    \
        static constexpr auto values = values_of(TABLE);                                        \
        return values;                                                                          \
    }                                                                                           \
    std::string_view ValueList<E>::name(E value) { return row_of(TABLE, value).name; }         \
    PossibleValue ValueList<E>::choice(E value) { return choice_of(TABLE, value); }            \
    std::optional<E> ValueList<E>::from_name(std::string_view word) { return find_of(TABLE, word); } \
    template <>                                                                                 \
    ValueParser list_parser<E>() {                                                              \
        std::vector<std::pair<E, PossibleValue>> entries;                                       \
        for (E v : ValueList<E>::all()) entries.emplace_back(v, ValueList<E>::choice(v));       \
        return ValueParser::choices<E>(std::move(entries));                                     \
    }
TESSARIN_VALUE_LIST_IMPL(OutputFormat, kOutput)
TESSARIN_VALUE_LIST_IMPL(Detail, kDetail)
TESSARIN_VALUE_LIST_IMPL(ShowPart, kShow)
TESSARIN_VALUE_LIST_IMPL(MathStyle, kMath)
TESSARIN_VALUE_LIST_IMPL(AskPart, kAsk)
TESSARIN_VALUE_LIST_IMPL(GuideLevel, kGuide)
TESSARIN_VALUE_LIST_IMPL(SchemaTarget, kSchema)
TESSARIN_VALUE_LIST_IMPL(CompletionShell, kShell)
#undef TESSARIN_VALUE_LIST_IMPL

// ---- read-back ------------------------------------------------------------------

namespace {

ParseError missing(std::string_view id) {
    return ParseError::with_message(ErrorKind::missing_required_argument,
                                    "the following required argument was not provided: " + std::string{id});
}

#define TRY_INTO(target, expr)                              \
    do {                                                    \
        auto tessarin_r_ = (expr);                          \
        if (!tessarin_r_) return std::unexpected(std::move(tessarin_r_.error())); \
        target = std::move(*tessarin_r_);                   \
    } while (false)

std::expected<bool, ParseError> flag(const ArgMatches& m, std::string_view id) {
    if (auto v = m.get_flag(id)) return *v;
    return std::unexpected(missing(id));
}

template <class T>
std::expected<T, ParseError> required(const ArgMatches& m, std::string_view id) {
    if (const T* v = m.get_one<T>(id)) return *v;
    return std::unexpected(missing(id));
}

template <class T>
std::optional<T> optional(const ArgMatches& m, std::string_view id) {
    if (const T* v = m.get_one<T>(id)) return *v;
    return std::nullopt;
}

constexpr std::array<std::string_view, 21> kCommandNames{
    "query", "ask",   "batch",  "check",  "check-step", "functions",   "methods",
    "guide", "license", "login", "logout", "whoami",     "usage",       "keys",
    "setup", "update", "config", "completions", "doctor", "schema",   "tui",
};

ParseError no_subcommand() {
    return ParseError::with_message(ErrorKind::missing_subcommand,
                                    "a subcommand is required but one was not provided");
}

ParseError unknown_subcommand(std::string_view name) {
    return ParseError::with_message(ErrorKind::invalid_subcommand,
                                    "the subcommand '" + std::string{name} + "' wasn't recognized");
}

std::expected<ParsedCommand, ParseError> read_case(std::string_view name, const ArgMatches& m) {
    using P = ParsedCommand;
    if (name == "query") {
        QueryArgs a;
        TRY_INTO(a.query, required<std::string>(m, "query"));
        TRY_INTO(a.flags, QueryFlags::from_parse_result(m));
        return P{a};
    }
    if (name == "ask") {
        AskArgs a;
        a.text = optional<std::string>(m, "text");
        a.image = optional<std::string>(m, "image");
        a.effort = optional<protocol::EffortChoice>(m, "effort");
        TRY_INTO(a.no_improve, flag(m, "no_improve"));
        a.show = m.get_many<AskPart>("show");
        return P{a};
    }
    if (name == "batch") {
        BatchArgs a;
        a.file = optional<std::string>(m, "file");
        TRY_INTO(a.flags, QueryFlags::from_parse_result(m));
        TRY_INTO(a.fail_fast, flag(m, "fail_fast"));
        TRY_INTO(a.annotate, flag(m, "annotate"));
        return P{a};
    }
    if (name == "check") {
        CheckArgs a;
        TRY_INTO(a.query, required<std::string>(m, "query"));
        return P{a};
    }
    if (name == "check-step") {
        CheckStepArgs a;
        TRY_INTO(a.query, required<std::string>(m, "query"));
        TRY_INTO(a.candidate, required<std::string>(m, "candidate"));
        a.state = optional<std::string>(m, "state");
        a.depth = optional<protocol::StepCheckDepth>(m, "depth");
        a.effort = optional<protocol::EffortChoice>(m, "effort");
        a.method = optional<std::string>(m, "method");
        TRY_INTO(a.tex, flag(m, "tex"));
        TRY_INTO(a.no_check, flag(m, "no_check"));
        return P{a};
    }
    if (name == "functions") {
        FunctionsArgs a;
        a.search = optional<std::string>(m, "search");
        a.category = optional<std::string>(m, "category");
        a.limit = optional<std::uint64_t>(m, "limit");
        TRY_INTO(a.all, flag(m, "all"));
        return P{a};
    }
    if (name == "methods") return P{MethodsArgs{optional<std::string>(m, "id")}};
    if (name == "guide") {
        GuideArgs a;
        TRY_INTO(a.level, required<GuideLevel>(m, "level"));
        return P{a};
    }
    if (name == "license") return P{P::License{}};
    if (name == "login") {
        LoginArgs a;
        TRY_INTO(a.with_token, flag(m, "with_token"));
        TRY_INTO(a.no_browser, flag(m, "no_browser"));
        a.name = optional<std::string>(m, "name");
        return P{a};
    }
    if (name == "logout") return P{P::Logout{}};
    if (name == "whoami") return P{P::Whoami{}};
    if (name == "usage") {
        UsageArgs a;
        TRY_INTO(a.months, flag(m, "months"));
        a.limit = optional<std::uint32_t>(m, "limit");
        return P{a};
    }
    if (name == "keys") {
        KeysCommand k;
        TRY_INTO(k, KeysCommand::from_parse_result(m));
        return P{k};
    }
    if (name == "setup") {
        SetupArgs a;
        a.agents = m.get_many<std::string>("agents");
        TRY_INTO(a.all, flag(m, "all"));
        TRY_INTO(a.project, flag(m, "project"));
        TRY_INTO(a.skill, flag(m, "skill"));
        TRY_INTO(a.no_skill, flag(m, "no_skill"));
        TRY_INTO(a.mcp, flag(m, "mcp"));
        TRY_INTO(a.no_mcp, flag(m, "no_mcp"));
        TRY_INTO(a.list, flag(m, "list"));
        TRY_INTO(a.dry_run, flag(m, "dry_run"));
        TRY_INTO(a.uninstall, flag(m, "uninstall"));
        TRY_INTO(a.yes, flag(m, "yes"));
        TRY_INTO(a.refresh, flag(m, "refresh"));
        return P{a};
    }
    if (name == "update") {
        UpdateArgs a;
        TRY_INTO(a.check, flag(m, "check"));
        a.version = optional<std::string>(m, "version");
        TRY_INTO(a.yes, flag(m, "yes"));
        return P{a};
    }
    if (name == "config") {
        ConfigCommand c;
        TRY_INTO(c, ConfigCommand::from_parse_result(m));
        return P{c};
    }
    if (name == "completions") {
        CompletionsArgs a;
        TRY_INTO(a.shell, required<CompletionShell>(m, "shell"));
        return P{a};
    }
    if (name == "doctor") return P{P::Doctor{}};
    if (name == "schema") return P{SchemaArgs{optional<SchemaTarget>(m, "target")}};
    if (name == "tui") {
        TuiArgs a;
        TRY_INTO(a.flags, QueryFlags::from_parse_result(m));
        return P{a};
    }
    return std::unexpected(unknown_subcommand(name));
}

}  // namespace

std::span<const std::string_view> command_names() { return kCommandNames; }

std::expected<QueryFlags, ParseError> QueryFlags::from_parse_result(const ArgMatches& m) {
    QueryFlags f;
    TRY_INTO(f.steps, flag(m, "steps"));
    TRY_INTO(f.why, flag(m, "why"));
    TRY_INTO(f.detail, required<Detail>(m, "detail"));
    f.alternatives = optional<std::uint8_t>(m, "alternatives");
    f.format = m.get_many<protocol::Format>("format");
    TRY_INTO(f.tex, flag(m, "tex"));
    f.show = m.get_many<ShowPart>("show");
    f.math = optional<MathStyle>(m, "math");
    f.effort = optional<protocol::EffortChoice>(m, "effort");
    TRY_INTO(f.no_improve, flag(m, "no_improve"));
    TRY_INTO(f.no_check, flag(m, "no_check"));
    TRY_INTO(f.allow_unknown, flag(m, "allow_unknown"));
    return f;
}

std::expected<KeysCommand, ParseError> KeysCommand::from_parse_result(const ArgMatches& m) {
    const std::string* name = m.subcommand_name();
    const ArgMatches* sm = m.subcommand_matches();
    if (!name || !sm) return std::unexpected(no_subcommand());
    if (*name == "list") return KeysCommand{List{}};
    if (*name == "revoke") {
        Revoke r;
        TRY_INTO(r.id, required<std::string>(*sm, "id"));
        return KeysCommand{r};
    }
    return std::unexpected(unknown_subcommand(*name));
}

std::expected<ConfigCommand, ParseError> ConfigCommand::from_parse_result(const ArgMatches& m) {
    const std::string* name = m.subcommand_name();
    const ArgMatches* sm = m.subcommand_matches();
    if (!name || !sm) return std::unexpected(no_subcommand());
    if (*name == "get" || *name == "unset") {
        std::string key;
        TRY_INTO(key, required<std::string>(*sm, "key"));
        if (*name == "get") return ConfigCommand{Get{key}};
        return ConfigCommand{Unset{key}};
    }
    if (*name == "set") {
        Set s;
        TRY_INTO(s.key, required<std::string>(*sm, "key"));
        TRY_INTO(s.value, required<std::string>(*sm, "value"));
        return ConfigCommand{s};
    }
    if (*name == "list") return ConfigCommand{List{}};
    if (*name == "path") return ConfigCommand{Path{}};
    if (*name == "init") return ConfigCommand{Init{}};
    if (*name == "edit") return ConfigCommand{Edit{}};
    return std::unexpected(unknown_subcommand(*name));
}

std::expected<ParsedCommand, ParseError> ParsedCommand::from_parse_result(const ArgMatches& root) {
    const std::string* name = root.subcommand_name();
    const ArgMatches* sm = root.subcommand_matches();
    if (!name || !sm) return std::unexpected(no_subcommand());
    return read_case(*name, *sm);
}

std::string_view ParsedCommand::name() const { return kCommandNames[value.index()]; }

std::expected<Cli, ParseError> Cli::from_parse_result(const ArgMatches& m) {
    Cli cli;
    GlobalArgs& g = cli.global;
    TRY_INTO(g.json, flag(m, "json"));
    g.output = optional<OutputFormat>(m, "output");
    g.api_url = optional<std::string>(m, "api_url");
    TRY_INTO(g.quiet, flag(m, "quiet"));
    TRY_INTO(g.no_color, flag(m, "no_color"));
    TRY_INTO(g.verbose, flag(m, "verbose"));
    g.timeout = optional<std::uint64_t>(m, "timeout");
    TRY_INTO(g.wait, required<std::uint64_t>(m, "wait"));
    cli.query = optional<std::string>(m, "query");
    TRY_INTO(cli.flags, QueryFlags::from_parse_result(m));
    if (const std::string* name = m.subcommand_name();
        name && std::find(kCommandNames.begin(), kCommandNames.end(), *name) != kCommandNames.end()) {
        ParsedCommand c;
        TRY_INTO(c, ParsedCommand::from_parse_result(m));
        cli.command = std::move(c);
    }
    return cli;
}

#undef TRY_INTO

}  // namespace tessarin::cli
