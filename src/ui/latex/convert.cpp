#include "src/ui/latex/convert.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

#include "platform/utf8_text.hpp"
#include "src/ui/latex/text.hpp"
#include "src/ui/math/tables.hpp"

namespace tessarin::ui::latex {

namespace {

// One left-to-right pass over a piece with a cursor that never moves back;
// braces, arguments and commands inside arguments recurse, one nesting level
// each, up to kMaxNesting.

/// Commands that stand for one symbol, sorted by name.
constexpr std::pair<std::string_view, std::string_view> kSymbols[] = {
    {"Box", "□"},
    {"Leftarrow", "⇐"},
    {"Leftrightarrow", "⇔"},
    {"Rightarrow", "⇒"},
    {"angle", "∠"},
    {"approx", "≈"},
    {"because", "∵"},
    {"bullet", "•"},
    {"cap", "∩"},
    {"cdot", "·"},
    {"cdots", "…"},
    {"circ", "∘"},
    {"cup", "∪"},
    {"degree", "°"},
    {"div", "÷"},
    {"dots", "…"},
    {"ell", "ℓ"},
    {"emptyset", "∅"},
    {"equiv", "≡"},
    {"exists", "∃"},
    {"forall", "∀"},
    {"ge", "≥"},
    {"geq", "≥"},
    {"geqslant", "≥"},
    {"gets", "←"},
    {"hbar", "ħ"},
    {"iff", "⇔"},
    {"iiint", "∭"},
    {"iint", "∬"},
    {"implies", "⇒"},
    {"in", "∈"},
    {"infty", "∞"},
    {"int", "∫"},
    {"lVert", "‖"},
    {"land", "∧"},
    {"langle", "⟨"},
    {"lceil", "⌈"},
    {"ldots", "…"},
    {"le", "≤"},
    {"leftarrow", "←"},
    {"leftrightarrow", "↔"},
    {"leq", "≤"},
    {"leqslant", "≤"},
    {"lfloor", "⌊"},
    {"lnot", "¬"},
    {"lor", "∨"},
    {"lvert", "|"},
    {"mapsto", "↦"},
    {"mid", "|"},
    {"mp", "∓"},
    {"nabla", "∇"},
    {"ne", "≠"},
    {"neg", "¬"},
    {"neq", "≠"},
    {"notin", "∉"},
    {"oint", "∮"},
    {"parallel", "∥"},
    {"partial", "∂"},
    {"perp", "⊥"},
    {"pm", "±"},
    {"prime", "′"},
    {"prod", "∏"},
    {"propto", "∝"},
    {"qquad", "    "},
    {"quad", "  "},
    {"rVert", "‖"},
    {"rangle", "⟩"},
    {"rceil", "⌉"},
    {"rfloor", "⌋"},
    {"rightarrow", "→"},
    {"rvert", "|"},
    {"setminus", "∖"},
    {"sim", "∼"},
    {"square", "□"},
    {"star", "⋆"},
    {"subset", "⊂"},
    {"subseteq", "⊆"},
    {"sum", "∑"},
    {"supset", "⊃"},
    {"therefore", "∴"},
    {"times", "×"},
    {"to", "→"},
    {"varnothing", "∅"},
    {"vdots", "⋮"},
    {"vee", "∨"},
    {"wedge", "∧"},
};

/// What a command with arguments or an effect of its own does.
enum class Action : unsigned char {
    fraction,    // two arguments, numerator/denominator
    binomial,    // two arguments, C(n, k)
    root,        // [index] and the radicand
    style,       // one argument, as converted
    blackboard,  // one argument, ℝ for R
    accent,      // one argument with a combining mark
    delimiter,   // nothing, and a following "." goes too
    nothing,
    begin,  // an environment's opening bracket
    end,    // its closing bracket
};

struct Structural {
    std::string_view name;
    Action action;
    char32_t mark = 0;
};

/// Commands that read arguments or shape what follows, sorted by name.
constexpr Structural kStructural[] = {
    {"Big", Action::delimiter},
    {"Bigg", Action::delimiter},
    {"bar", Action::accent, 0x0304},
    {"begin", Action::begin},
    {"big", Action::delimiter},
    {"bigg", Action::delimiter},
    {"bigl", Action::delimiter},
    {"bigr", Action::delimiter},
    {"binom", Action::binomial},
    {"boldsymbol", Action::style},
    {"boxed", Action::style},
    {"dfrac", Action::fraction},
    {"displaystyle", Action::nothing},
    {"dot", Action::accent, 0x0307},
    {"end", Action::end},
    {"frac", Action::fraction},
    {"hat", Action::accent, 0x0302},
    {"left", Action::delimiter},
    {"limits", Action::nothing},
    {"mathbb", Action::blackboard},
    {"mathbf", Action::style},
    {"mathcal", Action::style},
    {"mathfrak", Action::style},
    {"mathit", Action::style},
    {"mathrm", Action::style},
    {"mathscr", Action::style},
    {"mathsf", Action::style},
    {"mathtt", Action::style},
    {"mbox", Action::style},
    {"nolimits", Action::nothing},
    {"operatorname", Action::style},
    {"overline", Action::accent, 0x0304},
    {"right", Action::delimiter},
    {"sqrt", Action::root},
    {"text", Action::style},
    {"textbf", Action::style},
    {"textit", Action::style},
    {"textstyle", Action::nothing},
    {"tfrac", Action::fraction},
    {"tilde", Action::accent, 0x0303},
    {"underline", Action::style},
    {"vec", Action::accent, 0x20D7},
    {"widehat", Action::accent, 0x0302},
    {"widetilde", Action::accent, 0x0303},
};

static_assert(std::ranges::is_sorted(kSymbols, {}, &std::pair<std::string_view, std::string_view>::first));
static_assert(std::ranges::is_sorted(kStructural, {}, &Structural::name));

template <typename Table, typename Key>
auto find_by_name(const Table& table, std::string_view name, Key key) -> decltype(&*std::begin(table)) {
    const auto* found = std::ranges::lower_bound(table, name, {}, key);
    return found != std::end(table) && std::invoke(key, *found) == name ? found : nullptr;
}

struct Cursor {
    std::string_view text;
    std::size_t pos = 0;
    int depth = 0;
    /// Set once the nesting passed kMaxNesting; everything then stops.
    bool too_deep = false;

