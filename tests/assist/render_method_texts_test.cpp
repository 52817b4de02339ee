// The catalogue's explanation, reason and formula texts: their template syntax
// by our own reader, the input syntax between backticks by our own parser, the
// brackets around values that may be sums, and every TeX piece by KaTeX under
// node.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "assist/render/methods.hpp"
#include "assist/tree_walk.hpp"
#include "syntax/builtins.hpp"
#include "syntax/parser.hpp"
#include "tests/support/needs.hpp"
#include "tests/support/shell.hpp"

namespace tessarin::assist {
namespace {

/// What a template text holds: the names it refers to, those inside
/// conditional parts, and the text with every part kept (`full`) or every
/// conditional part dropped (`bare`), each name standing as `x` and each
/// doubled brace as one. `full_marked` and `bare_marked` are the same texts
/// with each name kept between the marks `\x01` and `\x02`. `error` is empty
/// when the text reads.
struct TemplateRead {
    std::set<std::string> names;
    std::set<std::string> conditions;
    std::string full;
    std::string bare;
    std::string full_marked;
    std::string bare_marked;
    std::string error;
};

constexpr char MARK_OPEN = '\x01';
constexpr char MARK_CLOSE = '\x02';

bool is_name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

TemplateRead read_template(std::string_view text, bool tex) {
    TemplateRead out;
    bool in_part = false;
    const auto put = [&](std::string_view s, std::string_view marked) {
        out.full += s;
        out.full_marked += marked;
        if (!in_part) {
            out.bare += s;
            out.bare_marked += marked;
        }
    };
    const auto name_at = [&](std::size_t from, char end) -> std::size_t {
        std::size_t i = from;
        if (i >= text.size() || text[i] < 'a' || text[i] > 'z') return std::string_view::npos;
        while (i < text.size() && is_name_char(text[i])) ++i;
        return i > from && i < text.size() && text[i] == end ? i : std::string_view::npos;
    };
    for (std::size_t i = 0; i < text.size() && out.error.empty(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (tex && (c == '{' || c == '}') && next == c) {
            put(std::string_view(&text[i], 1), std::string_view(&text[i], 1));
            ++i;
        } else if (c == '{' && next == '?') {
            const std::size_t bar = name_at(i + 2, '|');
            if (in_part)
                out.error = "a conditional part inside another";
            else if (bar == std::string_view::npos)
                out.error = "a conditional part without a name and a bar";
            else {
                const std::string name(text.substr(i + 2, bar - i - 2));
                out.names.insert(name);
                out.conditions.insert(name);
                in_part = true;
                i = bar;
            }
        } else if (c == '{') {
            const std::size_t close = name_at(i + 1, '}');
            if (close == std::string_view::npos) {
                out.error = tex ? "a single brace that is no placeholder" : "a brace that is no placeholder";
            } else {
                const std::string name(text.substr(i + 1, close - i - 1));
                out.names.insert(name);
                put("x", MARK_OPEN + name + MARK_CLOSE);
                i = close;
            }
        } else if (c == '}') {
            if (in_part)
                in_part = false;
            else
                out.error = "a closing brace without its opening one";
        } else {
            put(std::string_view(&text[i], 1), std::string_view(&text[i], 1));
        }
    }
    if (out.error.empty() && in_part) out.error = "a conditional part left open";
    return out;
}

TEST(MethodTexts, TheTemplateReaderFindsFaults) {
    struct Case {
        const char* text;
        bool tex;
        const char* error;  // empty: reads
        const char* full;
    };
    const Case cases[] = {
        {"Use `{u}`.{?c| And `{c}`.}", false, "", "Use `x`. And `x`."},
        {R"($\frac{{{a}}}{{2}}$)", true, "", R"($\frac{x}{2}$)"},
        {R"({?c|$\sqrt{{{c}}}$})", true, "", R"($\sqrt{x}$)"},
        {"Use `{u`.", false, "a brace that is no placeholder", ""},
        {"Use {Big}.", false, "a brace that is no placeholder", ""},
        {R"($\frac{1}{2}$)", true, "a single brace that is no placeholder", ""},
        {"a}", false, "a closing brace without its opening one", ""},
        {"{?a| {?b|x}}", false, "a conditional part inside another", ""},
        {"{?a x}", false, "a conditional part without a name and a bar", ""},
        {"{?a| x", false, "a conditional part left open", ""},
    };
    for (const Case& c : cases) {
        const TemplateRead read = read_template(c.text, c.tex);
        EXPECT_EQ(read.error, c.error) << c.text;
        if (read.error.empty()) {
            EXPECT_EQ(read.full, c.full) << c.text;
        }
    }
    const TemplateRead both = read_template("{?c|a {c} {d}}", false);
    EXPECT_EQ(both.names, (std::set<std::string>{"c", "d"}));
    EXPECT_EQ(both.conditions, (std::set<std::string>{"c"}));
    EXPECT_EQ(both.bare, "");
    EXPECT_EQ(both.full_marked,
              "a \x01"
              "c\x02 \x01"
              "d\x02");
}

struct TextForm {
    std::string where;
    std::string words;
    std::string tex;
};

std::vector<TextForm> text_forms(const MethodInfo& entry) {
    std::vector<TextForm> out;
    if (entry.template_text)
        out.push_back({std::string(entry.id) + " template", std::string(entry.template_text->words),
                       std::string(entry.template_text->tex)});
    if (entry.why)
        out.push_back({std::string(entry.id) + " why", std::string(entry.why->words), std::string(entry.why->tex)});
    return out;
}

// The two forms of a text say the same thing: they read, refer to the same
// bound values, all of them the entry's, and keep each in its own notation.
TEST(MethodTexts, EveryTextReadsInBothForms) {
    for (const MethodInfo& entry : methods()) {
        const std::set<std::string> binds(entry.binds.begin(), entry.binds.end());
        for (const TextForm& form : text_forms(entry)) {
            const TemplateRead words = read_template(form.words, false);
            const TemplateRead tex = read_template(form.tex, true);
            EXPECT_EQ(words.error, "") << form.where << ": " << form.words;
            EXPECT_EQ(tex.error, "") << form.where << ": " << form.tex;
            EXPECT_EQ(words.names, tex.names) << form.where;
            EXPECT_EQ(words.conditions, tex.conditions) << form.where;
            for (const std::string& name : words.names) EXPECT_TRUE(binds.contains(name)) << form.where << ": " << name;
            EXPECT_EQ(form.words.find_first_of("$\\"), std::string::npos) << form.where << ": TeX in the words form";
            EXPECT_EQ(form.tex.find('`'), std::string::npos) << form.where << ": a backtick in the TeX form";
            EXPECT_EQ(std::count(form.words.begin(), form.words.end(), '`') % 2, 0) << form.where;
            EXPECT_TRUE(form.words.ends_with('.') || form.words.ends_with(".}")) << form.where << ": no full stop";
        }
    }
}

/// The math pieces of a marked text: what stands between pairs of `delimiter`
/// (a backtick in the words form, a dollar sign in TeX).
std::vector<std::string> math_pieces_of(const std::string& marked, char delimiter) {
    std::vector<std::string> pieces;
    for (std::size_t at = marked.find(delimiter); at != std::string::npos;) {
        const std::size_t end = marked.find(delimiter, at + 1);
        if (end == std::string::npos) break;
        pieces.push_back(marked.substr(at + 1, end - at - 1));
        at = marked.find(delimiter, end + 1);
    }
    return pieces;
}

/// The text with every conditional part kept, and without them when it has any.
std::vector<const std::string*> marked_texts(const TemplateRead& read) {
    if (read.bare_marked == read.full_marked) return {&read.full_marked};
    return {&read.full_marked, &read.bare_marked};
}

/// A marked piece as the template writes it, each name in braces.
std::string shown(std::string piece) {
    std::ranges::replace(piece, MARK_OPEN, '{');
    std::ranges::replace(piece, MARK_CLOSE, '}');
    return piece;
}

BindKind kind_of_bind(const MethodInfo& entry, std::string_view name) {
    for (const BindSpec& bind : entry.kinds)
        if (bind.name == name) return bind.kind;
    return BindKind::unknown;
}

/// Whether a value of this kind may be a sum, a difference or a negative
/// number, which an operator binding tighter than `+` would split.
bool may_be_a_sum(BindKind kind) {
    using enum BindKind;
    return kind == expression || kind == equation || kind == number || kind == form || kind == unknown;
}

/// The piece with each marked name replaced by a plain value of its kind in
/// input syntax.
std::string filled_piece(const std::string& piece, const MethodInfo& entry) {
    std::string out;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        if (piece[i] != MARK_OPEN) {
            out += piece[i];
            continue;
        }
        const std::size_t close = piece.find(MARK_CLOSE, i);
        using enum BindKind;
        switch (kind_of_bind(entry, piece.substr(i + 1, close - i - 1))) {
            case equation:
                out += "x = 1";
                break;
            case number:
                out += "2";
                break;
            case matrix:
                out += "[[1, 2], [3, 4]]";
                break;
            case list:
                out += "[1, 2]";
                break;
            case form:
                out += "0/0";
                break;
            case direction:
                out += "left";
                break;
            default:
                out += "x";
        }
        i = close;
    }
    return out;
}

// Relations, spaces and fences: TeX commands beside which a value keeps its
// own extent. Any other command next to a value (`\ln`, `\cdot`) takes it as
// an operand; `\pm` and `\mp` do so only after it, as a minus does.
bool is_loose_command(std::string_view word, bool after_value) {
    static const std::set<std::string_view> loose = {
        "le",    "ge",   "ne",    "leq", "geq", "neq",     "lt", "gt",     "to",  "quad",  "qquad", "lvert",
        "rvert", "left", "right", "mid", "iff", "implies", "in", "approx", "sim", "equiv", "text"};
    return loose.contains(word) || (after_value && (word == "pm" || word == "mp"));
}

bool is_letter_or_digit(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

/// The names in a marked math piece that stand bare beside an operator that
/// binds tighter than `+`: a power, a product (a `*`, a thin space or two
/// things side by side), a quotient, a minus in front, or a function in TeX
/// applied without brackets. A name beside a bracket, a relation, a comma,
/// a `+` or the piece's end keeps its extent.
std::vector<std::string> exposed_names(const std::string& piece, bool tex) {
    std::vector<std::string> out;
    const auto tight_before = [&](std::string_view left) {
        while (!left.empty() && left.back() == ' ') left.remove_suffix(1);
        if (left.empty()) return false;
        const char c = left.back();
        if (tex && left.ends_with("\\,")) return true;
        if (is_letter_or_digit(c)) {
            std::size_t start = left.size();
            while (start > 0 && std::isalpha(static_cast<unsigned char>(left[start - 1])) != 0) --start;
            if (tex && start > 0 && left[start - 1] == '\\') return !is_loose_command(left.substr(start), false);
            return true;
        }
        return std::string_view("^*/-)]}'!").find(c) != std::string_view::npos || c == MARK_CLOSE;
    };
    const auto tight_after = [&](std::string_view right) {
        while (!right.empty() && right.front() == ' ') right.remove_prefix(1);
        if (right.empty()) return false;
        const char c = right.front();
        if (right.starts_with("!=")) return false;
        if (tex && c == '\\') {
            std::size_t end = 1;
            while (end < right.size() && std::isalpha(static_cast<unsigned char>(right[end])) != 0) ++end;
            return end == 1 || !is_loose_command(right.substr(1, end - 1), true);
        }
        return is_letter_or_digit(c) || std::string_view("^*/([{!'_").find(c) != std::string_view::npos ||
               c == MARK_OPEN;
    };
    for (std::size_t at = piece.find(MARK_OPEN); at != std::string::npos; at = piece.find(MARK_OPEN, at + 1)) {
        const std::size_t close = piece.find(MARK_CLOSE, at);
        const std::string_view view(piece);
        if (tight_before(view.substr(0, at)) || tight_after(view.substr(close + 1)))
            out.push_back(piece.substr(at + 1, close - at - 1));
    }
    return out;
}

TEST(MethodTexts, ExposedNamesAreThoseATighterOperatorSplits) {
    struct Case {
        const char* text;
        bool tex;
        std::vector<std::string> exposed;
    };
    const std::vector<Case> cases = {
        {"`{a}^2 + 2*{b} - {c}`", false, {"a", "b", "c"}},
        {"`-{a} + {b}/2 + 2/{c}`", false, {"a", "b", "c"}},
        {"`du = {a} d{x}`", false, {"a", "x"}},
        {"`({a})^2 + 2*({b}) - ({c})`", false, {}},
        {"`{a} + {b} = {c}`, `f({a}, {b})`, `{a} != 0`, `{a} >= 0`", false, {}},
        {"`({a} - {b})`", false, {"b"}},
        {R"($e^{{{a} \ln {b}}}$)", true, {"a", "b"}},
        {R"($C_1 e^{{{a} {x}}}$ and ${a}\,dx$ and ${a} \cdot 2$ and $b \pm {a}$)", true, {"a", "x", "a", "a", "a"}},
        {R"($\frac{{{a}}}{{{b}}}$, $({a})^{{{b}}}$, $\lvert {a} \rvert \le {b}$, ${a} \ne 0$)", true, {}},
        {R"($({a})\,y$ and ${a} \pm 1$ and $\sqrt{{{a}}}$)", true, {}},
    };
    for (const Case& c : cases) {
        const TemplateRead read = read_template(c.text, c.tex);
        ASSERT_EQ(read.error, "") << c.text;
        std::vector<std::string> exposed;
        for (const std::string& piece : math_pieces_of(read.full_marked, c.tex ? '$' : '`'))
            for (std::string& name : exposed_names(piece, c.tex)) exposed.push_back(std::move(name));
        EXPECT_EQ(exposed, c.exposed) << c.text;
    }
}

// A value that may be a sum stands in brackets wherever an operator that binds
// tighter touches it, so that no reader takes `x + 1` for the base of `^2`.
TEST(MethodTexts, NoValueThatMayBeASumStandsBareBesideATighterOperator) {
    for (const MethodInfo& entry : methods()) {
        for (const TextForm& form : text_forms(entry)) {
            for (const bool tex : {false, true}) {
                const TemplateRead read = read_template(tex ? form.tex : form.words, tex);
                for (const std::string* marked : marked_texts(read))
                    for (const std::string& piece : math_pieces_of(*marked, tex ? '$' : '`'))
                        for (const std::string& name : exposed_names(piece, tex))
                            EXPECT_FALSE(may_be_a_sum(kind_of_bind(entry, name)))
                                << form.where << (tex ? " (TeX)" : "") << ": {" << name << "} in " << shown(piece);
            }
        }
    }
}

/// The functions a query calls that the language lacks; a one-letter name
/// stands for a function of the reader's, as `f(x)` does.
std::vector<std::string> unknown_calls(const std::vector<syntax::Expr>& statements) {
    std::vector<std::string> unknown;
    for (const syntax::Expr& statement : statements) {
        visit_preorder(statement, [&](const syntax::Expr& e) {
            if (const auto* call = e.as<syntax::node::Call>()) {
                const std::string_view name = call->callee.text.view();
                if (name.size() > 1 && syntax::lookup_builtin(name) == nullptr) unknown.emplace_back(name);
            }
            return true;
        });
    }
    return unknown;
}

TEST(MethodTexts, UnknownCallsAreThoseTheLanguageLacks) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"atan(x) + arctan(x)", {"atan"}},
        {"exp(integrate(p(x), x)) = f(x)", {}},
        {"binomial(n, k)*ln(abs(y))", {}},
    };
    for (const auto& [query, unknown] : cases) {
        const auto parsed = syntax::parse_query(query);
        ASSERT_TRUE(parsed) << query;
        EXPECT_EQ(unknown_calls(*parsed), unknown) << query;
    }
}

