/*
 * Builds the help text, usage line and version line of a command as strings and leaves the
 * printing to the caller. render_help expands a template; its list placeholders turn arguments and
 * subcommands into entries of a styled name, the name's width and plain help lines. A layout
 * function then places the help beside or below the names, and all wrapping ends in wrap_line.
 * Styled text carries escape sequences, so columns are measured with display_width, which strips
 * them, and not by string length. The functions share no mutable state, but several helpers return
 * views or pointers into their input, which must outlive the result.
 */
#include "src/cli/help.hpp"

#include <algorithm>
#include <optional>
#include <sstream>

#include "platform/utf8_text.hpp"
#include "term/width.hpp"

namespace tessarin::cli {
namespace {

// Also the column to which wrap_closing moves a second column that would leave too little room.
constexpr std::size_t kNextLineIndent = 10;
// The continuation of a closing line that has no second column.
constexpr std::size_t kClosingHang = 2;
// The fewest columns a second column of the closing lines keeps.
constexpr std::size_t kSecondColumnRoom = 30;

std::string spaces(std::size_t n) { return std::string(n, ' '); }

// Splits at line feeds, keeping empty lines.
std::vector<std::string_view> split_lines(std::string_view text) {
    // The views point into `text`. Empty text gives one empty line, and text that ends in a line
    // feed gives an empty last line, so the result has at least one element.
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const auto nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}

// Cuts a word into pieces of at most `room` columns, at character
// boundaries. A styled word stays whole: its escapes would be cut.
std::vector<std::string_view> cut_word(std::string_view word, std::size_t room) {
    std::vector<std::string_view> pieces;
    // A word containing an escape comes back as one piece even if it is wider than `room`, so a
    // styled word can run past the width.
    if (word.find('\x1b') != std::string_view::npos) return {word};
    std::size_t start = 0;
    std::size_t used = 0;
    for (std::size_t pos = 0; pos < word.size();) {
        std::size_t next = pos;
        // Decoding moves `next` past the character, and the loop advances by that amount.
        const std::size_t w = term::display_width(platform::decode_utf8_lossy(word, next));
        // `pos > start` keeps a piece from being empty: a character wider than `room` still gets a
        // piece of its own. With room 4, "abcdef" becomes "abcd" and "ef".
        if (used + w > room && pos > start) {
            pieces.push_back(word.substr(start, pos - start));
            start = pos;
            used = 0;
        }
        used += w;
        pos = next;
    }
    pieces.push_back(word.substr(start));
    return pieces;
}

// Wraps one line of text into lines of at most `width` columns, breaking at
// blanks; only a word wider than a whole line is cut. Blanks between words
// are kept, except at a break; continuation lines get the line's own indent
// plus `hang` blanks.
std::vector<std::string> wrap_line(std::string_view line, std::size_t width, std::size_t hang) {
    // Builds `current` word by word and pushes it when the next word does not fit. At least one
    // line comes back, even for empty input, and callers rely on this when they take front() of
    // the result.
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t lead = i;
    // The line's own leading blanks are consumed here, so the first word meets a gap of 0 and the
    // indent is not counted twice.
    std::string current = spaces(lead);
    std::size_t current_width = lead;
    bool has_word = false;
    // Starts a continuation line. Clearing `has_word` makes the next word skip its gap, which is
    // how the blanks at a break disappear.
    const auto break_line = [&] {
        out.push_back(std::move(current));
        current = spaces(lead + hang);
        current_width = lead + hang;
        has_word = false;
    };
    while (i < line.size()) {
        std::size_t gap = 0;
        while (i < line.size() && line[i] == ' ') {
            ++gap;
            ++i;
        }
        // Blanks after the last word are dropped here.
        if (i >= line.size()) break;
        const auto end = line.find(' ', i);
        std::string_view word = line.substr(i, end == std::string_view::npos ? line.size() - i : end - i);
        i += word.size();
        std::size_t w = display_width(word);
        // A break needs a word on the line already; otherwise a word that is too wide would leave
        // a line of nothing but indent before it.
        if (has_word && current_width + gap + w > width) break_line();
        if (has_word) {
            current += spaces(gap);
            current_width += gap;
        } else if (current_width + w > width) {
            // The first piece stands after the current indent and the later ones after lead +
            // hang, so the wider of the two sets the room for all pieces. With width 10, lead 2
            // and hang 2, a plain word of 20 columns gets room 6 and is cut into 6, 6, 6 and 2.
            const std::size_t indent = std::max(current_width, lead + hang);
            const auto pieces = cut_word(word, width > indent ? width - indent : 1);
            for (std::size_t k = 0; k + 1 < pieces.size(); ++k) {
                current += pieces[k];
                break_line();
            }
            // The last piece stays on the open line as an ordinary word, so the words that follow
            // can share that line with it.
            word = pieces.back();
            w = display_width(word);
        }
        current += word;
        current_width += w;
        has_word = true;
    }
    out.push_back(std::move(current));
    return out;
}

std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    // The first line is recognised by its address and not by `out` being empty, so an empty first
    // line still gets its line feed.
    for (const auto& l : lines) out += (&l == lines.data() ? "" : "\n") + l;
    return out;
}

// Text of several lines, each wrapped to `width`.
std::string wrap_text(std::string_view text, std::size_t width) {
    std::vector<std::string> lines;
    for (auto line : split_lines(text))
        for (auto& piece : wrap_line(line, width, 0)) lines.push_back(std::move(piece));
    return join_lines(lines);
}

// Text that goes on after `column` columns of its line: its continuation
// lines start at that column.
std::string wrap_from(std::size_t column, std::string_view text, std::size_t width) {
    // The padding stands in for what the caller has already written: wrap_line takes it as the
    // line's own indent and repeats it on continuation lines. It is then removed from the first
    // line. After a heading of 7 columns, the continuation lines start at column 7.
    auto lines = wrap_line(spaces(column) + std::string{text}, width, 0);
    lines.front().erase(0, column);
    return join_lines(lines);
}

// One line of help text; `hang` indents its wrapped continuation lines (the
// entries of a possible-values block continue under their help text).
struct Line {
    std::string text;
    std::size_t hang = 0;
};

using Lines = std::vector<Line>;

void add_text(Lines& lines, std::string_view text) {
    for (auto l : split_lines(text)) lines.push_back({std::string{l}, 0});
}

// The columns of the widest word of the lines, with the indent of the line
// it may stand on.
std::size_t widest_word(const Lines& lines) {
    // The hang is added to each word, even one that would stand on the first line, so the result
    // may be larger than needed but not too small. It is 0 for no lines.
    std::size_t widest = 0;
    for (const auto& line : lines) {
        std::istringstream words{line.text};
        for (std::string word; words >> word;) widest = std::max(widest, line.hang + display_width(word));
    }
    return widest;
}

// Wraps the lines; every produced line is prefixed by `indent` blanks except
// the very first when `first_inline` is set.
std::string wrap_block(const Lines& lines, std::size_t indent, std::size_t width, bool first_inline) {
    std::string out;
    // A block on lines of its own moves left as far as its widest word needs
    // to stay whole (an address, say, in a narrow terminal).
    const std::size_t widest = widest_word(lines);
    // With width 40, indent 10 and a widest word of 35 columns, the indent becomes 5. It becomes 0
    // when the word is as wide as the width or wider. Inline blocks keep their indent because
    // their first line already stands at that column.
    if (!first_inline && indent + widest > width) indent = width > widest ? width - widest : 0;
    // Text gets at least 10 columns, even if that runs past the width. The comparison also keeps
    // the unsigned subtraction from wrapping around when the indent exceeds the width.
    const std::size_t avail = width > indent + 10 ? width - indent : 10;
    bool first = true;
    for (const auto& line : lines) {
        for (auto& piece : wrap_line(line.text, avail, line.hang)) {
            if (!first) out += '\n';
            // Empty pieces get no indent, so separator lines carry no trailing blanks. The first
            // inline piece gets none either, as the caller has already padded up to it.
            if (!(first && first_inline) && !piece.empty()) out += spaces(indent);
            out += piece;
            first = false;
        }
    }
    return out;
}

// One row of a list. `spec` contains escapes, so its visible columns are kept in `width` for the
// padding; an empty `help` means that nothing is written after the name.
struct Entry {
    std::string spec;  // styled
    std::size_t width;
    Lines help;  // plain
};

// "<NAME>" when required, "[NAME]" otherwise; "..." when it repeats.
std::string placeholder_word(const Arg& a) {
    const std::string name = a.placeholder();
    std::string out = a.required ? '<' + name + '>' : '[' + name + ']';
    if (a.action == ArgAction::append) out += "...";
    return out;
}

// Builds the text twice, once plain for measuring and once styled for output; both go through
// `add` so that they cannot drift apart. With placeholder F, "-o, --out <F>" measures 13 columns.
std::pair<std::string, std::size_t> arg_spec(const Arg& a, const Styles& st) {
    std::string plain;
    std::string styled;
    auto add = [&](const std::string& text, const term::TextStyle& style) {
        plain += text;
        styled += style.paint(text);
    };
    if (a.is_positional()) {
        add(placeholder_word(a), st.literal);
        return {styled, display_width(plain)};
    }
    if (a.short_name) {
        add(std::string{'-', *a.short_name}, st.literal);
        if (a.long_name) add(", ", term::TextStyle{});
    } else {
        // Four blanks take the place of "-x, ", so long names line up whether or not there is a
        // short one.
        add("    ", term::TextStyle{});
    }
    if (a.long_name) add("--" + *a.long_name, st.literal);
    if (a.takes_value()) {
        add(a.require_equals ? "=" : " ", term::TextStyle{});
        add('<' + a.placeholder() + '>', st.placeholder);
    }
    return {styled, display_width(plain)};
}

// The bracketed notes joined by single blanks, or an empty string when none applies.
// `with_possible` is false when the caller lists the values as a block of their own, which would
// otherwise show them twice.
std::string notes(const Arg& a, const Labels& labels, bool with_possible) {
    std::vector<std::string> parts;
    // The variable's value is never shown: it may hold a secret.
    if (a.env && !a.hide_env) parts.push_back('[' + labels.env_note + ": " + *a.env + ']');
    if (a.default_value && !a.hide_default_value)
        parts.push_back('[' + labels.default_note + ": " + *a.default_value + ']');
    if (with_possible && a.parser.is_list() && !a.hide_possible_values) {
        std::string names;
        for (const auto& v : a.parser.possible) {
            if (!names.empty()) names += ", ";
            names += v.name;
        }
        parts.push_back('[' + labels.possible_values_note + ": " + names + ']');
    }
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : " ") + p;
    return out;
}

