/*
 * Turns a ParseError into the text the user sees and an exit code, then ends the process.
 * exit_on_parse_error gets the result from parse_failure_output and writes it: requested help or
 * version text with code 0, or for a refusal a JSON document or a text block with code 2.
 * localize_parse_error words the message for both forms, with styles for the block and a null
 * pointer for JSON. For the block, the strings in the context pass through terminal_safe before
 * the message is painted, and the finished block passes through it again around its colours. That
 * order matters, because colour sequences survive the second pass.
 */
#include "src/cli/error_report.hpp"

#include <cstdlib>
#include <mutex>
#include <unistd.h>

#include "platform/env.hpp"
#include "platform/terminal_safe.hpp"
#include "protocol/error.hpp"
#include "src/cli/definition.hpp"
#include "src/cli/localize.hpp"
#include "src/cli/option_values.hpp"
#include "src/base/error_output.hpp"
#include "l10n/render.hpp"
#include "protocol/value_excerpt.hpp"
#include "src/base/output.hpp"

namespace tessarin::cli {
namespace {

using l10n::StaticStr;

// A null styles pointer means plain text; the JSON form relies on this to get messages without
// colour sequences. The role is a pointer to a member of Styles, so callers name the style and
// need not check for null themselves.
std::string paint(const Styles* styles, const term::TextStyle Styles::*role, std::string_view text) {
    return styles ? (styles->*role).paint(text) : std::string{text};
}

// The English description of the kind, for errors without the values their
// message needs.
std::string fallback(const ParseError& e) { return std::string{e.kind_description()}; }

// A source that holds a Text is rendered through the message catalogue; any other gives its own
// display text. The source is dereferenced unchecked, so the caller has to test it for null.
std::string reason_of(const SourcePtr& source) {
    if (const auto* text = dynamic_cast<const ParseText*>(source.get())) return render_text_to_string(text->text());
    return source->display();
}

// The length of the colour sequence (ESC "[" digits and ";" "m") at `at`, or 0.
std::size_t colour_sequence_at(std::string_view text, std::size_t at) {
    // The first test keeps text[at + 1] within the text. ESC "[31m" gives 5, while ESC "[2J" gives
    // 0 because it ends in another letter, and so does a sequence cut off before its "m".
    if (at + 1 >= text.size() || text[at] != '\x1b' || text[at + 1] != '[') return 0;
    std::size_t end = at + 2;
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == ';')) ++end;
    return end < text.size() && text[end] == 'm' ? end + 1 - at : 0;
}

// `text` terminal-safe but for the colour sequences the block paints itself.
std::string safe_styled(std::string_view text) {
    // Walks the text and copies each colour sequence unchanged, while the stretches between them
    // go through terminal_safe. A sequence typed by the user would look the same as a painted one
    // here, which is why terminal_safe_copy has to treat the context before the block is built.
    std::string out;
    out.reserve(text.size());
    std::size_t plain_from = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const std::size_t length = colour_sequence_at(text, at);
        if (length == 0) continue;
        out += platform::terminal_safe(text.substr(plain_from, at - plain_from));
        out.append(text.substr(at, length));
        // Moves to the last byte of the sequence, as the loop adds one more. In "a" ESC "[31mb"
        // the sequence starts at 1 with length 5, so at becomes 5 and the next plain stretch
        // starts at 6.
        at += length - 1;
        plain_from = at + 1;
    }
    out += platform::terminal_safe(text.substr(plain_from));
    return out;
}

// A word from the command line as the text form shows it: at most
// protocol::kQuotedChars characters of it, without what would steer the terminal.
void make_shown(std::string& text) {
    // size() counts bytes, and a text has no more characters than bytes, so one within the limit
    // can skip the excerpt. The shortening comes first, so that the terminal treatment also covers
    // what the excerpt returns.
    if (text.size() > protocol::kQuotedChars) text = render_text_to_string(quoted_value(text));
    platform::terminal_safe_in_place(text);
}