    bool at_end() const { return pos >= text.size(); }
    unsigned char byte() const { return static_cast<unsigned char>(text[pos]); }
};

/// One nesting level for as long as it lives.
class Level {
public:
    explicit Level(Cursor& cursor) : cursor_(cursor) {
        if (++cursor_.depth > kMaxNesting) cursor_.too_deep = true;
    }
    ~Level() { --cursor_.depth; }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;
    bool too_deep() const { return cursor_.too_deep; }

private:
    Cursor& cursor_;
};

/// The ASCII characters that a group copies as they are.
constexpr std::array<bool, 128> kCopied = [] {
    std::array<bool, 128> copied{};
    copied.fill(true);
    for (char c : std::string_view("\\{}^_&~'-")) copied[static_cast<unsigned char>(c)] = false;
    return copied;
}();

void convert(Cursor& cursor, std::string& out);
std::string argument(Cursor& cursor);

void append_char(std::string& out, char32_t c) { platform::append_utf8(out, c); }

/// Converts up to the closing "}" (consumed) when `in_braces`, else to the
/// end, appending to `out`.
void group(Cursor& cursor, bool in_braces, std::string& out) {
    const std::string_view text = cursor.text;
    while (!cursor.too_deep && !cursor.at_end()) {
        const std::size_t start = cursor.pos;
        while (cursor.pos < text.size() && cursor.byte() < 0x80 && kCopied[cursor.byte()]) ++cursor.pos;
        out.append(text, start, cursor.pos - start);
        if (cursor.at_end()) break;
        if (cursor.byte() >= 0x80) {
            append_char(out, next_char(text, cursor.pos));
            continue;
        }
        const char c = text[cursor.pos++];
        switch (c) {
            case '}':
                if (in_braces) return;
                break;
            case '\\':
                convert(cursor, out);
                break;
            case '{': {
                const Level level(cursor);
                if (!level.too_deep()) group(cursor, true, out);
                break;
            }
            case '^':
            case '_': {
                const std::string script = argument(cursor);
                if (!cursor.too_deep) out += script_text(script, c == '^');
                break;
            }
            case '&':
                out += "  ";
                break;
            case '~':
                out += ' ';
                break;
            case '\'':
                out += "′";
                break;
            case '-':
                out += "−";
                break;
            default:
                break;
        }
    }
}

/// One argument of a command or a script: after spaces, "-" alone as "−", a
/// command, a braced group, or one character; "" at the end.
std::string argument(Cursor& cursor) {
    const Level level(cursor);
    std::string out;
    if (level.too_deep()) return out;
    while (!cursor.at_end() && cursor.byte() == ' ') ++cursor.pos;
    if (cursor.at_end()) return out;
    switch (cursor.byte()) {
        case '-':
            ++cursor.pos;
            return "−";
        case '\\':
            ++cursor.pos;
            convert(cursor, out);
            return out;
        case '{':
            ++cursor.pos;
            group(cursor, true, out);
            return out;
        default:
            append_char(out, next_char(cursor.text, cursor.pos));
            return out;
    }
}

/// The raw text of a following "[...]" (to the end when "]" never comes),
/// or none when no "[" follows.
std::optional<std::string_view> optional_argument(Cursor& cursor) {
    if (cursor.at_end() || cursor.byte() != '[') return std::nullopt;
    const std::size_t open = cursor.pos + 1;
    const std::size_t close = std::min(cursor.text.find(']', open), cursor.text.size());
    cursor.pos = std::min(close + 1, cursor.text.size());
    return cursor.text.substr(open, close - open);
}

std::string_view root_sign(std::optional<std::string_view> index, std::string& raised) {
    const std::string_view n = index ? platform::trim_white_space(*index) : std::string_view();
    if (n.empty() || n == "2") return "√";
    if (n == "3") return "∛";
    if (n == "4") return "∜";
    raised = script_text(n, true) + "√";
    return raised;
}

/// The bracket that an environment opens (or, with `closing`, closes) with.
std::string_view environment_bracket(std::string_view name, bool closing) {
    if (name == "pmatrix") return closing ? ")" : "(";
    if (name == "bmatrix") return closing ? "]" : "[";
    if (name == "vmatrix") return "|";
    if (name == "cases" && !closing) return "{";
    return "";
}

void structural(Cursor& cursor, const Structural& command, std::string& out) {
    switch (command.action) {
        case Action::fraction:
        case Action::binomial: {
            const std::string first = argument(cursor);
            if (cursor.too_deep) return;
            const std::string second = argument(cursor);
            if (cursor.too_deep) return;
            if (command.action == Action::fraction) {
                out += linear_fraction(first, second);
            } else {
                out.append("C(").append(first).append(", ").append(second).append(")");
            }
            return;
        }
        case Action::root: {
            const auto index = optional_argument(cursor);
            const std::string radicand = argument(cursor);
            if (cursor.too_deep) return;
            std::string raised;
            out += root_sign(index, raised);
            out += wrap_operand(radicand);
            return;
        }
        case Action::style:
        case Action::blackboard:
        case Action::accent:
        case Action::begin:
        case Action::end: {
            const std::string arg = argument(cursor);
            if (cursor.too_deep) return;
            if (command.action == Action::style) out += arg;
            if (command.action == Action::blackboard) out += blackboard(arg);
            if (command.action == Action::accent) out += add_combining_mark(arg, command.mark);
            if (command.action == Action::begin || command.action == Action::end) {
                out += environment_bracket(arg, command.action == Action::end);
            }
            return;
        }
        case Action::delimiter:
            if (!cursor.at_end() && cursor.byte() == '.') ++cursor.pos;
            return;
        case Action::nothing:
            return;
    }
}

bool is_ascii_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

/// One command after its backslash, appended to `out`.
void convert(Cursor& cursor, std::string& out) {
    if (cursor.at_end()) {
        out += '\\';
        return;
    }
    if (!is_ascii_letter(cursor.byte())) {
        const char32_t c = next_char(cursor.text, cursor.pos);
        switch (c) {
            case U' ':
            case U',':
            case U':':
            case U';':
                out += ' ';
                break;
            case U'!':
                break;
            case U'\\':
                out += "; ";
                break;
            case U'|':
                out += "‖";
                break;
            default:
                append_char(out, c);
                break;
        }
        return;
    }
    const std::size_t start = cursor.pos;
    while (!cursor.at_end() && is_ascii_letter(cursor.byte())) ++cursor.pos;
    const std::string_view name = cursor.text.substr(start, cursor.pos - start);
    if (const auto letter = math::greek_symbol(name)) {
        out += *letter;
    } else if (const auto* symbol =
                   find_by_name(kSymbols, name, &std::pair<std::string_view, std::string_view>::first)) {
        out += symbol->second;
    } else if (const auto* command = find_by_name(kStructural, name, &Structural::name)) {
        structural(cursor, *command, out);
    } else {
        out += name;
    }
}

/// Trims `text` of white space and makes every inner run of it one space, in
/// place (the text only shrinks).
void collapse_white_space(std::string& text) {
    std::size_t kept = 0;
    bool pending_space = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        if (platform::is_white_space(next_char(text, pos))) {
            pending_space = kept > 0;
            continue;
        }
        if (pending_space) text[kept++] = ' ';
        pending_space = false;
        // Never ahead of the reading position, so the bytes move left or stay.
        std::memmove(text.data() + kept, text.data() + start, pos - start);
        kept += pos - start;
    }
    text.resize(kept);
}

constexpr std::size_t kNone = std::string_view::npos;

/// Where the "$$" that closes display mathematics opened before `from`
/// starts, stepping over a backslash and the character after it; kNone when
/// none does. A search that finds none leaves no "$$" for a later one to
/// open, so the pass scans the text at most once more.
std::size_t display_close(std::string_view text, std::size_t from) {
    for (std::size_t pos = from; pos + 1 < text.size(); pos += text[pos] == '\\' ? 2 : 1) {
        if (text[pos] == '$' && text[pos + 1] == '$') return pos;
    }
    return kNone;
}

/// Where the "$" that closes inline mathematics opened before `from` is,
/// stepping over a backslash and the character after it; kNone when a line
/// feed or the end comes first.
std::size_t inline_close(std::string_view text, std::size_t from) {
    for (std::size_t pos = from; pos < text.size(); ++pos) {
        if (text[pos] == '$') return pos;
        if (text[pos] == '\n') return kNone;
        if (text[pos] == '\\') {
            if (pos + 1 < text.size() && text[pos + 1] == '\n') return kNone;
            ++pos;
        }
    }
    return kNone;
}

bool is_inline_content(std::string_view text, std::size_t open, std::size_t close) {
    const std::string_view content = text.substr(open + 1, close - open - 1);
    if (content.empty() || platform::trim_white_space(content).size() != content.size()) return false;
    return close + 1 >= text.size() || text[close + 1] < '0' || text[close + 1] > '9';
}

/// Display mathematics on a line of its own: the line before it ended, two
/// spaces, the converted piece and a line feed.
void append_display(std::string& out, std::string_view tex) {
    while (!out.empty() && out.back() == ' ') out.pop_back();
    if (!out.empty() && out.back() != '\n') out += '\n';
    out += "  ";
    out += convert_text(tex);
    out += '\n';
}

}  // namespace