// The short form puts help and notes into one run of text. The long form prefers `long_help` and
// sets the values block and the notes apart with empty lines, which are added only when something
// stands before them.
Entry arg_entry(const Arg& a, const Styles& st, const Labels& labels, bool long_form) {
    auto [spec, width] = arg_spec(a, st);
    Entry e{std::move(spec), width, {}};
    if (!long_form) {
        std::string text = a.help.value_or("");
        const std::string n = notes(a, labels, true);
        if (!n.empty()) text += (text.empty() ? "" : " ") + n;
        if (!text.empty()) add_text(e.help, text);
        return e;
    }
    const std::string text = a.long_help ? *a.long_help : a.help.value_or("");
    if (!text.empty()) add_text(e.help, text);
    const bool block = a.has_value_help() && !a.hide_possible_values;
    if (block) {
        std::size_t longest = 0;
        for (const auto& v : a.parser.possible) longest = std::max(longest, display_width(v.name));
        if (!e.help.empty()) e.help.push_back({});
        e.help.push_back({labels.possible_values, 0});
        for (const auto& v : a.parser.possible) {
            // The hang is "- ", the longest name, a colon and one blank, which is where the value
            // help starts. For "auto" and "always" the longest is 6 and the hang 10: "- auto:" is
            // followed by three blanks and "- always:" by one, so both help texts begin at column
            // 10.
            Line line{"- " + v.name, longest + 4};
            if (v.help) line.text += ':' + spaces(longest - display_width(v.name) + 1) + *v.help;
            e.help.push_back(std::move(line));
        }
    }
    const std::string n = notes(a, labels, !block);
    if (!n.empty()) {
        if (!e.help.empty()) e.help.push_back({});
        e.help.push_back({n, 0});
    }
    return e;
}

