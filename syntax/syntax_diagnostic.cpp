/*
 * Turns an error code, named arguments and a byte offset into a finished diagnostic. A fixed table
 * maps codes to English templates; expand walks a template and hands its placeholders to a
 * callback, which render_message uses to fill them from the argument map. make_diagnostic calls
 * render_message, then derives line, column and excerpt from the source text. The table is
 * constant, so pointers and spans into it stay valid for the whole run.
 */
#include "syntax/syntax_diagnostic.hpp"

#include <algorithm>
#include <array>

#include "platform/utf8_text.hpp"

namespace tessarin::syntax {
namespace {

constexpr std::string_view kNoArgs[] = {""};
constexpr std::string_view kCharacterArgs[] = {"character", "code_point"};
constexpr std::string_view kEscapeArgs[] = {"escape"};
constexpr std::string_view kMaxArgs[] = {"max"};
constexpr std::string_view kExpectedArgs[] = {"expected", "found"};
constexpr std::string_view kFoundArgs[] = {"found"};
constexpr std::string_view kNameArgs[] = {"name"};
constexpr std::string_view kSeparatorArgs[] = {"close", "found"};
constexpr std::string_view kKeywordArgs[] = {"keyword"};

// C++ has no arrays of length zero, so this is an empty span over a one-element array.
constexpr std::span<const std::string_view> none{kNoArgs, 0};

// Texts go through expand, so a literal brace is doubled: `{{` renders as one `{`. The 26 must
// follow the row count: one row too many fails to compile, one too few leaves a row with an empty
// code.
constexpr std::array<ParseMessage, 26> kMessages{{
    {"number.no_leading_digit", "a number needs a digit before the point: write `0.5`, not `.5`", none},
    {"character.unexpected", "unexpected character `{character}` (U+{code_point})", kCharacterArgs},
    {"number.precision_out_of_range", "precision out of range", none},
    {"number.out_of_range", "number out of range", none},
    {"escape.unterminated", "unterminated escape", none},
    {"escape.unicode_open", "expected `{{` after `\\u`", none},
    {"escape.unicode_close", "expected `}}` after the code point", none},
    {"escape.not_a_code_point", "not a valid code point", none},
    {"escape.unknown", "unknown escape `\\{escape}`", kEscapeArgs},
    {"string.unterminated", "unterminated string", none},
    {"raw.unterminated", "unterminated raw identifier", none},
    {"nesting.too_deep", "expression nests more than {max} levels deep", kMaxArgs},
    {"token.expected", "expected {expected}, found {found}", kExpectedArgs},
    {"token.unexpected", "unexpected {found}", kFoundArgs},
    {"lambda.parameters", "the left side of `=>` is a parameter or a parenthesised list of parameters", none},
    {"comparison.chain", "`in` and `:` do not chain; parenthesise one of the comparisons", none},
    {"numbers.adjacent", "two numbers side by side: write `*` between them", none},
    {"method.parentheses", "a method call needs parentheses: `.{name}(...)`", kNameArgs},
    {"method.name", "expected a method name after `.`, found {found}", kFoundArgs},
    {"separator.expected", "expected `,` or {close}, found {found}", kSeparatorArgs},
    {"keyword.as_name", "`{keyword}` is a keyword and cannot be used here", kKeywordArgs},
    {"expression.expected", "expected an expression, found {found}", kFoundArgs},
    {"record.key", "expected a record key, found {found}", kFoundArgs},
    {"found.end_of_input", "the end of the input", none},
    {"found.end_of_line", "the end of the line", none},
    {"found.string", "a string", none},
}};

// Walks a template; `on_placeholder` gets each placeholder name and appends its
// value, or returns false to give up.
template <class OnPlaceholder>
bool expand(std::string_view t, std::string& out, OnPlaceholder&& on_placeholder) {
    std::size_t i = 0;
    while (i < t.size()) {
        const char c = t[i];
        // Doubled braces are tested before placeholders, or the second `{` would be taken as part
        // of a name.
        if (c == '{' && i + 1 < t.size() && t[i + 1] == '{') {
            out += '{';
            i += 2;
        } else if (c == '}' && i + 1 < t.size() && t[i + 1] == '}') {
            out += '}';
            i += 2;
        } else if (c == '{') {
            // A `{` with no `}` after it is copied as plain text.
            const std::size_t close = t.find('}', i + 1);
            if (close == std::string_view::npos) {
                out += '{';
                ++i;
                continue;
            }
            std::string_view name = t.substr(i + 1, close - i - 1);
            // Anything from a colon on is dropped, so `{max:x}` asks for `max`.
            if (const auto colon = name.find(':'); colon != std::string_view::npos) name = name.substr(0, colon);
            // Giving up leaves the text built so far in `out`; render_message then discards it.
            if (!on_placeholder(name)) return false;
            i = close + 1;
        } else {
            out += c;
            ++i;
        }
    }
    return true;
}

constexpr std::size_t kExcerptChars = 200;

}  // namespace

std::span<const ParseMessage> parse_messages() { return kMessages; }

const ParseMessage* message_template(std::string_view code) {
    for (const auto& m : kMessages)
        if (m.code == code) return &m;
    return nullptr;
}

std::optional<std::string> render_message(std::string_view code, const DiagnosticArgs& args) {
    const ParseMessage* row = message_template(code);
    if (row == nullptr) return std::nullopt;
    std::string out;
    // The callback appends straight to `out`, behind the text already expanded. Substituted values
    // are not scanned again, so braces in a text argument come out as written.
    const bool ok = expand(row->text, out, [&](std::string_view name) {
        const auto it = args.find(name);
        if (it == args.end()) return false;
        if (const auto* text = std::get_if<std::string>(&it->second.value)) {
            out += *text;
            return true;
        }
        const auto& ref = std::get<DiagnosticArg::Message>(it->second.value);
        const ParseMessage* phrase = message_template(ref.code);
        if (phrase == nullptr) return false;
        // A phrase must be plain text: a placeholder of its own cannot be filled.
        return expand(phrase->text, out, [](std::string_view) { return false; });
    });
    if (!ok) return std::nullopt;
    return out;
}

ParseDiagnostic make_diagnostic(std::string_view source, std::uint64_t start, std::uint64_t end, std::string_view code,
                                DiagnosticArgs args) {
    ParseDiagnostic d;
    // Must come before `args` is moved into the diagnostic below.
    d.message = render_message(code, args).value_or(std::string{});
    // The code and the argument names are stored as views, so the characters behind them must
    // outlive the diagnostic.
    d.code = code;
    d.args = std::move(args);
    d.start = start;
    d.end = end;

    std::size_t p = static_cast<std::size_t>(std::min<std::uint64_t>(start, source.size()));
    if (!platform::is_char_boundary(source, p)) p = 0;
    const std::string_view prefix = source.substr(0, p);
    d.line = 1 + static_cast<std::uint64_t>(std::count(prefix.begin(), prefix.end(), '\n'));
    const std::size_t last_lf = prefix.rfind('\n');
    const std::size_t line_start = last_lf == std::string_view::npos ? 0 : last_lf + 1;
    d.column = 1 + platform::count_chars(source.substr(line_start, p - line_start));

    std::string_view line = source.substr(line_start);
    if (const auto lf = line.find('\n'); lf != std::string_view::npos) line = line.substr(0, lf);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    // Cut after 200 characters, never inside one.
    std::size_t chars = 0;
    std::size_t cut = line.size();
    // Only bytes that begin a character are counted, and the limit is tested before counting, so
    // `cut` lands on the first byte of character 201. A line of exactly 200 characters runs to the
    // end and gets no ellipsis.
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (platform::is_continuation_byte(static_cast<unsigned char>(line[i]))) continue;
        if (chars == kExcerptChars) {
            cut = i;
            break;
        }
        ++chars;
    }
    d.excerpt.assign(line.substr(0, cut));
    if (cut < line.size()) d.excerpt += "\u2026";
    return d;
}

DiagnosticArgs diagnostic_args(std::optional<std::pair<std::string_view, DiagnosticArg>> entry) {
    DiagnosticArgs args;
    if (entry) args.emplace(entry->first, std::move(entry->second));
    return args;
}

}  // namespace tessarin::syntax