std::string convert_text(std::string_view tex) {
    Cursor cursor{tex};
    std::string converted;
    converted.reserve(tex.size());
    group(cursor, false, converted);
    if (cursor.too_deep) return std::string(tex);
    collapse_white_space(converted);
    return converted;
}

std::string to_unicode(std::string_view text, std::vector<std::size_t>* display_lines) {
    std::string out;
    out.reserve(text.size());
    // The line feeds of `out` before `counted`, counted once each.
    std::size_t counted = 0;
    std::size_t feeds = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        while (pos < text.size() && text[pos] != '$' && text[pos] != '\\') ++pos;
        out.append(text, start, pos - start);
        if (pos == text.size()) break;
        const bool next_is_dollar = pos + 1 < text.size() && text[pos + 1] == '$';
        if (text[pos] == '\\') {
            out += next_is_dollar ? '$' : '\\';
            pos += next_is_dollar ? 2 : 1;
            continue;
        }
        if (next_is_dollar) {
            if (const std::size_t close = display_close(text, pos + 2); close != kNone) {
                append_display(out, text.substr(pos + 2, close - pos - 2));
                if (display_lines) {
                    // The line before the piece's own line feed is the piece.
                    feeds += static_cast<std::size_t>(std::count(out.begin() + counted, out.end() - 1, '\n'));
                    counted = out.size() - 1;
                    display_lines->push_back(feeds);
                }
                pos = close + 2;
                while (pos < text.size() && text[pos] == ' ') ++pos;
                if (pos < text.size() && text[pos] == '\n') ++pos;
                continue;
            }
        } else if (const std::size_t close = inline_close(text, pos + 1);
                   close != kNone && is_inline_content(text, pos, close)) {
            out += convert_text(text.substr(pos + 1, close - pos - 1));
            pos = close + 1;
            continue;
        }
        out += '$';
        ++pos;
    }
    return out;
}

}  // namespace tessarin::ui::latex