// One decision between beside and below covers the whole list, so a single long name or wide help
// word moves the help of all entries.
std::string layout_columns(const std::vector<Entry>& entries, std::size_t width) {
    std::size_t col = 0;
    for (const auto& e : entries) col = std::max(col, e.width);
    // Two blanks of margin, the widest name and two blanks of gap. A widest name of 20 gives
    // column 24: at width 80 the limit is 32 and help may stand beside the names, while at width
    // 50 the limit is 20 and it goes below.
    const std::size_t help_col = 2 + col + 2;
    std::size_t widest = 0;
    for (const auto& e : entries) widest = std::max(widest, widest_word(e.help));
    // Help goes under the names when the column is far right or too narrow for a word.
    const bool next_line = help_col > width * 2 / 5 || help_col + widest > width;
    std::string out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (i > 0) out += '\n';
        out += "  " + e.spec;
        if (e.help.empty()) continue;
        if (next_line) {
            out += '\n' + wrap_block(e.help, kNextLineIndent, width, false);
        } else {
            // Pads by the measured width and not by the length of `spec`, whose escapes take no
            // columns.
            out += spaces(col - e.width + 2);
            out += wrap_block(e.help, help_col, width, true);
        }
    }
    return out;
}

// The long form: help stands below its name and an empty line separates the entries.
std::string layout_next_line(const std::vector<Entry>& entries, std::size_t width) {
    std::string out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (i > 0) out += "\n\n";
        out += "  " + e.spec;
        if (!e.help.empty()) out += '\n' + wrap_block(e.help, kNextLineIndent, width, false);
    }
    return out;
}

