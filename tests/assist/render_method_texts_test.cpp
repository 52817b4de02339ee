// The catalogue's explanation, reason and formula texts: their template syntax
// by our own reader, and every TeX piece by KaTeX under node.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "assist/render/methods.hpp"
#include "tests/support/needs.hpp"
#include "tests/support/shell.hpp"

namespace tessarin::assist {
namespace {

/// What a template text holds: the names it refers to, those inside
/// conditional parts, and the text with every part kept (`full`) or every
/// conditional part dropped (`bare`), each name standing as `x` and each
/// doubled brace as one. `error` is empty when the text reads.
struct TemplateRead {
    std::set<std::string> names;
    std::set<std::string> conditions;
    std::string full;
    std::string bare;
    std::string error;
};

bool is_name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

TemplateRead read_template(std::string_view text, bool tex) {
    TemplateRead out;
    bool in_part = false;
    const auto put = [&](std::string_view s) {
        out.full += s;
        if (!in_part) out.bare += s;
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
            put(std::string_view(&text[i], 1));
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
                out.names.insert(std::string(text.substr(i + 1, close - i - 1)));
                put("x");
                i = close;
            }
        } else if (c == '}') {
            if (in_part)
                in_part = false;
            else
                out.error = "a closing brace without its opening one";
        } else {
            put(std::string_view(&text[i], 1));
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