// A copy of the error whose texts from the command line are shown safely.
ParseError terminal_safe_copy(const ParseError& e) {
    ParseError safe = e;
    // Strings and lists of strings are changed in place. Styled entries, such as the usage, are
    // left for safe_styled, because treating them here would also hit their colours. The source
    // stays untouched as well, so localize_parse_error handles its reason text itself.
    for (auto& [key, value] : safe.context) {
        if (auto* text = std::get_if<std::string>(&value)) make_shown(*text);
        if (auto* texts = std::get_if<std::vector<std::string>>(&value))
            for (auto& text : *texts) make_shown(text);
    }
    return safe;
}

// Chooses the wording by what the argument or subcommand clashes with. A prior argument equal to
// the argument itself means it was given twice; a different one is named; a list is printed one
// per line under a heading; with none of these the message speaks of other arguments in general. A
// subcommand names its counterpart only if that is a single string.
std::string conflict_message(const ParseError& e, const Styles* st) {
    const auto* prior = e.get(ContextKind::prior_arg);
    if (const auto* arg = e.get_as<std::string>(ContextKind::invalid_arg)) {
        const std::string a = paint(st, &Styles::invalid, *arg);
        if (prior) {
            if (const auto* p = std::get_if<std::string>(prior)) {
                if (*p == *arg) return render_text_to_string(Text::message("help-error-repeated").arg("arg", a));
                return render_text_to_string(
                    Text::message("help-error-conflict").arg("arg", a).arg("other", paint(st, &Styles::invalid, *p)));
            }
            if (const auto* list = std::get_if<std::vector<std::string>>(prior)) {
                std::string out = render_text_to_string(Text::message("help-error-conflict-list").arg("arg", a));
                for (const auto& item : *list) out += "\n  " + paint(st, &Styles::invalid, item);
                return out;
            }
        }
        return render_text_to_string(Text::message("help-error-conflict-others").arg("arg", a));
    }
    if (const auto* sub = e.get_as<std::string>(ContextKind::invalid_subcommand)) {
        const std::string s = paint(st, &Styles::invalid, *sub);
        if (prior)
            if (const auto* p = std::get_if<std::string>(prior))
                return render_text_to_string(Text::message("help-error-conflict-subcommand")
                                                 .arg("sub", s)
                                                 .arg("other", paint(st, &Styles::invalid, *p)));
        return render_text_to_string(Text::message("help-error-conflict-subcommand-others").arg("sub", s));
    }
    return fallback(e);
}

// Shared by the two errors that compare a number of values with a bound. bound_key says where the
// bound is stored in the context, and bound_name is the parameter the message expects, "min" or
// "expected". If any of the three values is missing, the English description is used.
std::string count_message(const ParseError& e, const Styles* st, StaticStr id, ContextKind bound_key,
                          StaticStr bound_name) {
    const auto* arg = e.get_as<std::string>(ContextKind::invalid_arg);
    const auto* actual = e.get_as<std::int64_t>(ContextKind::actual_num_values);
    const auto* bound = e.get_as<std::int64_t>(bound_key);
    if (!arg || !actual || !bound) return fallback(e);
    return render_text_to_string(
        Text::message(id).arg(bound_name, *bound).arg("arg", paint(st, &Styles::literal, *arg)).arg("actual", *actual));
}

// Reads a context value that may be one name or a list of them. A null pointer or a value of
// another type gives an empty list, so the caller needs no checks of its own.
std::vector<std::string> names_of(const ContextValue* v) {
    if (!v) return {};
    if (const auto* s = std::get_if<std::string>(v)) return {*s};
    if (const auto* l = std::get_if<std::vector<std::string>>(v)) return *l;
    return {};
}

// The words of a text, split at blanks.
std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            // The test for an empty word keeps runs of blanks from producing empty entries. The
            // clear after the move is needed because a moved-from string has an unspecified
            // content.
            if (!cur.empty()) out.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
}

// Accepts "=" too, so that a flag with its value attached counts: "limit=5" passes, while "limit
// 5" fails at the blank. An empty rest passes as well.
bool is_flag_name(std::string_view rest) {
    for (char c : rest) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '=' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// Flattens whichever type the context value holds to unstyled text, with the items of a list
// joined by blanks. The number is the last case; std::get would throw if the variant held a type
// not tested above it.
std::string text_of(const ContextValue& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* s = std::get_if<term::StyledStr>(&v)) return s->plain();
    if (const auto* l = std::get_if<std::vector<std::string>>(&v)) {
        std::string out;
        for (const auto& x : *l) out += (out.empty() ? "" : " ") + x;
        return out;
    }
    if (const auto* l = std::get_if<std::vector<term::StyledStr>>(&v)) {
        std::string out;
        for (const auto& x : *l) out += (out.empty() ? "" : " ") + x.plain();
        return out;
    }
    return std::to_string(std::get<std::int64_t>(v));
}