// Options in help order: the command's own by display order, then the global
// options it received, then the built-in flags.
std::vector<const Arg*> ordered_options(const Command& cmd) {
    // The sort key is the group, then the order within it. The pointers lead into `cmd.args` and
    // become invalid if that vector changes.
    std::vector<std::pair<std::pair<int, std::size_t>, const Arg*>> keyed;
    for (std::size_t i = 0; i < cmd.args.size(); ++i) {
        const Arg& a = cmd.args[i];
        if (a.is_positional() || a.hidden) continue;
        // Help and version are tested first, so a propagated one still lands in the last group.
        const int group = (a.action == ArgAction::help || a.action == ArgAction::version) ? 2 : a.propagated ? 1 : 0;
        // Without a display order the index in `cmd.args` serves, and positionals count towards
        // it. An option with display order 1 thus ties with an unnumbered one at index 1 in the
        // same group, and the stable sort keeps their order in `cmd.args`.
        keyed.push_back({{group, a.display_order.value_or(i)}, &a});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<const Arg*> out;
    out.reserve(keyed.size());
    for (const auto& k : keyed) out.push_back(k.second);
    return out;
}

std::string list_options(const Command& cmd, bool long_form) {
    std::vector<Entry> entries;
    for (const Arg* a : ordered_options(cmd))
        entries.push_back(arg_entry(*a, cmd.effective_styles(), cmd.effective_labels(), long_form));
    return long_form ? layout_next_line(entries, cmd.effective_width())
                     : layout_columns(entries, cmd.effective_width());
}

std::string list_positionals(const Command& cmd, bool long_form) {
    std::vector<Entry> entries;
    for (const Arg* a : cmd.positionals())
        if (!a->hidden) entries.push_back(arg_entry(*a, cmd.effective_styles(), cmd.effective_labels(), long_form));
    return long_form ? layout_next_line(entries, cmd.effective_width())
                     : layout_columns(entries, cmd.effective_width());
}

// Subcommands use the column layout in both forms of help. Aliases follow the description as a
// bracketed note.
std::string list_subcommands(const Command& cmd) {
    std::vector<Entry> entries;
    const Styles& st = cmd.effective_styles();
    const Labels& labels = cmd.effective_labels();
    for (const auto& sub : cmd.subcommands) {
        if (sub.hidden) continue;
        std::string text = sub.about.value_or("");
        if (!sub.aliases.empty()) {
            std::string names;
            for (const auto& a : sub.aliases) names += (names.empty() ? "" : ", ") + a;
            text += (text.empty() ? "[" : " [") + labels.aliases_note + ": " + names + ']';
        }
        Entry e{st.literal.paint(sub.name), display_width(sub.name), {}};
        if (!text.empty()) add_text(e.help, text);
        entries.push_back(std::move(e));
    }
    return layout_columns(entries, cmd.effective_width());
}

bool has_visible_positionals(const Command& cmd) {
    return std::any_of(cmd.args.begin(), cmd.args.end(), [](const Arg& a) { return a.is_positional() && !a.hidden; });
}

bool has_visible_subcommands(const Command& cmd) {
    return std::any_of(cmd.subcommands.begin(), cmd.subcommands.end(), [](const Command& c) { return !c.hidden; });
}

// Each section is checked for visible entries before it is added, so no heading stands without a
// list below it.
std::string all_args(const Command& cmd, bool long_form) {
    const Styles& st = cmd.effective_styles();
    const Labels& labels = cmd.effective_labels();
    std::vector<std::string> sections;
    if (has_visible_subcommands(cmd))
        sections.push_back(st.header.paint(labels.commands) + '\n' + list_subcommands(cmd));
    if (has_visible_positionals(cmd))
        sections.push_back(st.header.paint(labels.arguments) + '\n' + list_positionals(cmd, long_form));
    if (!ordered_options(cmd).empty())
        sections.push_back(st.header.paint(labels.options) + '\n' + list_options(cmd, long_form));
    std::string out;
    for (const auto& s : sections) out += (out.empty() ? "" : "\n\n") + s;
    return out;
}

// The closing lines (examples, exit codes): entries of a text and a second
// column, the second written beside the text or, after a text too long for
// its column, alone on the next line at that column.
struct ClosingEntry {
    // `text` and `second` are views into the closing text. `column` counts from the start of the
    // line, including `lead`, and means something only when `second` is set.
    std::size_t lead = 0;
    std::string_view text;
    std::optional<std::string_view> second;
    std::size_t column = 0;
};

std::vector<ClosingEntry> closing_entries(std::string_view text) {
    std::vector<ClosingEntry> entries;
    for (const auto line : split_lines(text)) {
        std::size_t lead = 0;
        while (lead < line.size() && line[lead] == ' ') ++lead;
        const std::string_view rest = line.substr(lead);
        // Two blanks or more open the second column.
        if (const auto gap = rest.find("  "); gap != std::string_view::npos) {
            // Blanks that merely end the line do not open a column; such a line falls through to
            // the cases below.
            const auto second = rest.find_first_not_of(' ', gap);
            if (second != std::string_view::npos) {
                // For "  foo -x    Does it" the lead is 2, the text takes 6 columns and the gap 4,
                // so the column is 12.
                entries.push_back(
                    {lead, rest.substr(0, gap), rest.substr(second), lead + display_width(rest.substr(0, second))});
                continue;
            }
        }
        // A line indented deeper than the text before it is that text's second column.
        if (!entries.empty() && !rest.empty() && !entries.back().text.empty() && !entries.back().second &&
            lead > entries.back().lead + 2) {
            // Only the first deeper line is taken, because `second` is set from then on; a further
            // one becomes an entry of its own. After a text at indent 2, a line at indent 12 is
            // taken as its second column, while one at indent 4 stands alone.
            entries.back().second = rest;
            entries.back().column = lead;
            continue;
        }
        // Empty lines become entries too, which preserves the spacing between groups of closing
        // lines.
        entries.push_back({lead, rest, std::nullopt, 0});
    }
    return entries;
}

std::string wrap_closing(std::string_view text, std::size_t width) {
    std::vector<std::string> lines;
    const auto add = [&](std::vector<std::string> wrapped) {
        for (auto& l : wrapped) lines.push_back(std::move(l));
    };
    for (const ClosingEntry& e : closing_entries(text)) {
        // A command line goes on a little to the right of where it starts.
        const std::string head = spaces(e.lead) + std::string{e.text};
        if (!e.second) {
            add(wrap_line(head, width, kClosingHang));
            continue;
        }
        // A second column too far right for its words moves to the left.
        const std::size_t column = e.column + kSecondColumnRoom <= width ? e.column : kNextLineIndent;
        // The blanks in front make wrap_line indent the continuation lines to the same column. At
        // width 60 a column of 40 would need 70, so `column` is 10 here.
        auto second = wrap_line(spaces(column) + std::string{*e.second}, width, 0);
        const std::size_t head_width = display_width(head);
        // Needs at least two blanks between the columns. The replaced characters are blanks of one
        // column each, so `head` takes up exactly the columns it displaces, however many bytes it
        // has. With column 30 and a head of 20 columns, 10 blanks remain.
        if (head_width + 2 <= column) {
            second.front().replace(0, head_width, head);
        } else {
            // The text goes in before the second column, which then starts on a line of its own.
            add(wrap_line(head, width, kClosingHang));
        }
        add(std::move(second));
    }
    return join_lines(lines);
}

// The optional parts bring their own line feeds: before-help ends with an empty line and
// after-help starts with one. What an absent part leaves at either end is trimmed by render_help.
constexpr std::string_view kDefaultTemplate =
    "{before-help}{about-with-newline}\n{usage-heading} {usage}\n\n{all-args}{after-help}";

}  // namespace

