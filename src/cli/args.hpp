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
#include "src/cli/matches.hpp"
#include "src/cli/parse_error.hpp"
#include "src/cli/value_parser.hpp"

/// The parsed command line: the typed records that the dispatcher and the
/// commands read, and the closed word lists of the command line. Every field
/// has a fixed value when its argument is absent (false, none, empty, or the
/// default).
namespace tessarin::cli {

// ---- closed word lists --------------------------------------------------------

enum class OutputFormat : std::uint8_t { automatic, text, rich, markdown, json };
enum class Detail : std::uint8_t { brief, standard, full };
enum class ShowPart : std::uint8_t { all, result, tex, cost, status, methods, check, notes, steps };
enum class MathStyle : std::uint8_t { automatic, linear };
enum class AskPart : std::uint8_t { all, summary, queries, result, tex, cost };
enum class GuideLevel : std::uint8_t { short_, full };
enum class SchemaTarget : std::uint8_t { request, response, error, me };
enum class CompletionShell : std::uint8_t { bash, elvish, fish, powershell, zsh };

/// A closed list: its values in order, the word of each, and the word with
/// its line of help (`choice`). Specialised for each list above.
template <class E>
struct ValueList;

#define TESSARIN_VALUE_LIST(E, N)                                               \
    template <>                                                                 \
    struct ValueList<E> {                                                       \
        static std::span<const E> all();                                        \
        /** The word that selects the value. */                                 \
        static std::string_view name(E value);                                  \
        /** The word and its help (rendered through the catalogue for the  */   \
        /** lists whose help lives there).                                  */   \
        static PossibleValue choice(E value);                                   \
        /** The value whose word equals `word` exactly. */                      \
        static std::optional<E> from_name(std::string_view word);              \
        static constexpr std::size_t size = N;                                  \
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

/// The value parser of a closed list: whole, case-sensitive words; a miss is
/// the invalid-value error with the accepted names and the nearest one.
template <class E>
ValueParser list_parser();
template <> ValueParser list_parser<OutputFormat>();
template <> ValueParser list_parser<Detail>();
template <> ValueParser list_parser<ShowPart>();
template <> ValueParser list_parser<MathStyle>();
template <> ValueParser list_parser<AskPart>();
template <> ValueParser list_parser<GuideLevel>();
template <> ValueParser list_parser<SchemaTarget>();
template <> ValueParser list_parser<CompletionShell>();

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

    static std::expected<QueryFlags, ParseError> from_parse_result(const ArgMatches& m);
    bool operator==(const QueryFlags&) const = default;
};

/// The options every command accepts; read from the root.
struct GlobalArgs {
    bool json = false;
    /// `--output`, else TESSARIN_OUTPUT.
    std::optional<OutputFormat> output;
    /// `--api-url`, else TESSARIN_API_URL; not checked here.
    std::optional<std::string> api_url;
    bool quiet = false;
    bool no_color = false;
    bool verbose = false;
    /// Seconds, never 0: `--timeout`, else TESSARIN_TIMEOUT. May be as large
    /// as 2^64 - 1; convert with `seconds_to_duration`, which saturates.
    std::optional<std::uint64_t> timeout;
    /// Seconds to wait out rate limits; any 64-bit value, 0 included.
    std::uint64_t wait = 15;

