#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/effort.hpp"
#include "protocol/query.hpp"
#include "protocol/show_part.hpp"
#include "protocol/step_detail.hpp"
#include "src/config/look.hpp"
#include "src/cli/matches.hpp"
#include "src/cli/parse_error.hpp"
#include "src/cli/record.hpp"
#include "src/cli/value_parser.hpp"

/// The parsed command line: the typed records that the dispatcher and the
/// commands read, and the closed word lists of the command line. Each record
/// declares its arguments once, as a table of fields (record.hpp) that the
/// definition and the read-back both walk; each command record names its
/// command. Every field has a fixed value when its argument is absent (false,
/// none, empty, or the default).
namespace tessarin::cli {

// ---- closed word lists --------------------------------------------------------

enum class OutputFormat : std::uint8_t { automatic, text, rich, markdown, json };
using config::MathStyle;
using protocol::Detail;
using protocol::ShowPart;
enum class AskPart : std::uint8_t { all, summary, queries, result, tex, cost };
enum class GuideLevel : std::uint8_t { short_, full };
enum class SchemaTarget : std::uint8_t { request, response, error, me };
enum class CompletionShell : std::uint8_t { bash, elvish, fish, powershell, zsh };

// A closed list (`ValueList`, record.hpp), specialised for each list above.
#define TESSARIN_VALUE_LIST(E, N)                                              \
    template <>                                                                \
    struct ValueList<E> {                                                      \
        static std::span<const E> all();                                       \
        /** The word that selects the value. */                                \
        static std::string_view name(E value);                                 \
        /** The word and its help (rendered through the catalogue for the  */  \
        /** lists whose help lives there).                                  */ \
        static PossibleValue choice(E value);                                  \
        /** The value whose word equals `word` exactly. */                     \
        static std::optional<E> from_name(std::string_view word);              \
        static constexpr std::size_t size = N;                                 \
    };
TESSARIN_VALUE_LIST(OutputFormat, 5)
TESSARIN_VALUE_LIST(Detail, 3)
TESSARIN_VALUE_LIST(ShowPart, 9)
TESSARIN_VALUE_LIST(MathStyle, 2)
TESSARIN_VALUE_LIST(AskPart, 6)
TESSARIN_VALUE_LIST(GuideLevel, 2)
TESSARIN_VALUE_LIST(SchemaTarget, 4)
TESSARIN_VALUE_LIST(CompletionShell, 5)
#undef TESSARIN_VALUE_LIST

template <>
ValueParser list_parser<OutputFormat>();
template <>
ValueParser list_parser<Detail>();
template <>
ValueParser list_parser<ShowPart>();
template <>
ValueParser list_parser<MathStyle>();
template <>
ValueParser list_parser<AskPart>();
template <>
ValueParser list_parser<GuideLevel>();
template <>
ValueParser list_parser<SchemaTarget>();
template <>
ValueParser list_parser<CompletionShell>();

// ---- value checks that fields name (option_values.cpp) ----------------------

ValueParser effort_parser();
ValueParser alternatives_parser();
ValueParser formats_parser();
ValueParser depth_parser();
ValueParser u32_parser();
/// Seconds above 0.
ValueParser seconds_parser();
/// Any 64-bit whole number, refused with the standard conversion's reason.
ValueParser whole_number_parser();

// ---- words that completion offers for free values (option_values.cpp) ------

/// The ids of the agent harnesses that setup knows.
std::vector<std::string> harness_ids();
/// Every key of config.toml.
std::vector<std::string> config_keys();

// ---- records ------------------------------------------------------------------

/// The twelve query options, as one command (root, query, batch, tui) got them.
struct QueryFlags {
    bool steps = false;
    bool why = false;
    Detail detail = Detail::full;
    /// 1 or 2 when present.
    std::optional<std::uint8_t> alternatives;
    /// In the order given, duplicates kept.
    std::vector<protocol::Format> format;
    bool tex = false;
    std::vector<ShowPart> show;
    std::optional<MathStyle> math;
    std::optional<protocol::EffortChoice> effort;
    bool no_improve = false;
    bool no_check = false;
    bool allow_unknown = false;