std::size_t display_width(std::string_view text) { return term::display_width(term::strip_styles(text)); }

term::StyledStr render_usage(const Command& cmd) {
    const Styles& st = cmd.effective_styles();
    std::string out = st.literal.paint(cmd.usage_name.empty() ? cmd.name : cmd.usage_name);
    // Visible optional options are summed up in one tag, while required ones are spelled out
    // below. Help and version alone do not bring up the tag.
    const bool options_tag = std::any_of(cmd.args.begin(), cmd.args.end(), [](const Arg& a) {
        return !a.is_positional() && !a.hidden && !a.required && a.action != ArgAction::help &&
               a.action != ArgAction::version;
    });
    if (options_tag) out += ' ' + st.placeholder.paint('[' + cmd.effective_labels().options_placeholder + ']');
    for (const auto& a : cmd.args) {
        if (a.is_positional() || !a.required || a.hidden) continue;
        // The short name is read without a check when there is no long one, so a required visible
        // option must have at least one of the two.
        std::string spec = st.literal.paint(a.long_name ? "--" + *a.long_name : std::string{'-', *a.short_name});
        if (a.takes_value()) spec += (a.require_equals ? "=" : " ") + st.placeholder.paint('<' + a.placeholder() + '>');
        out += ' ' + spec;
    }
    for (const Arg* a : cmd.positionals())
        if (!a->hidden) out += ' ' + st.placeholder.paint(placeholder_word(*a));
    if (has_visible_subcommands(cmd)) {
        const std::string& n = cmd.subcommand_value_name;
        out += ' ' + st.placeholder.paint(cmd.subcommand_required ? '<' + n + '>' : '[' + n + ']');
    }
    return term::StyledStr{out};
}

