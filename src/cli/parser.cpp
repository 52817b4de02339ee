/*
 * Parses the words of a command line against a tree of commands. parse_level() handles one command
 * and calls itself when a free word names a subcommand; the shared position pos_ lets the inner
 * level read on where the outer one stopped. When the words run out, finish_level() adds
 * environment values and defaults and checks the rules, innermost command first. Globals travel up
 * as the levels return, and run() copies them down again at the end. Help and version requests
 * leave by the same error path as refusals.
 */
#include "src/cli/parser.hpp"

#include <algorithm>
#include <stdexcept>

#include "platform/terminal_safe.hpp"
#include "platform/utf8_text.hpp"
#include "src/cli/help.hpp"
#include "src/base/suggest.hpp"
#include "src/base/crash.hpp"

namespace tessarin::cli {
namespace {

bool contains(const std::vector<std::string>& list, std::string_view id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

// Fills "{arg}" and "{usage}" in one pass, so a filled value is never read
// as a placeholder.
std::string fill_advice(std::string_view tpl, std::string_view arg, std::string_view usage) {
    std::string out;
    std::size_t i = 0;
    while (i < tpl.size()) {
        if (tpl.substr(i).starts_with("{arg}")) {
            out += arg;
            i += 5;
        } else if (tpl.substr(i).starts_with("{usage}")) {
            out += usage;
            i += 7;
        } else {
            // A brace that starts neither placeholder is copied like other text.
            out += tpl[i++];
        }
    }
    return out;
}

using Result = std::expected<void, ParseError>;

// The state of one command while its words are read; the rules are checked on it before its
// matches are handed out.
struct Level {
    const Command& cmd;
    ArgMatches m;
    std::vector<const Arg*> positionals;
    // Index of the positional that takes the next free word. An appending positional keeps the
    // index where it is and so takes the words that follow too.
    std::size_t next_positional = 0;
    // Once a positional has been filled, later free words are no longer tried as subcommand names.
    bool took_positional = false;
    // Set by "--". From then on words with a leading dash are free words, and subcommand names are
    // not looked up.
    bool trailing = false;

    explicit Level(const Command& c) : cmd(c), positionals(c.positionals()) {}

    const Arg* pending_positional() const {
        return next_positional < positionals.size() ? positionals[next_positional] : nullptr;
    }
};

// Serves one parse: pos_ moves forward and is not reset.
class Parser {
public:
    Parser(const Command& root, std::span<const std::string> words, bool may_finish)
        : root_(root), words_(words), may_finish_(may_finish) {}

    std::expected<ArgMatches, ParseError> run() {
        auto m = parse_level(root_);
        if (!m) return m;
        // Has to wait until all levels have returned, because a global given at the deepest level
        // reaches the root by then and not earlier.
        copy_globals_down(root_, *m);
        return m;
    }

private:
    const Command& root_;
    std::span<const std::string> words_;
    // The next unread word. Options take a separate value by moving it, and nested levels share
    // it.
    std::size_t pos_ = 0;
    /// The tree was handed over to change: a command left for later is
    /// finished when the words reach it.
    bool may_finish_ = false;

    // Makes a found subcommand ready for use. Null passes through, so the result of
    // find_subcommand can be handed in directly.
    const Command* reach(const Command* sub) const {
        if (sub == nullptr || sub->finished) return sub;
        if (!may_finish_) throw crash::InternalError("parse: the command definition is not finished");
        // Removes a const that the tree did not have at the start: may_finish_ is true just for
        // the parse overload that takes a changeable root.
        auto* open = const_cast<Command*>(sub);
        finish_pending(*open);
        return open;
    }

    // ---- errors ----------------------------------------------------------------

    static ParseError error(ErrorKind kind, const Command& cmd, bool with_usage = true) {
        // With with_usage false the caller appends the usage itself, which keeps it behind the
        // other context entries.
        ParseError e;
        e.kind = kind;
        if (with_usage) e.with(ContextKind::usage, render_usage_with_heading(cmd));
        return e;
    }

    // Builds the error for an option or word that nothing accepts, with at most one kind of hint:
    // a similar long option, else the advice to pass the word as a value.
    static ParseError unknown_argument(const Level& L, std::string_view word) {
        ParseError e;
        e.kind = ErrorKind::unknown_argument;
        e.with(ContextKind::invalid_arg, platform::to_valid_utf8(word));
        bool suggested = false;
        if (word.starts_with("--")) {
            std::string_view name = word.substr(2);
            // Compares the name without its value: "--colour=red" is looked up as "colour".
            // Without "=" the whole name stays.
            name = name.substr(0, name.find('='));
            std::vector<std::string_view> longs;
            for (const auto& a : L.cmd.args)
                if (a.long_name && !a.hidden) longs.push_back(*a.long_name);
            // similar_names returns positions in longs, so a hit is read back through the same
            // list.
            const auto near = suggest::similar_names(name, longs);
            if (!near.empty()) {
                e.with(ContextKind::suggested_arg, "--" + std::string{longs[near.front()]});
                suggested = true;
            }
        }
        // The advice makes sense just while a positional is still open to take the word. For "-5"
        // it proposes "-- -5".
        if (!suggested && word.starts_with('-') && L.pending_positional()) {
            const Styles& st = L.cmd.effective_styles();
            // Shown on a terminal only: what would steer it is left out.
            const std::string arg = platform::terminal_safe(platform::to_valid_utf8(word));
            const std::string text =
                fill_advice(L.cmd.effective_labels().pass_as_value, st.invalid.paint(arg), st.valid.paint("-- " + arg));
            e.with(ContextKind::suggested, std::vector<term::StyledStr>{term::StyledStr{text}});
        }
        e.with(ContextKind::usage, render_usage_with_heading(L.cmd));
        return e;
    }

    // Names are searched in cmd, while the usage line comes from usage_of. The two differ for
    // "help", where the search is in the target command but the usage shown is that of help
    // itself.
    static ParseError invalid_subcommand(const Command& cmd, std::string_view word, const Command& usage_of) {
        ParseError e;
        e.kind = ErrorKind::invalid_subcommand;
        e.with(ContextKind::invalid_subcommand, platform::to_valid_utf8(word));
        std::vector<std::string_view> names;
        for (const auto& s : cmd.subcommands)
            if (!s.hidden) names.push_back(s.name);
        std::vector<std::string> near;
        for (auto i : suggest::similar_names(word, names)) near.emplace_back(names[i]);
        if (!near.empty()) e.with(ContextKind::suggested_subcommand, std::move(near));
        e.with(ContextKind::usage, render_usage_with_heading(usage_of));
        return e;
    }

    // Naming the same argument as both the invalid and the prior one marks it as given twice.
    static ParseError repeated(const Level& L, const Arg& a) {
        ParseError e = error(ErrorKind::argument_conflict, L.cmd, false);
        e.with(ContextKind::invalid_arg, a.display());
        e.with(ContextKind::prior_arg, a.display());
        e.with(ContextKind::usage, render_usage_with_heading(L.cmd));
        return e;
    }

    static std::vector<std::string> possible_names(const Arg& a) {
        std::vector<std::string> names;
        names.reserve(a.parser.possible.size());
        for (const auto& v : a.parser.possible) names.push_back(v.name);
        return names;
    }

    // ---- values --------------------------------------------------------------

    static std::expected<std::any, ParseError> parse_value(const Command& cmd, const Arg& a, std::string_view word) {
        // A list parser compares exactly and needs no UTF-8 check: a match equals a known name,
        // and a word that fails is converted before it enters the error.
        if (a.parser.is_list()) {
            for (std::size_t i = 0; i < a.parser.possible.size(); ++i)
                if (a.parser.possible[i].name == word) return a.parser.from_choice(i);
            ParseError e;
            e.kind = ErrorKind::invalid_value;
            const std::string typed = platform::to_valid_utf8(word);
            e.with(ContextKind::invalid_arg, a.display());
            e.with(ContextKind::invalid_value, typed);
            std::vector<std::string> names = possible_names(a);
            // The views point into names, so names may be moved into the error just after the
            // suggestion has been copied out.
            std::vector<std::string_view> views(names.begin(), names.end());
            const auto near = suggest::similar_names(typed, views);
            if (!near.empty()) e.with(ContextKind::suggested_value, names[near.front()]);
            e.with(ContextKind::valid_value, std::move(names));
            return std::unexpected(std::move(e));
        }
        // Raw parsers take any bytes. For the others the check must not see invalid UTF-8, so the
        // word is refused first.
        if (!a.parser.raw && !platform::is_valid_utf8(word))
            return std::unexpected(error(ErrorKind::invalid_utf8, cmd));
        // A fault of the definition, not of the user, hence an exception instead of a ParseError.
        if (!a.parser.check) throw crash::InternalError("argument '" + a.id + "' has no value parser");
        auto r = a.parser.check(word);
        if (!r) {
            ParseError e;
            e.kind = ErrorKind::value_validation;
            e.with(ContextKind::invalid_arg, a.display());
            e.with(ContextKind::invalid_value, platform::to_valid_utf8(word));
            // Carries the check's own reason along, so that the message can explain the refusal.
            e.source = r.error();
            return std::unexpected(std::move(e));
        }
        return std::move(*r);
    }

    // Splits the word at the delimiter, if there is one, and appends each item as typed value and
    // raw text. Empty items count: with a comma "a,,b" gives three items and an empty word gives
    // one. The first bad item ends the work with its error.
    static Result store_values(const Command& cmd, const Arg& a, MatchedArg& slot, std::string_view word) {
        std::vector<std::string_view> items;
        if (a.value_delimiter) {
            std::size_t start = 0;
            while (true) {
                const auto at = word.find(*a.value_delimiter, start);
                // For "input,tex" the comma is at 5: the first item is characters 0 to 4, start
                // becomes 6, and the second search finds nothing and takes the rest.
                items.push_back(word.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
                if (at == std::string_view::npos) break;
                start = at + 1;
            }
        } else {
            items.push_back(word);
        }
        for (auto item : items) {
            auto v = parse_value(cmd, a, item);
            if (!v) return std::unexpected(std::move(v.error()));
            slot.values.push_back(std::move(*v));
            slot.raw.emplace_back(item);
        }
        return {};
    }

    // The slot for an occurrence of `a` given on the command line.
    static std::expected<MatchedArg*, ParseError> occurrence(Level& L, const Arg& a) {
        if (MatchedArg* existing = L.m.find_mut(a.id); existing && existing->source == ValueSource::command_line) {
            // A second occurrence adds to the same slot for an appending argument and is refused
            // as a repeat for the others.
            if (a.action != ArgAction::append) return std::unexpected(repeated(L, a));
            return existing;
        }
        // The later of two arguments that override each other wins.
        std::vector<std::string> dropped;
        // The ids are collected first and removed afterwards, since removing inside this loop
        // would change the list being walked. An override declared on either side is enough.
        for (const auto& [id, m] : L.m.args()) {
            if (m.source != ValueSource::command_line) continue;
            const Arg* other = L.cmd.find_arg(id);
            if (contains(a.overrides_with, id) || (other && contains(other->overrides_with, a.id)))
                dropped.push_back(id);
        }
        for (const auto& id : dropped) L.m.remove(id);
        // The pointer holds until the matches change again, so callers fill the slot straight
        // away.
        return &L.m.insert(a.id, ValueSource::command_line);
    }

    // Stores a free word in the positional p, under the same repeat and override rules as options.
    Result take_positional(Level& L, const Arg& p, std::string_view word) {
        auto slot = occurrence(L, p);
        if (!slot) return std::unexpected(std::move(slot.error()));
        if (auto r = store_values(L.cmd, p, **slot, word); !r) return r;
        // An appending positional stays current and collects further words; any other gives way to
        // the next one.
        if (p.action != ArgAction::append) ++L.next_positional;
        L.took_positional = true;
        return {};
    }

    // Decides whether the next word may serve as a separate value. A lone "-" may; "-5" or "--"
    // may just when the argument allows hyphen values.
    bool can_be_value(const Arg& a, const std::string& next) const {
        return next == "-" || !next.starts_with('-') || a.allow_hyphen_values;
    }

    // Acts on one recognised option. attached is the text joined to it, as in "--name=x" or "-nx",
    // and is_long selects the full help. The value may also be the next word, which is then
    // consumed here.
    Result handle_option(Level& L, const Arg& a, std::optional<std::string_view> attached, bool is_long) {
        switch (a.action) {
            case ArgAction::help: {
                ParseError e;
                e.kind = ErrorKind::display_help;
                e.message = render_help(L.cmd, is_long ? HelpMode::full : HelpMode::brief);
                // Returned as an error so that the parse stops here, before later words and the
                // required arguments are looked at.
                return std::unexpected(std::move(e));
            }
            case ArgAction::version: {
                ParseError e;
                e.kind = ErrorKind::display_version;
                // The version line is that of the root, whatever command the flag was given to.
                e.message = term::StyledStr{render_version(root_)};
                return std::unexpected(std::move(e));
            }
            case ArgAction::set_true: {
                // A flag takes no value, so "--flag=1" is refused instead of the text being
                // dropped.
                if (attached) {
                    ParseError e = error(ErrorKind::too_many_values, L.cmd, false);
                    e.with(ContextKind::invalid_arg, a.display());
                    e.with(ContextKind::invalid_value, platform::to_valid_utf8(*attached));
                    e.with(ContextKind::usage, render_usage_with_heading(L.cmd));
                    return std::unexpected(std::move(e));
                }
                auto slot = occurrence(L, a);
                if (!slot) return std::unexpected(std::move(slot.error()));
                (*slot)->values.assign(1, std::any{true});
                return {};
            }
            case ArgAction::set:
            case ArgAction::append:
                break;
        }
        std::string_view word;
        if (attached) {
            // Attached text counts even when empty: "--name=" hands an empty word to the value
            // check and does not take the next word.
            word = *attached;
        } else if (a.require_equals) {
            ParseError e = error(ErrorKind::no_equals, L.cmd, false);
            e.with(ContextKind::invalid_arg, a.display());
            e.with(ContextKind::usage, render_usage_with_heading(L.cmd));
            return std::unexpected(std::move(e));
        } else if (pos_ < words_.size() && can_be_value(a, words_[pos_])) {
            word = words_[pos_++];
        } else {
            // No value follows (or only an option): a value is required.
            ParseError e;
            e.kind = ErrorKind::invalid_value;
            e.with(ContextKind::invalid_arg, a.display());
            // An empty invalid value stands for one that was not given; the possible names go
            // along so that the message can list them.
            e.with(ContextKind::invalid_value, std::string{});
            e.with(ContextKind::valid_value, possible_names(a));
            e.with(ContextKind::usage, render_usage_with_heading(L.cmd));
            return std::unexpected(std::move(e));
        }
        // The slot is opened after the value is found, so a missing value is reported ahead of a
        // repeated option.
        auto slot = occurrence(L, a);
        if (!slot) return std::unexpected(std::move(slot.error()));
        return store_values(L.cmd, a, **slot, word);
    }

    // Reads a word such as "-vofile" letter by letter. If v is a flag and o takes a value, v is
    // set, and o then takes the rest, "file". An option with a value, help or version ends the
    // word.
    Result short_cluster(Level& L, const std::string& word) {
        for (std::size_t i = 1; i < word.size(); ++i) {
            const char c = word[i];
            // Bytes from 0x80 up belong to multi-byte characters, which cannot be short options.
            const Arg* a = (static_cast<unsigned char>(c) < 0x80) ? L.cmd.find_short(c) : nullptr;
            if (!a) {
                // The whole word goes to the positional just when its first letter is unknown;
                // further on, earlier letters have already been stored as flags.
                if (i == 1 && L.pending_positional() && L.pending_positional()->allow_hyphen_values)
                    return take_positional(L, *L.pending_positional(), word);
                // Widens the cut to a whole character, so that the error does not show half of
                // one. For a two-byte letter len becomes 2.
                std::size_t len = 1;
                while (!platform::is_char_boundary(word, i + len)) ++len;
                return std::unexpected(unknown_argument(L, '-' + word.substr(i, len)));
            }
            const std::string_view rest = std::string_view{word}.substr(i + 1);
            if (a->takes_value() || a->action == ArgAction::set_true) {
                std::optional<std::string_view> attached;
                // A leading "=" is a separator and is left out: "-o=x" and "-ox" both give "x".
                // For a flag just the form with "=" counts as attached text, because other letters
                // may be further flags.
                if (rest.starts_with('='))
                    attached = rest.substr(1);
                else if (!rest.empty() && a->takes_value())
                    attached = rest;
                // A flag with attached text goes this way too, so that handle_option can refuse
                // it.
                if (a->takes_value() || attached) return handle_option(L, *a, attached, false);
                if (auto r = handle_option(L, *a, std::nullopt, false); !r) return r;
                continue;
            }
            return handle_option(L, *a, std::nullopt, false);  // help or version
        }
        return {};
    }

    // `help [COMMAND]...`: the long help of the named command.
    std::expected<ArgMatches, ParseError> help_command(const Command& parent, const Command& help) {
        // Starts at the command that owns "help" and moves down one command per word, so "help
        // keys revoke" ends at revoke and a bare "help" shows the parent.
        const Command* target = &parent;
        while (pos_ < words_.size()) {
            const std::string& w = words_[pos_++];
            if (w.size() > 1 && w.starts_with('-')) {
                Level L(help);
                // Marks the positionals as used up, which keeps unknown_argument from advising to
                // pass the option behind "--".
                L.next_positional = L.positionals.size();
                return std::unexpected(unknown_argument(L, w));
            }
            // The command must be finished before its help can be rendered or its own subcommands
            // searched.
            const Command* sub = reach(target->find_subcommand(w));
            if (!sub) return std::unexpected(invalid_subcommand(*target, w, help));
            target = sub;
        }
        ParseError e;
        e.kind = ErrorKind::display_help;
        e.message = render_help(*target, HelpMode::full);
        return std::unexpected(std::move(e));
    }

    // ---- one command level ---------------------------------------------------

    std::expected<ArgMatches, ParseError> parse_level(const Command& cmd) {
        // Sorts each word in a fixed order: "--", long option, short options, subcommand,
        // positional. A word that fits nowhere is an error.
        Level L(cmd);
        while (pos_ < words_.size()) {
            const std::string& w = words_[pos_++];
            // The first "--" is dropped; a second one is an ordinary free word, as trailing is set
            // by then.
            if (!L.trailing && w == "--") {
                L.trailing = true;
                continue;
            }
            if (!L.trailing && w.starts_with("--")) {
                // Splits at the first "=", so "--set=a=b" gives the name "set" and the value
                // "a=b".
                const auto eq = w.find('=');
                const std::string_view name =
                    std::string_view{w}.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
                const Arg* a = cmd.find_long(name);
                Result r;
                if (a) {
                    std::optional<std::string_view> attached;
                    if (eq != std::string::npos) attached = std::string_view{w}.substr(eq + 1);
                    r = handle_option(L, *a, attached, true);
                } else if (L.pending_positional() && L.pending_positional()->allow_hyphen_values) {
                    // An unknown long option is kept whole, dashes included, when the open
                    // positional accepts hyphen values.
                    r = take_positional(L, *L.pending_positional(), w);
                } else {
                    return std::unexpected(unknown_argument(L, w));
                }
                if (!r) return std::unexpected(std::move(r.error()));
                continue;
            }
            // A lone "-" is too short to be an option and goes on as a free word.
            if (!L.trailing && w.size() > 1 && w.starts_with('-')) {
                if (auto r = short_cluster(L, w); !r) return std::unexpected(std::move(r.error()));
                continue;
            }
            // A free word: the first one may name a subcommand (exactly).
            if (!L.trailing && !L.took_positional && !cmd.subcommands.empty()) {
                if (const Command* sub = reach(cmd.find_subcommand(w))) {
                    // Checked before descending, because help needs the parent command as its
                    // starting point.
                    if (sub->is_help_command) return help_command(cmd, *sub);
                    // The inner level reads the remaining words and runs its own final checks, so
                    // its errors come before those of this command.
                    auto sm = parse_level(*sub);
                    if (!sm) return sm;
                    // Must come before the next line, which moves the inner result away.
                    merge_globals_up(L, *sub, *sm);
                    L.m.set_subcommand(sub->name, std::move(*sm));
                    // No words are left for this level, but its final checks below still run.
                    break;
                }
            }
            if (const Arg* p = L.pending_positional()) {
                if (auto r = take_positional(L, *p, w); !r) return std::unexpected(std::move(r.error()));
                continue;
            }
            // With subcommands and no positionals, a free word can just be a mistyped command
            // name, so that error is chosen. After "--", or when positionals exist, it is an
            // unexpected argument.
            if (!cmd.subcommands.empty() && L.positionals.empty() && !L.trailing)
                return std::unexpected(invalid_subcommand(cmd, w, cmd));
            return std::unexpected(unknown_argument(L, w));
        }
        if (auto r = finish_level(L); !r) return std::unexpected(std::move(r.error()));
        return std::move(L.m);
    }

    // A global given below the command that defines it travels up; the value
    // given later (deeper) wins.
    static void merge_globals_up(Level& L, const Command& sub, const ArgMatches& sm) {
        // Lifts values by one level per call. In between, the argument may itself be a propagated
        // copy, and the next return lifts it again until the defining command has it.
        for (const auto& [id, m] : sm.args()) {
            const Arg* a = sub.find_arg(id);
            if (!a || !a->propagated || m.source != ValueSource::command_line) continue;
            L.m.insert(id, ValueSource::command_line) = m;
        }
    }

    // Gives each chosen subcommand its parent's final value of a global, defaults and environment
    // included, so that a lookup at any level agrees.
    static void copy_globals_down(const Command& cmd, ArgMatches& m) {
        const std::string* name = m.subcommand_name();
        ArgMatches* sm = m.subcommand_matches_mut();
        if (!name || !sm) return;
        const Command* sub = cmd.find_subcommand(*name);
        if (!sub) return;
        for (const auto& a : sub->args) {
            if (!a.propagated) continue;
            if (const MatchedArg* pm = m.find(a.id)) {
                const MatchedArg copy = *pm;
                sm->insert(a.id, copy.source) = copy;
            } else {
                // The parent holds nothing for this global, so the inner entry goes as well.
                sm->remove(a.id);
            }
        }
        copy_globals_down(*sub, *sm);
    }

    // Values from the environment count as given; defaults do not.
    static bool given(const ArgMatches& m, std::string_view id) {
        const MatchedArg* a = m.find(id);
        return a && a->source != ValueSource::default_value;
    }

    // Completes a level in an order that matters: environment values first, so that they can
    // satisfy later rules, then help for an empty command and the missing subcommand, then
    // defaults, and last conflicts, groups and required arguments.
    static Result finish_level(Level& L) {
        const Command& cmd = L.cmd;
        // Bound variables stand in for absent arguments and count as given.
        for (const auto& a : cmd.args) {
            // Propagated copies are skipped, since the defining command fills the value and
            // copy_globals_down hands it on.
            if (a.propagated || !a.env_value || given(L.m, a.id)) continue;
            MatchedArg& slot = L.m.insert(a.id, ValueSource::environment);
            if (auto r = store_values(cmd, a, slot, *a.env_value); !r) return r;
        }
        const bool has_sub = L.m.subcommand_name() != nullptr;
        // A bound variable is enough to keep this help away, because its value has been stored
        // above with the environment as source.
        if (cmd.arg_required_else_help && !has_sub &&
            std::none_of(L.m.args().begin(), L.m.args().end(),
                         [](const auto& e) { return e.second.source != ValueSource::default_value; })) {
            ParseError e;
            e.kind = ErrorKind::display_help_on_missing_argument_or_subcommand;
            e.message = render_help(cmd, HelpMode::brief);
            return std::unexpected(std::move(e));
        }
        if (cmd.subcommand_required && !has_sub) {
            ParseError e;
            e.kind = ErrorKind::missing_subcommand;
            // Names the command that lacks a subcommand, not a word that was typed.
            e.with(ContextKind::invalid_subcommand, cmd.usage_name);
            std::vector<std::string> names;
            for (const auto& s : cmd.subcommands)
                if (!s.hidden) names.push_back(s.name);
            e.with(ContextKind::valid_subcommand, std::move(names));
            e.with(ContextKind::usage, render_usage_with_heading(cmd));
            return std::unexpected(std::move(e));
        }
        for (const auto& a : cmd.args) {
            if (a.propagated || L.m.contains(a.id)) continue;
            if (a.action == ArgAction::set_true) {
                // An absent flag is stored as false, so get_flag answers with a value instead of
                // none.
                L.m.insert(a.id, ValueSource::default_value).values.assign(1, std::any{false});
            } else if (a.default_value && a.takes_value()) {
                MatchedArg& slot = L.m.insert(a.id, ValueSource::default_value);
                // A default passes through the same splitting and checking as a typed word, so
                // with a comma as delimiter "a,b" gives two values.
                if (auto r = store_values(cmd, a, slot, *a.default_value); !r) return r;
            }
        }
        if (auto r = check_conflicts(L); !r) return r;
        if (auto r = check_groups(L); !r) return r;
        // The missing arguments are collected first, so that one error names them together.
        std::vector<std::string> missing;
        for (const auto& a : cmd.args)
            if (a.required && !a.propagated && !given(L.m, a.id)) missing.push_back(a.display());
        if (!missing.empty()) {
            ParseError e;
            e.kind = ErrorKind::missing_required_argument;
            e.with(ContextKind::invalid_arg, std::move(missing));
            e.with(ContextKind::usage, render_usage_with_heading(cmd));
            return std::unexpected(std::move(e));
        }
        return {};
    }

    static ParseError conflict(const Command& cmd, const Arg& a, const std::vector<std::string>& others) {
        ParseError e;
        e.kind = ErrorKind::argument_conflict;
        e.with(ContextKind::invalid_arg, a.display());
        // One opponent is stored as text and several as a list, so readers of prior_arg must
        // expect both forms.
        if (others.size() == 1)
            e.with(ContextKind::prior_arg, others.front());
        else
            e.with(ContextKind::prior_arg, others);
        e.with(ContextKind::usage, render_usage_with_heading(cmd));
        return e;
    }

    // Looks just at arguments typed on the command line: a bound variable or a default raises no
    // conflict here. The first stored argument with an opponent is reported together with all its
    // opponents.
    static Result check_conflicts(const Level& L) {
        std::vector<const Arg*> explicit_args;
        for (const auto& [id, m] : L.m.args())
            if (m.source == ValueSource::command_line)
                if (const Arg* a = L.cmd.find_arg(id)) explicit_args.push_back(a);
        for (const Arg* a : explicit_args) {
            std::vector<std::string> others;
            // A conflict declared by either of the two arguments counts, so a definition may state
            // it once.
            for (const Arg* b : explicit_args)
                if (b != a && (contains(a->conflicts_with, b->id) || contains(b->conflicts_with, a->id)))
                    others.push_back(b->display());
            if (!others.empty()) return std::unexpected(conflict(L.cmd, *a, others));
        }
        return {};
    }

    // Applies the group rules. Unlike check_conflicts, values from the environment count here,
    // because given() decides. Members must be ids of this command's arguments, since find_arg's
    // result is dereferenced.
    static Result check_groups(const Level& L) {
        for (const auto& g : L.cmd.groups) {
            std::vector<const Arg*> present;
            for (const auto& id : g.members)
                if (given(L.m, id)) present.push_back(L.cmd.find_arg(id));
            // The order is that of the group, not of the command line: with members a, b, c and
            // both b and c given, c is reported as conflicting with b.
            if (!g.multiple && present.size() > 1)
                return std::unexpected(conflict(L.cmd, *present[1], {present[0]->display()}));
            if (g.required && present.empty()) {
                // Any member would satisfy the group, so the error lists all of them.
                std::vector<std::string> names;
                names.reserve(g.members.size());
                for (const auto& id : g.members) names.push_back(L.cmd.find_arg(id)->display());
                ParseError e;
                e.kind = ErrorKind::missing_required_argument;
                e.with(ContextKind::invalid_arg, std::move(names));
                e.with(ContextKind::usage, render_usage_with_heading(L.cmd));
                return std::unexpected(std::move(e));
            }
        }
        return {};
    }
};

}  // namespace

// For a tree that must stay unchanged: a chosen subcommand that is not finished raises
// InternalError instead of being finished.
std::expected<ArgMatches, ParseError> parse(const Command& root, std::span<const std::string> words) {
    if (!root.finished) throw crash::InternalError("parse: the command definition is not finished");
    return Parser(root, words, false).run();
}

// Preferred by overload resolution for a changeable root. Commands left pending are finished in
// place as the words reach them, so the tree may differ afterwards.
std::expected<ArgMatches, ParseError> parse(Command& root, std::span<const std::string> words) {
    if (!root.finished) throw crash::InternalError("parse: the command definition is not finished");
    return Parser(root, words, true).run();
}

std::vector<std::string> words_from_argv(int argc, const char* const* argv) {
    std::vector<std::string> out;
    // Starts at 1 to leave out the program name; a null entry becomes an empty word, as a string
    // cannot be built from null.
    for (int i = 1; i < argc; ++i) out.emplace_back(argv[i] ? argv[i] : "");
    return out;
}

}  // namespace tessarin::cli