    bool operator==(const GlobalArgs&) const = default;
};

struct QueryArgs {
    std::string query;
    QueryFlags flags;
    bool operator==(const QueryArgs&) const = default;
};

struct AskArgs {
    std::optional<std::string> text;
    /// As the system gave it (not required to be UTF-8).
    std::optional<std::string> image;
    std::optional<protocol::EffortChoice> effort;
    bool no_improve = false;
    std::vector<AskPart> show;
    bool operator==(const AskArgs&) const = default;
};

struct BatchArgs {
    /// Absent or "-" reads stdin.
    std::optional<std::string> file;
    QueryFlags flags;
    bool fail_fast = false;
    bool annotate = false;
    bool operator==(const BatchArgs&) const = default;
};

struct CheckArgs {
    std::string query;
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
    bool operator==(const CheckStepArgs&) const = default;
};

struct FunctionsArgs {
    std::optional<std::string> search;
    std::optional<std::string> category;
    std::optional<std::uint64_t> limit;
    bool all = false;
    bool operator==(const FunctionsArgs&) const = default;
};

struct MethodsArgs {
    std::optional<std::string> id;
    bool operator==(const MethodsArgs&) const = default;
};

struct GuideArgs {
    GuideLevel level = GuideLevel::short_;
    bool operator==(const GuideArgs&) const = default;
};

struct LoginArgs {
    bool with_token = false;
    bool no_browser = false;
    std::optional<std::string> name;
    bool operator==(const LoginArgs&) const = default;
};

struct UsageArgs {
    bool months = false;
    /// Checked against the day and month ranges by the usage command.
    std::optional<std::uint32_t> limit;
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
    bool operator==(const SetupArgs&) const = default;
};

struct UpdateArgs {
    bool check = false;
    std::optional<std::string> version;
    bool yes = false;
    bool operator==(const UpdateArgs&) const = default;
};

struct SchemaArgs {
    /// None prints every root.
    std::optional<SchemaTarget> target;
    bool operator==(const SchemaArgs&) const = default;
};

struct TuiArgs {
    QueryFlags flags;
    bool operator==(const TuiArgs&) const = default;
};

struct CompletionsArgs {
    CompletionShell shell = CompletionShell::bash;
    bool operator==(const CompletionsArgs&) const = default;
};

/// The nested command of `keys`.
struct KeysCommand {
    struct List {
        bool operator==(const List&) const = default;
    };
    struct Revoke {
        std::string id;
        bool operator==(const Revoke&) const = default;
    };
    std::variant<List, Revoke> value;

    static std::expected<KeysCommand, ParseError> from_parse_result(const ArgMatches& m);
    bool operator==(const KeysCommand&) const = default;
};

/// The nested command of `config`.
struct ConfigCommand {
    struct Get {
        std::string key;
        bool operator==(const Get&) const = default;
    };
    struct Set {
        std::string key;
        std::string value;
        bool operator==(const Set&) const = default;
    };
    struct Unset {
        std::string key;
        bool operator==(const Unset&) const = default;
    };
    struct List {
        bool operator==(const List&) const = default;
    };
    struct Path {
        bool operator==(const Path&) const = default;
    };
    struct Init {
        bool operator==(const Init&) const = default;
    };
    struct Edit {
        bool operator==(const Edit&) const = default;
    };
    std::variant<Get, Set, Unset, List, Path, Init, Edit> value;

    static std::expected<ConfigCommand, ParseError> from_parse_result(const ArgMatches& m);
    bool operator==(const ConfigCommand&) const = default;
};

/// The chosen command with its argument record. (`Command` is the name of the
/// definition type, so the parsed one is `ParsedCommand`.) The alternatives
/// stand in the order of the commands in help; the four commands without
/// arguments carry an empty tag.
struct ParsedCommand {
    struct License {
        bool operator==(const License&) const = default;
    };
    struct Logout {
        bool operator==(const Logout&) const = default;
    };
    struct Whoami {
        bool operator==(const Whoami&) const = default;
    };
    struct Doctor {
        bool operator==(const Doctor&) const = default;
    };

    std::variant<QueryArgs, AskArgs, BatchArgs, CheckArgs, CheckStepArgs, FunctionsArgs, MethodsArgs,
                 GuideArgs, License, LoginArgs, Logout, Whoami, UsageArgs, KeysCommand, SetupArgs,
                 UpdateArgs, ConfigCommand, CompletionsArgs, Doctor, SchemaArgs, TuiArgs>
        value;

    /// Reads the command chosen in the root's parse result.
    static std::expected<ParsedCommand, ParseError> from_parse_result(const ArgMatches& root);
    /// The command's own name ("query", "check-step", ...), for logs and the
    /// crash report.
    std::string_view name() const;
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

    static std::expected<Cli, ParseError> from_parse_result(const ArgMatches& m);
    bool operator==(const Cli&) const = default;
};

/// The names of the 21 commands, in help order.
std::span<const std::string_view> command_names();

}  // namespace tessarin::cli