// The words form holds input syntax between its backticks: each piece, with
// plain values of their kinds put in, is a query our own parser reads, and
// every function it calls is one of the language's.
TEST(MethodTexts, EveryBacktickPieceIsInputSyntax) {
    for (const MethodInfo& entry : methods()) {
        for (const TextForm& form : text_forms(entry)) {
            const TemplateRead read = read_template(form.words, false);
            for (const std::string* marked : marked_texts(read)) {
                for (const std::string& piece : math_pieces_of(*marked, '`')) {
                    const std::string query = filled_piece(piece, entry);
                    const auto parsed = syntax::parse_query(query);
                    EXPECT_TRUE(parsed && !parsed->empty())
                        << form.where << ": `" << query << "`: " << (parsed ? "empty" : parsed.error().message);
                    if (parsed) {
                        EXPECT_EQ(unknown_calls(*parsed), std::vector<std::string>{})
                            << form.where << ": `" << query << "`";
                    }
                }
            }
        }
    }
}

/// The math of a TeX form, each `$...$` piece alone, or why it has none that reads.
std::vector<std::string> math_pieces(const std::string& text, std::string& error) {
    std::vector<std::string> pieces;
    std::size_t at = 0;
    while ((at = text.find('$', at)) != std::string::npos) {
        const std::size_t end = text.find('$', at + 1);
        if (end == std::string::npos) {
            error = "an odd number of dollar signs";
            return pieces;
        }
        pieces.push_back(text.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    std::string outside;
    for (std::size_t i = 0, n = 0; i < text.size(); ++i) {
        if (text[i] == '$')
            ++n;
        else if (n % 2 == 0)
            outside += text[i];
    }
    if (outside.find('\\') != std::string::npos) error = "TeX outside the dollar signs";
    return pieces;
}

TEST(MethodTexts, EveryFormulaAndTexFormParsesInKatex) {
    const char* const places[] = {"katex", "/usr/share/javascript/katex/katex.js", "/usr/share/nodejs/katex"};
    std::string finder = "let katex = null;\nfor (const p of " + nlohmann::json(places).dump() +
                         ") { try { katex = require(p); break; } catch (e) {} }\n";
    const bool have_node = testing_support::have_program("node");
    const std::string probe =
        have_node ? testing_support::shell_output("node -e '" + finder + "console.log(katex ? \"yes\" : \"no\")'") : "";
    TESSARIN_NEEDS(probe == "yes\n", "node with KaTeX (libjs-katex) is not installed");

    nlohmann::json sources = nlohmann::json::array();
    std::vector<std::string> where;
    const auto add = [&](std::string place, std::string tex) {
        where.push_back(std::move(place));
        sources.push_back(std::move(tex));
    };
    for (const MethodInfo& entry : methods()) {
        if (entry.formula) add(std::string(entry.id) + " formula", std::string(*entry.formula));
        for (const TextForm& form : text_forms(entry)) {
            const TemplateRead read = read_template(form.tex, true);
            for (const std::string* text : {&read.full, &read.bare}) {
                std::string error;
                for (std::string& piece : math_pieces(*text, error)) add(form.where, std::move(piece));
                EXPECT_EQ(error, "") << form.where << ": " << form.tex;
            }
        }
    }
    ASSERT_GT(sources.size(), 0u);
    const auto dir = std::filesystem::temp_directory_path() / ("katex_check_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "in.json") << sources.dump();
    std::ofstream(dir / "check.js")
        << "const fs = require('fs');\n"
        << finder
        << "const sources = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));\n"
           "console.log(JSON.stringify(sources.map(s => {\n"
           "  try { katex.renderToString(s, {throwOnError: true, strict: 'error'}); return null; }\n"
           "  catch (e) { return String(e.message); } })));\n";
    const std::string output =
        testing_support::shell_output("node " + (dir / "check.js").string() + " " + (dir / "in.json").string());
    std::filesystem::remove_all(dir);
    const auto results = nlohmann::json::parse(output, nullptr, false);
    ASSERT_TRUE(results.is_array()) << output;
    ASSERT_EQ(results.size(), sources.size());
    for (std::size_t i = 0; i < results.size(); ++i)
        EXPECT_TRUE(results[i].is_null()) << where[i] << ": " << sources[i].get<std::string>() << ": " << results[i];
}

}  // namespace
}  // namespace tessarin::assist