// Wraps the usage so that its continuation lines start below the command name and not below the
// heading.
term::StyledStr render_usage_with_heading(const Command& cmd) {
    const std::string heading = cmd.effective_styles().usage.paint(cmd.effective_labels().usage) + ' ';
    return term::StyledStr{heading + wrap_from(display_width(heading), render_usage(cmd).ansi, cmd.effective_width())};
}

std::string render_version(const Command& root) { return root.program_name() + ' ' + root.version.value_or("") + '\n'; }

term::StyledStr render_help(const Command& cmd, HelpMode mode) {
    if (cmd.wording) {
        // Only what this help shows is put into words, on a copy.
        Command worded = cmd;
        // Clearing the pointer ends the recursion: the second call takes the path below. The words
        // are filled in through the pointer of `cmd`, which itself stays unchanged.
        worded.wording = nullptr;
        cmd.wording->word(worded);
        return render_help(worded, mode);
    }
    // Full mode on a command without long help still uses the column layout. The choice of
    // `long_about` below depends on the mode and on its presence, not on this flag.
    const bool long_form = mode == HelpMode::full && cmd.has_long_help();
    const Styles& st = cmd.effective_styles();
    const Labels& labels = cmd.effective_labels();
    const std::optional<std::string>& about = mode == HelpMode::full && cmd.long_about ? cmd.long_about : cmd.about;
    const std::string_view tpl = cmd.help_template ? std::string_view{*cmd.help_template} : kDefaultTemplate;
    const std::size_t width = cmd.effective_width();

    std::string out;
    std::size_t i = 0;
    while (i < tpl.size()) {
        if (tpl[i] == '{') {
            const auto close = tpl.find('}', i);
            if (close != std::string_view::npos) {
                const std::string_view key = tpl.substr(i + 1, close - i - 1);
                bool known = true;
                if (key == "before-help") {
                    if (cmd.before_help) out += wrap_text(*cmd.before_help, width) + "\n\n";
                } else if (key == "about") {
                    if (about) out += wrap_text(*about, width);
                } else if (key == "about-with-newline") {
                    if (about) out += wrap_text(*about, width) + '\n';
                } else if (key == "usage-heading") {
                    out += st.usage.paint(labels.usage);
                } else if (key == "usage") {
                    // The usage continues whatever the template has put on the current line, so
                    // its column is measured from the last line feed in `out`, with escapes left
                    // out.
                    const auto line_start = out.rfind('\n');
                    const std::size_t column = display_width(
                        std::string_view{out}.substr(line_start == std::string::npos ? 0 : line_start + 1));
                    out += wrap_from(column, render_usage(cmd).ansi, width);
                } else if (key == "all-args") {
                    out += all_args(cmd, long_form);
                } else if (key == "subcommands") {
                    out += list_subcommands(cmd);
                } else if (key == "positionals") {
                    out += list_positionals(cmd, long_form);
                } else if (key == "options") {
                    out += list_options(cmd, long_form);
                } else if (key == "after-help") {
                    if (cmd.after_help) out += "\n\n" + wrap_closing(*cmd.after_help, width);
                } else if (key == "name") {
                    out += cmd.program_name();
                } else if (key == "bin") {
                    out += cmd.usage_name;
                } else if (key == "version") {
                    out += cmd.version.value_or("");
                } else if (key == "tab") {
                    out += "  ";
                } else {
                    // An unknown key is not an error. Its brace is copied as plain text and
                    // scanning resumes right after it, so in "{foo {name}" the inner placeholder
                    // is still expanded.
                    known = false;
                }
                if (known) {
                    i = close + 1;
                    continue;
                }
            }
        }
        // Also reached for a brace that has no closing partner.
        out += tpl[i++];
    }
    // Placeholders that came out empty leave blank lines at either end.
    const auto first = out.find_first_not_of('\n');
    // Output of nothing but line feeds is erased entirely, so the result is then the single line
    // feed added below.
    out.erase(0, first == std::string::npos ? out.size() : first);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    out += '\n';
    return term::StyledStr{out};
}

}  // namespace tessarin::cli
