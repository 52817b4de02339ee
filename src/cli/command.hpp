#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/cli/value_parser.hpp"
#include "term/style.hpp"

/// The table-driven command-line definition: commands, their arguments and
/// groups. The definition is plain data with public fields, so help, usage
/// and completion scripts can walk it; the builder methods only fill fields.
///
///     Command root = Command("tool").with_version("1.0")
///         .arg(Arg::flag("json").with_long("json").mark_global())
///         .arg(Arg::option("wait").with_long("wait").with_default("15")
///                  .with_parser(ValueParser::unsigned_number<std::uint64_t>()))
///         .subcommand(Command("run").arg(Arg::positional("target").mark_required()));
///     finish(root, program_environment());   // definition.hpp
///     auto matches = parse(root, words_from_argv(argc, argv));   // parser.hpp
///     if (matches) { const bool json = *matches->get_flag("json"); ... }
namespace tessarin::cli {

/// The roles of styled help and error text.
struct Styles {
    using K = term::TermColor::Kind;
    using M = term::Modifier;
    term::TextStyle header = term::TextStyle{}.adding(M::bold | M::underlined);
    term::TextStyle usage = term::TextStyle{}.adding(M::bold | M::underlined);
    term::TextStyle literal = term::TextStyle{}.adding(M::bold);
    term::TextStyle placeholder{};
    term::TextStyle error = term::foreground(K::red).adding(M::bold);
    term::TextStyle valid = term::foreground(K::green);
    term::TextStyle invalid = term::foreground(K::yellow);

    /// Every role plain: text without any escape sequence.
    static Styles plain() {
        return Styles{
            .header = {}, .usage = {}, .literal = {}, .placeholder = {}, .error = {}, .valid = {}, .invalid = {}};
    }
};

/// What an occurrence of an argument does.
enum class ArgAction : std::uint8_t {
    set_true,  ///< a flag: present is true, absent false
    set,       ///< one value, the argument may appear once
    append,    ///< one value per occurrence, collected in order
    help,      ///< the built-in help flag
    version,   ///< the built-in version flag
};

/// One option, flag or positional of a command.
struct Arg {
    std::string id;
    std::optional<char> short_name;
    std::optional<std::string> long_name;
    std::optional<std::string> value_name;
    ArgAction action = ArgAction::set_true;
    ValueParser parser = ValueParser::text();
    /// Splits one value into several items (for `append`).
    std::optional<char> value_delimiter;
    bool required = false;
    /// Accepted on every command below the one that defines it; its value is
    /// stored at the defining command.
    bool global = false;
    bool hidden = false;
    bool allow_hyphen_values = false;
    bool require_equals = false;
    bool hide_possible_values = false;
    bool hide_default_value = false;
    bool hide_env = false;
    /// A word parsed like a typed one when the argument is absent.
    std::optional<std::string> default_value;
    /// The environment variable consulted when the argument is absent.
    std::optional<std::string> env;
    /// The variable's value, read once when the definition is finished.
    std::optional<std::string> env_value;
    std::vector<std::string> conflicts_with;
    /// Ids that this argument replaces when given later (either way).
    std::vector<std::string> overrides_with;
    std::optional<std::string> help;
    std::optional<std::string> long_help;
    /// Words that shell completion offers for a value the parse takes freely
    /// (the parser's closed list, when it has one, is offered instead).
    std::vector<std::string> suggestions;
    /// Help order among the command's options; unset means order of addition.
    std::optional<std::size_t> display_order;
    /// Set on the copy of an ancestor's global argument.
    bool propagated = false;

    /// A flag that is true when given.
    static Arg flag(std::string id);
    /// An option that takes one value.
    static Arg option(std::string id);
    /// A positional that takes one word.
    static Arg positional(std::string id);

    Arg with_short(char c) &&;
    Arg with_long(std::string name) &&;
    Arg with_value_name(std::string name) &&;
    Arg with_parser(ValueParser parser) &&;
    Arg with_delimiter(char c) &&;
    Arg with_default(std::string word) &&;
    Arg with_env(std::string variable) &&;
    Arg with_help(std::string text) &&;
    Arg with_display_order(std::size_t order) &&;
    Arg conflicting_with(std::string id) &&;
    Arg overriding(std::string id) &&;
    /// Every occurrence adds its value(s).
    Arg repeatable() &&;
    Arg mark_required() &&;
    Arg mark_global() &&;
    Arg mark_hidden() &&;
    Arg accept_hyphen_values() &&;
    Arg demand_equals() &&;

    bool is_positional() const { return !short_name && !long_name; }
    bool takes_value() const { return action == ArgAction::set || action == ArgAction::append; }
    /// The placeholder word: the value name, else the id in upper case.
    std::string placeholder() const;
    /// The argument as errors name it: "--output <FORMAT>", "--json", "<QUERY>".
    std::string display() const;
    /// Whether any of its possible values has a help line.
    bool has_value_help() const;
};

/// A named set of argument ids.
struct ArgGroup {
    std::string id;
    std::vector<std::string> members;
    /// At least one member must be given.
    bool required = false;
    /// Several members may be given together.
    bool multiple = true;

