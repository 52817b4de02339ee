/*
 * Builds command-line definitions by chained calls, looks up arguments and subcommands in them,
 * and completes them before use. Builders fill fields and pass the object on by value; lookups
 * return pointers into the command's own vectors. Completion goes through finish_command, which
 * gives one command its inherited settings, environment values, globals and built-in help entries,
 * checks it, then either recurses into the commands below or leaves them a shared PendingFinish.
 * finish recurses; finish_top and finish_pending defer, so a parent is completed before its
 * children. word_all separately lets each command's Wording fill in texts.
 */
#include "src/cli/command.hpp"

#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>

#include "src/base/crash.hpp"

namespace tessarin::cli {

// ---- Arg --------------------------------------------------------------------

Arg Arg::flag(std::string id) {
    Arg a;
    a.id = std::move(id);
    a.action = ArgAction::set_true;
    return a;
}

Arg Arg::option(std::string id) {
    Arg a;
    a.id = std::move(id);
    a.action = ArgAction::set;
    return a;
}

// Same construction as option(): what makes an argument positional is the absence of both a short
// and a long name, so adding either one later turns it into an option.
Arg Arg::positional(std::string id) { return option(std::move(id)); }

// The && qualifier limits the setters to temporaries or moved objects, and the result is moved out
// by value. A named Arg therefore has to be passed through std::move, and the result assigned, to
// change it this way.
#define TESSARIN_ARG_SETTER(method, type, statement) \
    Arg Arg::method(type v)&& {                      \
        statement;                                   \
        return std::move(*this);                     \
    }
TESSARIN_ARG_SETTER(with_short, char, short_name = v)
TESSARIN_ARG_SETTER(with_long, std::string, long_name = std::move(v))
TESSARIN_ARG_SETTER(with_value_name, std::string, value_name = std::move(v))
TESSARIN_ARG_SETTER(with_parser, ValueParser, parser = std::move(v))
TESSARIN_ARG_SETTER(with_delimiter, char, value_delimiter = v)
TESSARIN_ARG_SETTER(with_default, std::string, default_value = std::move(v))
TESSARIN_ARG_SETTER(with_env, std::string, env = std::move(v))
TESSARIN_ARG_SETTER(with_help, std::string, help = std::move(v))
TESSARIN_ARG_SETTER(with_display_order, std::size_t, display_order = v)
TESSARIN_ARG_SETTER(conflicting_with, std::string, conflicts_with.push_back(std::move(v)))
TESSARIN_ARG_SETTER(overriding, std::string, overrides_with.push_back(std::move(v)))
#undef TESSARIN_ARG_SETTER

#define TESSARIN_ARG_MARK(method, statement) \
    Arg Arg::method()&& {                    \
        statement;                           \
        return std::move(*this);             \
    }
TESSARIN_ARG_MARK(repeatable, action = ArgAction::append)
TESSARIN_ARG_MARK(mark_required, required = true)
TESSARIN_ARG_MARK(mark_global, global = true)
TESSARIN_ARG_MARK(mark_hidden, hidden = true)
TESSARIN_ARG_MARK(accept_hyphen_values, allow_hyphen_values = true)
TESSARIN_ARG_MARK(demand_equals, require_equals = true)
#undef TESSARIN_ARG_MARK

std::string Arg::placeholder() const {
    if (value_name) return *value_name;
    std::string out = id;
    // toupper is undefined for negative values other than EOF, which a plain char may hold for
    // non-ASCII bytes, hence the cast to unsigned char.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string Arg::display() const {
    if (is_positional()) return '<' + placeholder() + '>';
    // Reading short_name unchecked relies on the return above: an argument that is not positional
    // and has no long name must have a short one.
    std::string out = long_name ? "--" + *long_name : std::string{'-', *short_name};
    // With id "output" and no value name this gives "--output <OUTPUT>", or "--output=<OUTPUT>"
    // when the equals sign is required.
    if (takes_value()) out += (require_equals ? "=<" : " <") + placeholder() + '>';
    return out;
}

bool Arg::has_value_help() const {
    return std::any_of(parser.possible.begin(), parser.possible.end(),
                       [](const PossibleValue& v) { return v.has_help(); });
}

// Leaves the group optional and lets its members be combined. The member ids are resolved later,
// when check_unique rejects any that the command lacks.
ArgGroup ArgGroup::of(std::string id, std::vector<std::string> members) {
    ArgGroup g;
    g.id = std::move(id);
    g.members = std::move(members);
    return g;
}

// ---- Command ----------------------------------------------------------------

Command::Command(std::string n) : name(std::move(n)) {}

#define TESSARIN_CMD_SETTER(method, type, statement) \
    Command Command::method(type v)&& {              \
        statement;                                   \
        return std::move(*this);                     \
    }
TESSARIN_CMD_SETTER(with_alias, std::string, aliases.push_back(std::move(v)))
TESSARIN_CMD_SETTER(with_about, std::string, about = std::move(v))
TESSARIN_CMD_SETTER(with_version, std::string, version = std::move(v))
TESSARIN_CMD_SETTER(with_labels, Labels, labels = std::make_shared<const Labels>(std::move(v)))
TESSARIN_CMD_SETTER(with_term_width, std::size_t, term_width = v)
TESSARIN_CMD_SETTER(arg, Arg, args.push_back(std::move(v)))
TESSARIN_CMD_SETTER(group, ArgGroup, groups.push_back(std::move(v)))
TESSARIN_CMD_SETTER(subcommand, Command, subcommands.push_back(std::move(v)))
#undef TESSARIN_CMD_SETTER

Command Command::mark_subcommand_required() && {
    subcommand_required = true;
    return std::move(*this);
}
Command Command::mark_arg_required_else_help() && {
    arg_required_else_help = true;
    return std::move(*this);
}
Command Command::mark_hidden() && {
    hidden = true;
    return std::move(*this);
}

// Returns the first match, or null. The pointer leads into args, so adding an argument afterwards
// may invalidate it.
const Arg* Command::find_arg(std::string_view id) const {
    for (const auto& a : args)
        if (a.id == id) return &a;
    return nullptr;
}

Arg* Command::find_arg(std::string_view id) {
    for (auto& a : args)
        if (a.id == id) return &a;
    return nullptr;
}

const Arg* Command::find_long(std::string_view n) const {
    for (const auto& a : args)
        if (a.long_name && *a.long_name == n) return &a;
    return nullptr;
}

const Arg* Command::find_short(char c) const {
    for (const auto& a : args)
        if (a.short_name && *a.short_name == c) return &a;
    return nullptr;
}

// Tests each subcommand's name and aliases before moving to the next, so an alias of an earlier
// subcommand wins over the same word as a later one's name.
const Command* Command::find_subcommand(std::string_view word) const {
    for (const auto& s : subcommands) {
        if (s.name == word) return &s;
        if (std::find(s.aliases.begin(), s.aliases.end(), word) != s.aliases.end()) return &s;
    }
    return nullptr;
}

Command* Command::find_subcommand(std::string_view word) {
    // Casting const away is sound here because this overload runs on a non-const command, whose
    // subcommands are non-const too.
    return const_cast<Command*>(std::as_const(*this).find_subcommand(word));
}

std::vector<const Arg*> Command::positionals() const {
    std::vector<const Arg*> out;
    for (const auto& a : args)
        if (a.is_positional()) out.push_back(&a);
    return out;
}

bool Command::has_long_help() const {
    return std::any_of(args.begin(), args.end(), [](const Arg& a) {
        // Hidden arguments do not count, nor does help on possible values that are themselves
        // hidden from the output.
        return !a.hidden && (a.long_help || (!a.hide_possible_values && a.has_value_help()));
    });
}

const Styles& Command::effective_styles() const {
    static const Styles defaults{};
    return styles ? *styles : defaults;
}

const Labels& Command::effective_labels() const {
    static const Labels defaults{};
    // The command's own labels come first, then those of its wording, then the built-in defaults.
    // finish leaves labels null when a wording is to supply them, so that the second step is
    // reached.
    if (labels) return *labels;
    return wording ? *wording->labels() : defaults;
}

const std::string& Command::program_name() const { return display_name ? *display_name : name; }

// ---- finishing ----------------------------------------------------------------

namespace {

// The report names the check that found the fault.
[[noreturn]] void definition_fault(const Command& cmd, const std::string& what,
                                   std::source_location where = std::source_location::current()) {
    throw crash::InternalError("command definition '" + cmd.name + "': " + what, where);
}

void check_unique(const Command& cmd) {
    // A propagated argument was checked where it is declared, and clashes
    // with this command's own names as it was copied in: only the names
    // declared here are compared with each other.
    std::set<std::string_view> ids, longs;
    std::set<char> shorts;
    for (const auto& a : cmd.args) {
        // These two loops also cover propagated copies. If a global "json" conflicts with "plain",
        // every command that receives the copy needs an argument "plain" as well, or it is
        // rejected here.
        for (const auto& other : a.conflicts_with)
            if (!cmd.find_arg(other)) definition_fault(cmd, "conflict with unknown id " + other);
        for (const auto& other : a.overrides_with)
            if (!cmd.find_arg(other)) definition_fault(cmd, "override of unknown id " + other);
        if (a.propagated) continue;
        if (a.id.empty()) definition_fault(cmd, "argument without id");
        if (!ids.insert(a.id).second) definition_fault(cmd, "duplicate argument id " + a.id);
        // The built-in flags are already in args at this point, so a caller's argument with short
        // name 'h' and an id other than "help" is reported as a duplicate.
        if (a.long_name && !longs.insert(*a.long_name).second)
            definition_fault(cmd, "duplicate long name " + *a.long_name);
        if (a.short_name && !shorts.insert(*a.short_name).second)
            definition_fault(cmd, std::string{"duplicate short name "} + *a.short_name);
        if (a.env && !a.takes_value()) definition_fault(cmd, "environment binding on flag " + a.id);
        if (a.is_positional() && a.global) definition_fault(cmd, "global positional " + a.id);
    }
    for (const auto& g : cmd.groups)
        for (const auto& m : g.members)
            if (!cmd.find_arg(m)) definition_fault(cmd, "group member unknown: " + m);
}

// Setting is_help_command makes finish_command skip the globals and the help flag for this
// command. The positional is repeatable so that it can collect a path of several words, such as
// "keys revoke".
Command make_help_command(const Labels& labels) {
    Command help{std::string{kHelpCommandName}};
    help.about = labels.help_command;
    help.is_help_command = true;
    Arg target = Arg::positional("subcommand").with_value_name("COMMAND").repeatable();
    target.help = labels.help_command_arg;
    help.args.push_back(std::move(target));
    return help;
}

}  // namespace

/// What finishing a command below a finished one takes from above: the
/// globals to copy in and what the commands above hand down.
struct PendingFinish {
    std::string parent_usage;
    // Owned copies, unlike the pointers used when recursing: the command may be finished long
    // after the call that created this, so nothing here depends on the parent's args staying in
    // place.
    std::vector<Arg> inherited;
    std::shared_ptr<const Labels> labels;
    std::shared_ptr<const Wording> wording;
    std::optional<Styles> styles;
    std::optional<std::size_t> width;
    term::EnvLookup env;
};

namespace {

// Finishes one command and then, when `deep` is set, everything below it; otherwise the direct
// subcommands get a PendingFinish. The order matters: environment values are read before globals
// are passed down, built-ins are added before the check, and the command's own globals are
// collected last.
void finish_command(Command& cmd, const std::string& parent_usage, bool is_root,
                    const std::vector<const Arg*>& inherited, const std::shared_ptr<const Labels>& labels,
                    const std::shared_ptr<const Wording>& wording, const std::optional<Styles>& styles,
                    std::optional<std::size_t> width, const term::EnvLookup& env, bool deep) {
    // A definition with a wording and no labels asks for them when shown; the
    // built-in texts below are the defaults until the command is worded.
    static const Labels defaults{};
    // Labels and wording replace whatever a subcommand had set itself, whereas styles and width
    // below are inherited just where the command has none of its own.
    cmd.labels = labels;
    cmd.wording = wording;
    const Labels& texts = labels ? *labels : defaults;
    if (!cmd.styles) cmd.styles = styles;
    if (!cmd.term_width) cmd.term_width = width;
    // A subcommand "revoke" under the usage name "tool keys" becomes "tool keys revoke". The root
    // uses its display name if it has one.
    cmd.usage_name = is_root ? cmd.program_name() : parent_usage + ' ' + cmd.name;

    // The bound variables are read once, now; an empty one counts as unset.
    for (auto& a : cmd.args) {
        // Inherited globals are not in args yet. Their copies arrive with the env_value read at
        // the defining command, so the variable is not looked up again for each command.
        if (!a.env) continue;
        auto value = env ? env(*a.env) : std::nullopt;
        if (value && !value->empty()) a.env_value = std::move(value);
    }

    if (!cmd.is_help_command) {
        // The globals above, the help flag and the version flag.
        cmd.args.reserve(cmd.args.size() + inherited.size() + 2);
        for (const Arg* g : inherited) {
            // A command's own argument with the same id takes precedence here. The global still
            // stays in the list handed further down.
            if (cmd.find_arg(g->id)) continue;
            Arg copy = *g;
            // The mark keeps check_unique from testing the copy's names again and keeps the copy
            // from being passed on a second time as one of this command's own globals.
            copy.propagated = true;
            // Compares with the command's own arguments and the globals copied so far. With a
            // global "json" on -j above and a local "jobs" on -j, the definition is rejected.
            if ((copy.short_name && cmd.find_short(*copy.short_name)) ||
                (copy.long_name && cmd.find_long(*copy.long_name)))
                definition_fault(cmd, "global option clashes with " + copy.id);
            cmd.args.push_back(std::move(copy));
        }
        // A definition can supply its own argument with the id "help"; then no built-in flag is
        // added, and its texts are replaced below just when its action is ArgAction::help.
        if (!cmd.find_arg("help")) {
            Arg help = Arg::flag("help").with_short('h').with_long("help");
            help.action = ArgAction::help;
            cmd.args.push_back(std::move(help));
        }
        if (is_root && cmd.version && !cmd.find_arg("version")) {
            Arg version = Arg::flag("version").with_short(kVersionShort).with_long(std::string{kVersionLong});
            version.action = ArgAction::version;
            version.help = texts.version_flag;
            cmd.args.push_back(std::move(version));
        }
        // The help flag's text depends on whether help has a long form.
        if (Arg* help = cmd.find_arg("help"); help && help->action == ArgAction::help) {
            // Asked once the globals are in, since one of them may bring the long text. It must
            // also come before long_help is set below, because that makes the help flag itself
            // count as having a long form.
            if (cmd.has_long_help()) {
                help->help = texts.help_flag_short;
                help->long_help = texts.help_flag_long;
            } else {
                help->help = texts.help_flag;
            }
        }
        // Skipped when a subcommand already answers to "help" by name or alias. The added command
        // has no subcommands, so it gets no help command of its own.
        if (!cmd.subcommands.empty() && !cmd.find_subcommand(kHelpCommandName))
            cmd.subcommands.push_back(make_help_command(texts));
    }
    // Runs after the copies and built-ins are in place, so that references to them resolve and
    // clashes with them are found.
    check_unique(cmd);
    cmd.pending = nullptr;
    cmd.finished = true;
    if (cmd.subcommands.empty()) return;

    // The commands below take copies of these: this command's arguments stay
    // where they are while they are finished.
    std::vector<const Arg*> passed = inherited;
    for (const auto& a : cmd.args)
        if (a.global && !a.propagated) passed.push_back(&a);
    if (deep) {
        for (auto& sub : cmd.subcommands)
            finish_command(sub, cmd.usage_name, false, passed, labels, wording, cmd.styles, cmd.term_width, env, true);
        return;
    }
    // One object serves all the subcommands; each releases its share when it is finished.
    auto later = std::make_shared<PendingFinish>();
    later->parent_usage = cmd.usage_name;
    later->inherited.reserve(passed.size());
    for (const Arg* a : passed) later->inherited.push_back(*a);
    later->labels = labels;
    later->wording = wording;
    later->styles = cmd.styles;
    later->width = cmd.term_width;
    later->env = env;
    for (auto& sub : cmd.subcommands)
        if (!sub.finished) sub.pending = later;
}

std::shared_ptr<const Labels> root_labels(const Command& root) {
    // Null is returned just for a wording without labels, which tells effective_labels to ask the
    // wording. With neither, one default set is created here and shared by all commands.
    return root.labels || root.wording ? root.labels : std::make_shared<const Labels>();
}

}  // namespace

// After finish_top this returns at once, because the root already counts as finished; the commands
// below then still need finish_pending.
void finish(Command& root, const term::EnvLookup& env) {
    if (root.finished) return;
    finish_command(root, {}, true, {}, root_labels(root), root.wording, root.styles, root.term_width, env, true);
}

void finish_top(Command& root, const term::EnvLookup& env) {
    if (root.finished) return;
    finish_command(root, {}, true, {}, root_labels(root), root.wording, root.styles, root.term_width, env, false);
}

void finish_pending(Command& cmd) {
    // Commands have to be finished from the top down: after finish_top on "tool", "keys" comes
    // before "revoke". Called on "revoke" first, this does nothing, as its pending is set when
    // "keys" is finished.
    if (cmd.finished || !cmd.pending) return;
    // Holds its own share because finish_command clears cmd.pending, which could otherwise free
    // the object while the references and pointers taken from it are still in use.
    const std::shared_ptr<const PendingFinish> from = cmd.pending;
    std::vector<const Arg*> inherited;
    inherited.reserve(from->inherited.size());
    for (const Arg& a : from->inherited) inherited.push_back(&a);
    finish_command(cmd, from->parent_usage, false, inherited, from->labels, from->wording, from->styles, from->width,
                   from->env, false);
}

void word_all(Command& cmd) {
    // Taking the wording out first keeps it alive during the call and means a second word_all does
    // not word the command again. The commands below are visited even if this one had no wording.
    if (const auto wording = std::move(cmd.wording)) {
        cmd.wording = nullptr;
        wording->word(cmd);
    }
    for (auto& sub : cmd.subcommands) word_all(sub);
}

}  // namespace tessarin::cli