// Builds the block in a fixed order: label and message, tips, usage, and a closing line that
// points to --help. The caller passes the copy made by terminal_safe_copy, and the texts are
// painted here.
term::StyledStr text_block(const ParseError& e) {
    const Styles st = parse_error_styles();
    std::string out = st.error.paint(render_message_id("help-error-label")) + ' ' + localize_parse_error(e, &st);
    const std::string tip_label = st.valid.paint(render_message_id("help-tip-label"));
    struct TipRow {
        ContextKind key;
        StaticStr one;
        StaticStr many;
    };
    // Each kind of suggestion has two message ids, one for a single name and one for several.
    static const TipRow rows[] = {
        {ContextKind::suggested_subcommand, "help-tip-subcommand", "help-tip-subcommands"},
        {ContextKind::suggested_arg, "help-tip-argument", "help-tip-arguments"},
        {ContextKind::suggested_value, "help-tip-value", "help-tip-values"},
    };
    // Set once a tip has been written, so that one blank line separates the whole group of tips
    // from the message, not each tip from the next.
    bool tipped = false;
    for (const auto& row : rows) {
        const ContextValue* v = e.get(row.key);
        if (!v) continue;
        const std::vector<std::string> names = names_of(v);
        std::string joined;
        // Quotes stay outside the paint and commas go between names: keys and key give 'keys',
        // 'key'.
        for (const auto& n : names) joined += (joined.empty() ? "'" : ", '") + st.valid.paint(n) + "'";
        out += '\n';
        if (!tipped) out += '\n';
        tipped = true;
        out += "  " + tip_label + ' ' +
               render_text_to_string(Text::message(names.size() == 1 ? row.one : row.many).arg("names", joined));
    }
    if (const auto* suggestions = e.get_as<std::vector<term::StyledStr>>(ContextKind::suggested)) {
        if (!tipped) out += '\n';
        for (const auto& s : *suggestions) {
            // Has to live as long as the views cut from it below.
            const std::string plain = s.plain();
            constexpr std::string_view head = "to pass '";
            constexpr std::string_view middle = "' as a value, use '";
            out += "\n  " + tip_label + ' ';
            bool done = false;
            // These suggestions arrive as finished English sentences, so the two quoted parts are
            // cut out and put into the translated message. From "to pass '--foo' as a value, use
            // '-- --foo'" come the argument --foo and the usage -- --foo.
            if (plain.size() >= head.size() && plain.starts_with(head) && plain.ends_with('\'')) {
                const std::string_view rest = std::string_view{plain}.substr(head.size());
                const auto at = rest.find(middle);
                // Makes sure something follows the middle part, at least the closing quote, so
                // that remove_suffix has a character to take away.
                if (at != std::string_view::npos && at + middle.size() < rest.size()) {
                    const std::string_view arg = rest.substr(0, at);
                    std::string_view usage = rest.substr(at + middle.size());
                    usage.remove_suffix(1);
                    out += render_text_to_string(Text::message("help-tip-pass-as-value")
                                                     .arg("arg", st.invalid.paint(arg))
                                                     .arg("usage", st.valid.paint(usage)));
                    done = true;
                }
            }
            // A sentence of any other shape is shown as it came, with its own styles.
            if (!done) out += s.ansi;
        }
    }
    if (const auto* usage = e.get_as<term::StyledStr>(ContextKind::usage)) {
        std::string u = usage->ansi;
        // The usage comes with an English heading; its six characters are replaced by the
        // translated one, and the rest keeps its styling. Without the heading the text stays
        // unchanged.
        if (const auto at = u.find("Usage:"); at != std::string::npos)
            u.replace(at, 6, render_message_id("help-usage"));
        out += "\n\n" + u;
    }
    out += "\n\n" +
           render_text_to_string(Text::message("help-error-try-help").arg("flag", st.literal.paint("--help"))) + '\n';
    return term::StyledStr{out};
}

}  // namespace