    static constexpr auto cli_fields() {
        using R = QueryFlags;
        return std::tuple{
            arg::flag("steps", &R::steps),
            arg::flag("why", &R::why),
            arg::option("detail", &R::detail, "LEVEL").defaulted_to_initial(),
            arg::option("alternatives", &R::alternatives, "N").parsed_by(&alternatives_parser),
            arg::option("format", &R::format, "LIST").parsed_by(&formats_parser).split_at(','),
            arg::flag("tex", &R::tex),
            arg::option("show", &R::show, "PARTS").split_at(','),
            arg::option("math", &R::math, "MODE"),
            arg::option("effort", &R::effort, "EFFORT").parsed_by(&effort_parser),
            arg::flag("no_improve", &R::no_improve),
            arg::flag("no_check", &R::no_check),
            arg::flag("allow_unknown", &R::allow_unknown),
        };
    }
    static std::expected<QueryFlags, ParseError> from_parse_result(const ArgMatches& m);
    /// The long name ("no-improve") of the first option, in table order, whose
    /// field holds other than its value when absent; none when all do.
    std::optional<std::string_view> first_set_option() const;
    bool operator==(const QueryFlags&) const = default;
};

/// The options every command accepts; read from the root.
struct GlobalArgs {
    bool json = false;
    /// `--output`, else TESSARIN_OUTPUT.
    std::optional<OutputFormat> output;
    /// `--api-url`, else TESSARIN_API_URL; not checked here.
    std::optional<std::string> api_url;
    /// Read here wherever it applies (`settings.global.quiet`): the run keeps no copy.
    bool quiet = false;
    bool no_color = false;
    bool verbose = false;
    /// Seconds, never 0: `--timeout`, else TESSARIN_TIMEOUT. May be as large
    /// as 2^64 - 1: the request's time-out saturates rather than overflow.
    std::optional<std::uint64_t> timeout;
    /// Seconds to wait out rate limits; any 64-bit value, 0 included.
    std::uint64_t wait = 15;

    static constexpr auto cli_fields() {
        using R = GlobalArgs;
        return std::tuple{
            arg::flag("json", &R::json),
            arg::option("output", &R::output, "FORMAT").from_env("TESSARIN_OUTPUT"),
            arg::option("api_url", &R::api_url, "URL").from_env("TESSARIN_API_URL"),
            arg::flag("quiet", &R::quiet).with_short('q'),
            arg::flag("no_color", &R::no_color),
            arg::flag("verbose", &R::verbose).with_short('v'),
            arg::option("timeout", &R::timeout, "SECONDS").parsed_by(&seconds_parser).from_env("TESSARIN_TIMEOUT"),
            arg::option("wait", &R::wait, "SECONDS").parsed_by(&whole_number_parser).defaulted_to_initial(),
        };
    }
    bool operator==(const GlobalArgs&) const = default;
};

struct QueryArgs {
    std::string query;
    QueryFlags flags;

    static constexpr CommandName cli_command{"query", "q", Network::at_start};
    static constexpr auto cli_fields() {
        return std::tuple{arg::positional("query", &QueryArgs::query, "QUERY"), arg::flatten(&QueryArgs::flags)};
    }
    bool operator==(const QueryArgs&) const = default;
};

struct AskArgs {
    std::optional<std::string> text;
    /// As the system gave it (not required to be UTF-8).
    std::optional<std::string> image;
    std::optional<protocol::EffortChoice> effort;
    bool no_improve = false;
    std::vector<AskPart> show;

    static constexpr CommandName cli_command{.name = "ask", .network = Network::at_start};
    static constexpr auto cli_fields() {
        using R = AskArgs;
        return std::tuple{
            arg::positional("text", &R::text, "TEXT"),
            arg::option("image", &R::image, "FILE").parsed_by(&ValueParser::os_string),
            arg::option("effort", &R::effort, "EFFORT").parsed_by(&effort_parser),
            arg::flag("no_improve", &R::no_improve),
            arg::option("show", &R::show, "PARTS").split_at(','),
        };
    }
    bool operator==(const AskArgs&) const = default;
};

struct BatchArgs {
    /// Absent or "-" reads stdin.
    std::optional<std::string> file;
    QueryFlags flags;
    bool fail_fast = false;
    bool annotate = false;