    static ArgGroup of(std::string id, std::vector<std::string> members);
};

/// The fixed words of the parser's own output. The defaults are English; a
/// caller with a message catalogue supplies its own.
struct Labels {
    std::string error = "error:";
    std::string usage = "Usage:";
    std::string commands = "Commands:";
    std::string arguments = "Arguments:";
    std::string options = "Options:";
    std::string possible_values = "Possible values:";
    /// The word inside "[possible values: a, b]".
    std::string possible_values_note = "possible values";
    std::string default_note = "default";
    std::string env_note = "env";
    std::string aliases_note = "aliases";
    std::string options_placeholder = "OPTIONS";
    std::string help_flag = "Print help";
    std::string help_flag_short = "Print help (see more with '--help')";
    std::string help_flag_long = "Print help (see a summary with '-h')";
    std::string version_flag = "Print version";
    std::string help_command = "Print this message or the help of the given subcommand(s)";
    std::string help_command_arg = "Print help for the subcommand(s)";
    /// The advice for a word that looks like an option; "{arg}" and "{usage}"
    /// are replaced.
    std::string pass_as_value = "to pass '{arg}' as a value, use '{usage}'";
};

struct Command;
struct PendingFinish;

/// The name of the built-in command that `finish` adds beside subcommands.
inline constexpr std::string_view kHelpCommandName = "help";

/// Puts a definition's words in when they are shown. A definition built
/// without its texts carries one, so that a run which only parses reads no
/// catalogue: help words a copy of the command it prints, and the fixed
/// words are asked for when an error or a help needs them.
class Wording {
public:
    virtual ~Wording() = default;
    /// The parser's fixed words, the same on every call.
    virtual const std::shared_ptr<const Labels>& labels() const = 0;
    /// Fills in what the help of the finished command `cmd` shows: its
    /// descriptions, its arguments' and possible values' help, its template,
    /// its subcommands' descriptions and its labels.
    virtual void word(Command& cmd) const = 0;
};

/// One command: the root or a subcommand at any depth.
struct Command {
    std::string name;
    /// Further names accepted in its place, listed in help.
    std::vector<std::string> aliases;
    std::optional<std::string> about;
    std::optional<std::string> long_about;
    std::optional<std::string> before_help;
    std::optional<std::string> after_help;
    /// The root's version text; enables -V/--version there.
    std::optional<std::string> version;
    /// The program name in usage, help and version (root only); else `name`.
    std::optional<std::string> display_name;
    /// Help layout with placeholders such as "{usage}" and "{options}".
    std::optional<std::string> help_template;
    std::string subcommand_value_name = "COMMAND";
    bool subcommand_required = false;
    /// A run that gives this command nothing shows its help instead.
    bool arg_required_else_help = false;
    bool hidden = false;
    /// Width to wrap help at; unset takes the parent's, the root's default is 100.
    std::optional<std::size_t> term_width;
    std::vector<Arg> args;
    std::vector<ArgGroup> groups;
    std::vector<Command> subcommands;
    std::optional<Styles> styles;
    /// Set on the root; handed to every command when the definition is finished.
    std::shared_ptr<const Labels> labels;
    /// Set on the root of a definition whose words come when they are shown;
    /// handed to every command when the definition is finished, and cleared
    /// from a command once it is worded. Its labels stand in for unset `labels`.
    std::shared_ptr<const Wording> wording;

    // Filled when the definition is finished.
    /// The program name followed by the command path ("tool keys revoke").
    std::string usage_name;
    bool is_help_command = false;
    bool finished = false;
    /// Set on a command left unfinished below a finished one (`finish_top`):
    /// what finishing it needs of the commands above.
    std::shared_ptr<const PendingFinish> pending;

    explicit Command(std::string name);

    Command with_alias(std::string alias) &&;
    Command with_about(std::string text) &&;
    Command with_version(std::string text) &&;
    Command with_labels(Labels labels) &&;
    Command with_term_width(std::size_t width) &&;
    Command arg(Arg a) &&;
    Command group(ArgGroup g) &&;
    Command subcommand(Command c) &&;
    Command mark_subcommand_required() &&;
    Command mark_arg_required_else_help() &&;
    Command mark_hidden() &&;

    const Arg* find_arg(std::string_view id) const;
    Arg* find_arg(std::string_view id);
    const Arg* find_long(std::string_view name) const;
    const Arg* find_short(char c) const;
    /// The subcommand with this name or alias (exact, no prefixes).
    const Command* find_subcommand(std::string_view word) const;
    Command* find_subcommand(std::string_view word);
    /// The positionals in their order.
    std::vector<const Arg*> positionals() const;
    /// Whether help has a long form that differs from the short one.
    bool has_long_help() const;
    const Styles& effective_styles() const;
    const Labels& effective_labels() const;
    std::size_t effective_width() const { return term_width.value_or(100); }
    /// The program name: `display_name`, else `name`.
    const std::string& program_name() const;
};

/// The root's version flag that `finish` adds: `-V` and `--version`.
inline constexpr char kVersionShort = 'V';
inline constexpr std::string_view kVersionLong = "version";

/// Finishes the definition: adds -h/--help to every command, -V/--version to
/// the root when it has a version, a `help` command to every command with
/// subcommands; copies global arguments into every command below; fixes the
/// usage names; and reads the bound environment variables through `env`.
/// Throws std::logic_error for an inconsistent definition (a programming
/// fault). A finished definition is left unchanged. With a wording and no
/// labels, the built-in texts are the default labels' until it is worded.
void finish(Command& root, const term::EnvLookup& env);

/// Finishes `root` as `finish` does, but not the commands below it: each is
/// finished by `finish_pending` when it is reached. A run that parses one
/// command line pays only for the path it takes.
void finish_top(Command& root, const term::EnvLookup& env);

/// Finishes `cmd` when it was left for later by `finish_top` (its parent is
/// finished); the commands below it are left for later in turn.
void finish_pending(Command& cmd);

/// Words `cmd` and every command below it through their wording (a command
/// without one is left as it is).
void word_all(Command& cmd);

}  // namespace tessarin::cli