// Starts from plain styles and takes the default look for four roles only, so anything painted in
// another role stays uncoloured in an error.
Styles parse_error_styles() {
    Styles st = Styles::plain();
    st.error = Styles{}.error;
    st.literal = Styles{}.literal;
    st.valid = Styles{}.valid;
    st.invalid = Styles{}.invalid;
    return st;
}

// Starts with a line break and the indent, so callers append the result directly to a message.
// Values are painted one by one, leaving the commas between them unstyled.
std::string join_values_arg(const Styles* styles, std::string_view indent, std::string_view id,
                            const std::vector<std::string>& values) {
    std::string joined;
    for (const auto& v : values) joined += (joined.empty() ? "" : ", ") + paint(styles, &Styles::valid, v);
    return "\n" + std::string{indent} +
           render_text_to_string(Text::message(StaticStr::from_static(id)).arg("values", joined));
}

// Words the error by its kind, from the values in its context. Where a needed value is missing,
// the branch returns the English description instead of a message with gaps. With a null st the
// result holds no paint from here, which the JSON form needs.
std::string localize_parse_error(const ParseError& e, const Styles* st) {
    const auto* arg = e.get_as<std::string>(ContextKind::invalid_arg);
    const auto* value = e.get_as<std::string>(ContextKind::invalid_value);
    const auto* sub = e.get_as<std::string>(ContextKind::invalid_subcommand);
    switch (e.kind) {
        case ErrorKind::invalid_value: {
            if (!arg || !value) return fallback(e);
            // An empty value would show as a pair of quotes with nothing inside, so it gets a
            // message of its own that a value is required.
            std::string out =
                value->empty()
                    ? render_text_to_string(
                          Text::message("help-error-value-required").arg("arg", paint(st, &Styles::invalid, *arg)))
                    : render_text_to_string(Text::message("help-error-invalid-value")
                                                .arg("value", paint(st, &Styles::invalid, *value))
                                                .arg("arg", paint(st, &Styles::literal, *arg)));
            if (const auto* valid = e.get_as<std::vector<std::string>>(ContextKind::valid_value);
                valid && !valid->empty())
                out += join_values_arg(st, "  ", "help-error-possible-values", *valid);
            return out;
        }
        case ErrorKind::unknown_argument:
            if (!arg) return fallback(e);
            return render_text_to_string(
                Text::message("help-error-unknown-argument").arg("arg", paint(st, &Styles::invalid, *arg)));
        case ErrorKind::invalid_subcommand:
            if (!sub) return fallback(e);
            return render_text_to_string(
                Text::message("help-error-unrecognized-subcommand").arg("sub", paint(st, &Styles::invalid, *sub)));
        case ErrorKind::no_equals:
            if (!arg) return fallback(e);
            return render_text_to_string(
                Text::message("help-error-no-equals").arg("arg", paint(st, &Styles::invalid, *arg)));
        // With a source the message also gives the reason; without one it is the same as for an
        // invalid value.
        case ErrorKind::value_validation: {
            if (!arg || !value) return fallback(e);
            const std::string v = paint(st, &Styles::invalid, *value);
            const std::string a = paint(st, &Styles::literal, *arg);
            if (e.source) {
                // The reason may quote the value as typed: shown (with
                // styles), it loses what would steer the terminal.
                std::string reason = reason_of(e.source);
                if (st) platform::terminal_safe_in_place(reason);
                return render_text_to_string(Text::message("help-error-invalid-value-reason")
                                                 .arg("value", v)
                                                 .arg("arg", a)
                                                 .arg("reason", std::move(reason)));
            }
            return render_text_to_string(Text::message("help-error-invalid-value").arg("value", v).arg("arg", a));
        }
        case ErrorKind::too_many_values:
            if (!arg || !value) return fallback(e);
            return render_text_to_string(Text::message("help-error-too-many-values")
                                             .arg("value", paint(st, &Styles::invalid, *value))
                                             .arg("arg", paint(st, &Styles::literal, *arg)));
        case ErrorKind::too_few_values:
            return count_message(e, st, "help-error-too-few-values", ContextKind::min_values, "min");
        case ErrorKind::wrong_number_of_values:
            return count_message(e, st, "help-error-wrong-number-of-values", ContextKind::expected_num_values,
                                 "expected");
        case ErrorKind::argument_conflict:
            return conflict_message(e, st);
        case ErrorKind::missing_required_argument: {
            // Here the context key holds a list of names, not the single string the other kinds
            // store under it, so arg above is null and the list is fetched separately.
            const auto* names = e.get_as<std::vector<std::string>>(ContextKind::invalid_arg);
            if (!names) return fallback(e);
            std::string out = render_message_id("help-error-missing-arguments");
            for (const auto& n : *names) out += "\n  " + paint(st, &Styles::valid, n);
            return out;
        }
        case ErrorKind::missing_subcommand: {
            if (!sub) return fallback(e);
            std::string out = render_text_to_string(
                Text::message("help-error-missing-subcommand").arg("sub", paint(st, &Styles::invalid, *sub)));
            if (const auto* valid = e.get_as<std::vector<std::string>>(ContextKind::valid_subcommand);
                valid && !valid->empty())
                out += join_values_arg(st, "  ", "help-error-subcommands", *valid);
            return out;
        }
        case ErrorKind::invalid_utf8:
            return render_message_id("help-error-invalid-utf8");
        // These kinds have no message of their own here and share the ending below, which shows
        // the source or a fixed text when there is none.
        case ErrorKind::display_help:
        case ErrorKind::display_help_on_missing_argument_or_subcommand:
        case ErrorKind::display_version:
        case ErrorKind::io:
        case ErrorKind::format:
            break;
    }
    return e.source ? e.source->display() : std::string{"unknown cause"};
}