    static constexpr CommandName cli_command{.name = "batch", .network = Network::at_start};
    static constexpr auto cli_fields() {
        using R = BatchArgs;
        return std::tuple{
            arg::positional("file", &R::file, "FILE"),
            arg::flatten(&R::flags),
            arg::flag("fail_fast", &R::fail_fast),
            arg::flag("annotate", &R::annotate),
        };
    }
    bool operator==(const BatchArgs&) const = default;
};

struct CheckArgs {
    std::string query;

    static constexpr CommandName cli_command{"check"};
    static constexpr auto cli_fields() { return std::tuple{arg::positional("query", &CheckArgs::query, "QUERY")}; }
    bool operator==(const CheckArgs&) const = default;
};

struct CheckStepArgs {
    std::string query;
    std::string candidate;
    std::optional<std::string> state;
    std::optional<protocol::StepCheckDepth> depth;
    std::optional<protocol::EffortChoice> effort;
    std::optional<std::string> method;
    bool tex = false;
    bool no_check = false;

    static constexpr CommandName cli_command{.name = "check-step", .network = Network::at_start};
    static constexpr auto cli_fields() {
        using R = CheckStepArgs;
        return std::tuple{
            arg::positional("query", &R::query, "QUERY"),
            arg::option("candidate", &R::candidate, "LINE"),
            arg::option("state", &R::state, "LINE"),
            arg::option("depth", &R::depth, "DEPTH").parsed_by(&depth_parser),
            arg::option("effort", &R::effort, "EFFORT").parsed_by(&effort_parser),
            arg::option("method", &R::method, "RULE_ID"),
            arg::flag("tex", &R::tex),
            arg::flag("no_check", &R::no_check),
        };
    }
    bool operator==(const CheckStepArgs&) const = default;
};

struct FunctionsArgs {
    std::optional<std::string> search;
    std::optional<std::string> category;
    std::optional<std::uint64_t> limit;
    bool all = false;

    static constexpr CommandName cli_command{"functions", "fn"};
    static constexpr auto cli_fields() {
        using R = FunctionsArgs;
        return std::tuple{
            arg::positional("search", &R::search, "SEARCH"),
            arg::option("category", &R::category, "NAME"),
            arg::option("limit", &R::limit, "N").parsed_by(&ValueParser::unsigned_number<std::uint64_t>),
            arg::flag("all", &R::all),
        };
    }
    bool operator==(const FunctionsArgs&) const = default;
};

struct MethodsArgs {
    std::optional<std::string> id;

    static constexpr CommandName cli_command{"methods"};
    static constexpr auto cli_fields() { return std::tuple{arg::positional("id", &MethodsArgs::id, "ID")}; }
    bool operator==(const MethodsArgs&) const = default;
};

struct GuideArgs {
    GuideLevel level = GuideLevel::short_;

    static constexpr CommandName cli_command{"guide"};
    static constexpr auto cli_fields() {
        return std::tuple{arg::option("level", &GuideArgs::level, "LEVEL").defaulted_to_initial()};
    }
    bool operator==(const GuideArgs&) const = default;
};

struct LoginArgs {
    bool with_token = false;
    bool no_browser = false;
    std::optional<std::string> name;

    static constexpr CommandName cli_command{.name = "login", .network = Network::at_start};
    static constexpr auto cli_fields() {
        using R = LoginArgs;
        return std::tuple{
            arg::flag("with_token", &R::with_token),
            arg::flag("no_browser", &R::no_browser),
            arg::option("name", &R::name, "NAME").conflicting_with("with_token"),
        };
    }
    bool operator==(const LoginArgs&) const = default;
};

struct UsageArgs {
    bool months = false;
    /// Checked against the day and month ranges by the usage command.
    std::optional<std::uint32_t> limit;

    static constexpr CommandName cli_command{.name = "usage", .network = Network::at_start};
    static constexpr auto cli_fields() {
        return std::tuple{arg::flag("months", &UsageArgs::months),
                          arg::option("limit", &UsageArgs::limit, "N").parsed_by(&u32_parser)};
    }
    bool operator==(const UsageArgs&) const = default;
};

struct SetupArgs {
    std::vector<std::string> agents;
    bool all = false;
    bool project = false;
    bool skill = false;
    bool no_skill = false;
    bool mcp = false;
    bool no_mcp = false;
    bool list = false;
    bool dry_run = false;
    bool uninstall = false;
    bool yes = false;
    bool refresh = false;

    static constexpr CommandName cli_command{"setup", "init"};
    static constexpr auto cli_fields() {
        using R = SetupArgs;
        return std::tuple{
            arg::option("agents", &R::agents, "AGENT").with_short('a').with_long("agent").suggesting(&harness_ids),
            arg::flag("all", &R::all),
            arg::flag("project", &R::project),
            arg::flag("skill", &R::skill).overriding("no_skill"),
            arg::flag("no_skill", &R::no_skill).overriding("skill"),
            arg::flag("mcp", &R::mcp).overriding("no_mcp"),
            arg::flag("no_mcp", &R::no_mcp).overriding("mcp"),
            arg::flag("list", &R::list),
            arg::flag("dry_run", &R::dry_run),
            arg::flag("uninstall", &R::uninstall),
            arg::flag("yes", &R::yes).with_short('y'),
            arg::flag("refresh", &R::refresh),
        };
    }
    bool operator==(const SetupArgs&) const = default;
};

struct UpdateArgs {
    bool check = false;
    std::optional<std::string> version;
    bool yes = false;

    static constexpr CommandName cli_command{.name = "update", .network = Network::at_start};
    static constexpr auto cli_fields() {
        using R = UpdateArgs;
        return std::tuple{arg::flag("check", &R::check), arg::option("version", &R::version, "V"),
                          arg::flag("yes", &R::yes).with_short('y')};
    }
    bool operator==(const UpdateArgs&) const = default;
};

struct SchemaArgs {
    /// None prints every root.
    std::optional<SchemaTarget> target;

    static constexpr CommandName cli_command{"schema"};
    static constexpr auto cli_fields() { return std::tuple{arg::positional("target", &SchemaArgs::target, "TARGET")}; }
    bool operator==(const SchemaArgs&) const = default;
};

struct TuiArgs {
    QueryFlags flags;

    static constexpr CommandName cli_command{"tui", "repl", Network::on_demand};
    static constexpr auto cli_fields() { return std::tuple{arg::flatten(&TuiArgs::flags)}; }
    bool operator==(const TuiArgs&) const = default;
};

struct CompletionsArgs {
    CompletionShell shell = CompletionShell::bash;

    static constexpr CommandName cli_command{"completions"};
    static constexpr auto cli_fields() {
        return std::tuple{arg::positional("shell", &CompletionsArgs::shell, "SHELL")};
    }
    bool operator==(const CompletionsArgs&) const = default;
};

/// The nested command of `keys`.
struct KeysCommand {
    struct List {
        static constexpr CommandName cli_command{"list"};
        bool operator==(const List&) const = default;
    };
    struct Revoke {
        std::string id;
        static constexpr CommandName cli_command{"revoke"};
        static constexpr auto cli_fields() { return std::tuple{arg::positional("id", &Revoke::id, "ID")}; }
        bool operator==(const Revoke&) const = default;
    };
    std::variant<List, Revoke> value;