// Picks an extra hint for mistakes that probably come from a bare query: an unknown argument at
// the root, or create under keys. Other errors give nullopt, for which the text form prints no
// hint line and the JSON form uses a general one.
std::optional<Text> parse_error_hint(const ParseError& e) {
    if (e.kind == ErrorKind::unknown_argument) {
        if (const auto* usage = e.get_as<term::StyledStr>(ContextKind::usage)) {
            const auto words = words_of(usage->plain());
            // The usage line shows which command refused the argument. After the first "tessarin",
            // "[OPTIONS]" or "query" means the root or the query command and the hint applies;
            // "keys" means another command and there is none. A usage without the program name
            // leaves the hint on.
            for (std::size_t i = 0; i < words.size(); ++i) {
                if (words[i] != "tessarin") continue;
                if (i + 1 < words.size()) {
                    const std::string& next = words[i + 1];
                    const bool marker = next.starts_with('-') || next.starts_with('<') || next.starts_with('[');
                    if (!marker && next != "query") return std::nullopt;
                }
                break;
            }
        }
        const ContextValue* v = e.get(ContextKind::invalid_arg);
        if (!v) return std::nullopt;
        const std::string arg = text_of(*v);
        // Three cases by the leading dashes: "--limit" reads as a mistyped flag, "--some text" and
        // "-x" get the hint on text that starts with a dash, and a word without a dash gets the
        // hint on quoting.
        if (arg.starts_with("--")) {
            if (arg == "--" || is_flag_name(std::string_view{arg}.substr(2)))
                return Text::message("errors-unknown-flag-hint");
            return Text::message("errors-unknown-dash-hint");
        }
        if (arg.starts_with('-')) return Text::message("errors-unknown-dash-hint");
        return Text::message("errors-unknown-quote-hint");
    }
    if (e.kind == ErrorKind::invalid_subcommand) {
        const ContextValue* v = e.get(ContextKind::invalid_subcommand);
        const auto* usage = e.get_as<term::StyledStr>(ContextKind::usage);
        // Both the word and the place have to match, so create under another command gets no hint.
        if (v && text_of(*v) == "create" && usage && usage->plain().find("tessarin keys") != std::string::npos)
            return Text::message("errors-keys-create-hint");
    }
    return std::nullopt;
}

// Parsing has failed, so there is no Cli to ask and the words are searched directly. Nothing from
// "--" on counts, as those words are values and not options. The variable TESSARIN_OUTPUT is
// looked at last, and an empty env function is allowed.
bool parse_error_json_mode(std::span<const std::string> words, const term::EnvLookup& env) {
    std::vector<std::string> texts;
    for (const auto& w : words) {
        if (w == "--") break;
        texts.push_back(w);
    }
    for (const auto& t : texts)
        if (t == "--json" || t == "--output=json") return true;
    // Written as i + 1 < size() because size() - 1 would wrap around for an empty list.
    for (std::size_t i = 0; i + 1 < texts.size(); ++i)
        if (texts[i] == "--output" && texts[i + 1] == "json") return true;
    const auto value = env ? env("TESSARIN_OUTPUT") : std::nullopt;
    return value && *value == "json";
}

// Decides everything about the result without writing anything. Exactly one of stdout_text, json
// and block is set, and exit_on_parse_error branches on that.
ParseFailureOutput parse_failure_output(const ParseError& e, std::span<const std::string> words,
                                        const term::EnvLookup& env) {
    ParseFailureOutput out;
    if (e.is_requested_output()) {
        out.exit_code = 0;
        // Set even when the error carries no message, since a filled stdout_text is what marks the
        // output as requested.
        out.stdout_text = e.message.value_or(term::StyledStr{});
        return out;
    }
    out.exit_code = 2;
    // Computed from the original error, as the hint depends on the exact words and on the
    // unpainted usage.
    const std::optional<Text> hint = parse_error_hint(e);
    if (parse_error_json_mode(words, env)) {
        // The document holds the words as typed, escaped; the line beside it
        // on stderr is terminal-safe.
        std::string message = localize_parse_error(e, nullptr);
        // Keeps the first line only. A message on missing arguments lists their names on further
        // lines, so its heading is what remains. The carriage return is dropped in case the line
        // ended in both characters.
        if (const auto nl = message.find('\n'); nl != std::string::npos) message.erase(nl);
        if (!message.empty() && message.back() == '\r') message.pop_back();
        const std::string hint_text = render_text_to_string(hint ? *hint : Text::message("errors-usage-hint"));
        out.json_line = render_text_to_string(Text::message("errors-line-hint")
                                                  .arg("message", platform::terminal_safe(message))
                                                  .arg("hint", platform::terminal_safe(hint_text)));
        out.json = protocol::ApiError{protocol::ErrorCode::invalid_request, message, hint_text, std::nullopt};
        return out;
    }
    const ParseError safe = terminal_safe_copy(e);
    // An error that brings its own message is rendered from that; the others are built from kind
    // and context.
    const term::StyledStr block =
        safe.message ? safe.own_rendering(parse_error_styles(), localized_labels()) : text_block(safe);
    out.block = term::StyledStr{safe_styled(block.ansi)};
    if (hint) out.hint_line = render_message_id("errors-label-hint") + ' ' + render_text_to_string(*hint) + '\n';
    return out;
}

// Does not return. Colour is decided for the stream actually written to, so redirecting stdout
// does not affect the colours of an error on stderr.
void exit_on_parse_error(const ParseError& error, std::span<const std::string> words) {
    const term::EnvLookup env = program_environment();
    const ParseFailureOutput out = parse_failure_output(error, words, env);
    if (out.stdout_text) {
        const bool color = term::color_enabled(term::ColorChoice::automatic,
                                               platform::environment().is_terminal(platform::StdStream::out), env);
        const std::lock_guard lock(stdout_mutex());
        (void)write_all(STDOUT_FILENO, term::for_output(*out.stdout_text, color));
    } else if (out.json) {
        print_json_error(*out.json, out.json_line);
    } else {
        const bool color = term::color_enabled(term::ColorChoice::automatic,
                                               platform::environment().is_terminal(platform::StdStream::err), env);
        // One lock covers both writes, so that output from another thread using the same mutex
        // cannot come between the block and its hint line.
        const std::lock_guard lock(stderr_mutex());
        if (out.block) (void)write_all(STDERR_FILENO, term::for_output(*out.block, color));
        if (out.hint_line) (void)write_all(STDERR_FILENO, *out.hint_line);
    }
    // Stands outside the branches so that the locks are released first: std::exit does not destroy
    // local objects, and a mutex still held could block code that runs at exit.
    std::exit(out.exit_code);
}

}  // namespace tessarin::cli