    static constexpr CommandName cli_command{.name = "keys", .network = Network::at_start};
    static constexpr auto cli_fields() { return std::tuple{arg::subcommands(&KeysCommand::value)}; }
    static std::expected<KeysCommand, ParseError> from_parse_result(const ArgMatches& m);
    bool operator==(const KeysCommand&) const = default;
};

/// The nested command of `config`.
struct ConfigCommand {
    struct Get {
        std::string key;
        static constexpr CommandName cli_command{"get"};
        static constexpr auto cli_fields() {
            return std::tuple{arg::positional("key", &Get::key, "KEY").suggesting(&config_keys)};
        }
        bool operator==(const Get&) const = default;
    };
    struct Set {
        std::string key;
        std::string value;
        static constexpr CommandName cli_command{"set"};
        static constexpr auto cli_fields() {
            return std::tuple{arg::positional("key", &Set::key, "KEY").suggesting(&config_keys),
                              arg::positional("value", &Set::value, "VALUE")};
        }
        bool operator==(const Set&) const = default;
    };
    struct Unset {
        std::string key;
        static constexpr CommandName cli_command{"unset"};
        static constexpr auto cli_fields() {
            return std::tuple{arg::positional("key", &Unset::key, "KEY").suggesting(&config_keys)};
        }
        bool operator==(const Unset&) const = default;
    };
    struct List {
        static constexpr CommandName cli_command{"list"};
        bool operator==(const List&) const = default;
    };
    struct Path {
        static constexpr CommandName cli_command{"path"};
        bool operator==(const Path&) const = default;
    };
    struct Init {
        static constexpr CommandName cli_command{"init"};
        bool operator==(const Init&) const = default;
    };
    struct Edit {
        static constexpr CommandName cli_command{"edit"};
        bool operator==(const Edit&) const = default;
    };
    std::variant<Get, Set, Unset, List, Path, Init, Edit> value;

    static constexpr CommandName cli_command{"config"};
    static constexpr auto cli_fields() { return std::tuple{arg::subcommands(&ConfigCommand::value)}; }
    static std::expected<ConfigCommand, ParseError> from_parse_result(const ArgMatches& m);
    bool operator==(const ConfigCommand&) const = default;
};

/// The chosen command with its argument record. (`Command` is the name of the
/// definition type, so the parsed one is `ParsedCommand`.) The alternatives
/// stand in the order of the commands in help and make the root's list of
/// commands; the four commands without arguments carry an empty tag.
struct ParsedCommand {
    struct License {
        static constexpr CommandName cli_command{"license"};
        bool operator==(const License&) const = default;
    };
    struct Logout {
        static constexpr CommandName cli_command{.name = "logout", .network = Network::at_start};
        bool operator==(const Logout&) const = default;
    };
    struct Whoami {
        static constexpr CommandName cli_command{.name = "whoami", .network = Network::at_start};
        bool operator==(const Whoami&) const = default;
    };
    struct Doctor {
        static constexpr CommandName cli_command{.name = "doctor", .network = Network::at_start};
        bool operator==(const Doctor&) const = default;
    };

    std::variant<QueryArgs, AskArgs, BatchArgs, CheckArgs, CheckStepArgs, FunctionsArgs, MethodsArgs, GuideArgs,
                 License, LoginArgs, Logout, Whoami, UsageArgs, KeysCommand, SetupArgs, UpdateArgs, ConfigCommand,
                 CompletionsArgs, Doctor, SchemaArgs, TuiArgs>
        value;

    static constexpr auto cli_fields() { return std::tuple{arg::subcommands(&ParsedCommand::value)}; }
    /// Reads the command chosen in the root's parse result.
    static std::expected<ParsedCommand, ParseError> from_parse_result(const ArgMatches& root);
    /// The command's own name ("query", "check-step", ...), for logs and the
    /// crash report.
    std::string_view name() const;
    /// When the command talks to the service, from its row.
    Network network() const;
    /// Whether the command's own record has an option of this long name.
    bool takes_option(std::string_view long_name) const;
    bool operator==(const ParsedCommand&) const = default;
};

/// The whole parsed command line.
struct Cli {
    GlobalArgs global;
    /// The bare query; absent when a command was named or nothing was given.
    std::optional<std::string> query;
    /// The query options given on the root (they act on the bare query).
    QueryFlags flags;
    /// Absent for a bare query and for a run without a command.
    std::optional<ParsedCommand> command;

    /// The root: the program's name.
    static constexpr CommandName cli_command{"tessarin"};
    static constexpr auto cli_fields() {
        return std::tuple{
            arg::flatten(&Cli::global).on_every_command(),
            arg::positional("query", &Cli::query, "QUERY"),
            arg::flatten(&Cli::flags),
            arg::subcommands(&Cli::command),
        };
    }
    static std::expected<Cli, ParseError> from_parse_result(const ArgMatches& m);
    bool operator==(const Cli&) const = default;
};

/// The names of the 21 commands, in help order.
std::span<const std::string_view> command_names();

}  // namespace tessarin::cli
