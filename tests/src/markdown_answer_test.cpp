#include "src/ui/markdown_answer.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "assist/render/amounts.hpp"
#include "tests/src/answer_fixture.hpp"
#include "tests/support/needs.hpp"

namespace tessarin::ui {
namespace {

using protocol::QueryResponse;
using protocol::ShowPart;
using protocol::Status;

assist::RenderOptions markdown_default_view(std::string query) {
    return tessarin::testing_support::default_view(std::move(query));
}

QueryResponse markdown_response(Status status, std::optional<protocol::Rendered> result, double credits = 0) {
    return tessarin::testing_support::response_of(status, std::move(result), credits);
}

TEST(MarkdownCodeSpan, FencesThatNoRunInsideCloses) {
    const struct {
        const char* text;
        const char* span;
    } cases[] = {
        {"x^2", "`x^2`"},
        {"", "``"},
        {"a`b", "`` a`b ``"},
        {"a```b", "`` a```b ``"},
        // A run of exactly two would close the double fence: one more than the longest.
        {"a``b", "``` a``b ```"},
        {"a``b```c", "```` a``b```c ````"},
        // A line end would end the item: one space, as CommonMark shows it inside a span.
        {"x\n# h\r\n- i\rj", "`x # h - i j`"},
    };
    for (const auto& c : cases) EXPECT_EQ(code_span(c.text), c.span) << c.text;
}

TEST(MarkdownText, EscapesWhatWouldBeMarkupAndKeepsTheRest) {
    const struct {
        const char* text;
        const char* markdown;
    } cases[] = {
        {"log of 0 (x = 1, y: 2) -> #3 a_b 5!", "log of 0 (x = 1, y: 2) -> #3 a_b 5!"},
        {"bad <b>input</b>\n## h", "bad \\<b>input\\</b> ## h"},
        {"[a](u) ![i](p)", "\\[a\\](u) !\\[i\\](p)"},
        {"c` **b** ~s~ $m$", "c\\` \\*\\*b\\*\\* \\~s\\~ \\$m\\$"},
        {"_e_ x_ _y a_b", "\\_e\\_ x\\_ \\_y a_b"},
        {"&amp; &#60; & b", "\\&amp; \\&#60; & b"},
        // A backslash is escaped where it would escape: before punctuation and last.
        {"\\frac \\{ \\", "\\frac \\\\{ \\\\"},
        // The text's own code spans stay code spans.
        {"by parts with `u = x`", "by parts with `u = x`"},
        // Nothing inside a span is markup; around it everything is escaped still.
        {"`<b>` [a](u) `# h` `*e*`_x", "`<b>` \\[a\\](u) `# h` `*e*`\\_x"},
        // Fenced longer than any run inside, padded where an end is a backtick or
        // a space, showing what CommonMark shows: one space off each end.
        {"``a`b`` and `` `c` ``", "``a`b`` and `` `c` ``"},
        {"` `` `", "``` `` ```"},
        {"` a `", "`a`"},
        {"`  a`", "`   a `"},
        {"`  `", "`  `"},
        {"`a\nb`", "`a b`"},
        // A run that no run of its length closes is text.
        {"a ` b", "a \\` b"},
        {"``x`", "\\`\\`x\\`"},
        {"`x`y`", "`x`y\\`"},
        {"\\`x`", "\\\\`x`"},
    };
    for (const auto& c : cases) EXPECT_EQ(markdown_text(c.text), c.markdown) << c.text;
}

TEST(MarkdownTex, WrittenAsItIsOnlyWhenMarkdownLeavesItWhole) {
    const struct {
        const char* tex;
        const char* math;
    } cases[] = {
        {"\\frac{x^2}{2}", "$\\frac{x^2}{2}$"},
        {"x_0 + \\int_0^1 y_{n}", "$x_0 + \\int_0^1 y_{n}$"},
        {"|x| \\leq 1", "$|x| \\leq 1$"},
        {"a^{*} + b^{*}", "$`a^{*} + b^{*}`$"},
        {"\\{x\\}_{n}", "$`\\{x\\}_{n}`$"},
        {"e^{x}_{1}", "$`e^{x}_{1}`$"},
        {"<b>x</b>", "$`<b>x</b>`$"},
        {"x \\\\ y & z", "$`x \\\\ y & z`$"},
        {"\\sqrt[3]{x}", "$`\\sqrt[3]{x}`$"},
        {"a`b", "$`` a`b ``$"},
        {"\\$", "$`\\$`$"},
        {"x\n# h", "$`x # h`$"},
        {"x\\", "$`x\\`$"},
    };
    for (const auto& c : cases) EXPECT_EQ(tex_math(c.tex), c.math) << c.tex;
}

TEST(MarkdownAnswer, DefaultViewOfASolvedAnswer) {
    auto r = markdown_response(Status::solved, protocol::Rendered{"x^2/2", "\\frac{x^2}{2}"});
    r.messages.push_back({"hint", "none"});
    EXPECT_EQ(markdown_answer(r, markdown_default_view("integrate(x, x)")),
              "- **query:** `integrate(x, x)`\n"
              "- **result:** `x^2/2`\n"
              "- **tex:** $\\frac{x^2}{2}$\n"
              "- **notes:** hint: none");
}

TEST(MarkdownAnswer, FieldsFollowTheSections) {
    // A result with neither form is two backticks.
    EXPECT_EQ(markdown_answer(markdown_response(Status::solved, protocol::Rendered{}), markdown_default_view("q")),
              "- **query:** `q`\n- **result:** ``");
    // A query with a backtick is fenced twice.
    EXPECT_EQ(markdown_answer(markdown_response(Status::solved, std::nullopt), markdown_default_view("`f`(x)")),
              "- **query:** `` `f`(x) ``");

    auto tex_only = markdown_default_view("q");
    tex_only.sections = {ShowPart::tex};
    EXPECT_EQ(markdown_answer(markdown_response(Status::solved, protocol::Rendered{{}, "x_0"}), tex_only),
              "- **tex:** $x_0$");
    // With the result shown, TeX alone is the result, not a second line.
    EXPECT_EQ(
        markdown_answer(markdown_response(Status::solved, protocol::Rendered{{}, "x_0"}), markdown_default_view("")),
        "- **result:** `x_0`");

    auto partial = markdown_response(Status::cut, protocol::Rendered{"x", {}});
    EXPECT_EQ(markdown_answer(partial, markdown_default_view("")),
              "- **result:** `x`\n- **status:** cut (a bound refused some search)");

    auto error = markdown_response(Status::error, std::nullopt, 2);
    error.error = protocol::QueryError{"domain", "log of 0"};
    EXPECT_EQ(markdown_answer(error, markdown_default_view("")),
              "- **status:** error\n- **error:** domain: log of 0 (charged 2 credits)");

    auto all = markdown_default_view("");
    all.sections = {ShowPart::cost, ShowPart::methods, ShowPart::check};
    auto priced = markdown_response(Status::solved, std::nullopt, 3);
    priced.usage.balance = 97;
    priced.methods = {{"a.b"}, {"c"}};
    priced.check = protocol::Check{};
    EXPECT_EQ(markdown_answer(priced, all),
              "- **cost:** 3 credits · balance 97\n- **methods:** `a.b`, `c`\n- **check:** " +
                  assist::format_check(*priced.check));
}

TEST(MarkdownAnswer, DerivationSection) {
    auto r = markdown_response(Status::solved, protocol::Rendered{"x", {}});
    r.steps = protocol::Steps{};
    auto o = markdown_default_view("");
    o.sections = {ShowPart::steps};
    const auto lines = assist::render_derivation_lines(*r.steps, {}, false);
    ASSERT_EQ(lines.size(), 1u);
    // The heading and an empty line, then the one line; its empty line after is trailing.
    EXPECT_EQ(markdown_answer(r, o), "## Derivation\n\n" + lines.front());
    o.sections = {ShowPart::result, ShowPart::steps};
    EXPECT_EQ(markdown_answer(r, o), "- **result:** `x`\n\n## Derivation\n\n" + lines.front());
}

TEST(MarkdownAnswer, DerivationLinesBecomeAnOrderedList) {
    using V = std::vector<std::string>;
    const struct {
        V text;
        V markdown;
    } cases[] = {
        {{}, {}},
        {{"steps: verified"}, {"steps: verified"}},
        {{"steps: verified", "  1. Use the power rule.", "  = x^2/2", "     because n = 1", "Checked: it holds."},
         {"steps: verified", "", "1. Use the power rule.\\", "   = `x^2/2`", "      because n = 1", "",
          "Checked: it holds."}},
        // Nesting: indent 4 or 5 gives three spaces, 6 gives six.
        {{"h", "  1. a", "    2. b", "      3. c", "      = `x`"},
         {"h", "", "1. a", "   2. b", "      3. c\\", "         = `` `x` ``"}},
        // An "= " line first in the list ends the empty line with its break.
        {{"h", "  = x"}, {"h", "\\", "   = `x`"}},
        {{"  plain"}, {"", "   plain"}},
        // A step's text cannot open a block inside its item.
        {{"h", "  1. # x", "  2.     code", "  3. 2. y", "  4. - z", "  5. > q", "  6. ```", "  7. 3.5 and -1"},
         {"h", "", "1. \\# x", "2. code", "3. 2\\. y", "4. \\- z", "5. \\> q", "6. \\```", "7. 3.5 and -1"}},
        // A code span's fences share its line: no fence opens there.
        {{"h", "  1. ```a``b``` c"}, {"h", "", "1. ```a``b``` c"}},
    };
    for (const auto& c : cases) EXPECT_EQ(markdown_derivation(c.text), c.markdown) << ::testing::PrintToString(c.text);
}

TEST(MarkdownAnswer, DerivationLinesAreWrittenOnceNoLaterLineChangesThem) {
    // What has been written after each derivation line, then after the end.
    using V = std::vector<std::string>;
    const struct {
        std::string line;
        V written;
    } steps[] = {
        {"steps: verified", {}},
        {"  1. Use the power rule.", {"steps: verified", ""}},
        {"  = x^2/2", {"steps: verified", "", "1. Use the power rule.\\"}},
        {"Checked: it holds.", {"steps: verified", "", "1. Use the power rule.\\", "   = `x^2/2`", ""}},
    };
    V written;
    MarkdownDerivation markdown([&written](std::string&& line) { written.push_back(std::move(line)); });
    for (const auto& step : steps) {
        markdown.line(step.line);
        EXPECT_EQ(written, step.written) << step.line;
    }
    markdown.finish();
    EXPECT_EQ(written,
              (V{"steps: verified", "", "1. Use the power rule.\\", "   = `x^2/2`", "", "Checked: it holds."}));
}

TEST(MarkdownAnswer, WrittenInPiecesAsTheDocument) {
    auto r = markdown_response(Status::solved, protocol::Rendered{"x^2/2", {}});
    r.steps = protocol::Steps{};
    r.steps->verified = true;
    r.messages.push_back({"hint", "try effort deep"});
    for (const auto& view : {markdown_default_view("integrate(x, x)"), markdown_default_view("")}) {
        std::string pieces;
        write_markdown_answer(r, view, nullptr, [&pieces](std::string_view piece) { pieces += piece; });
        EXPECT_EQ(pieces, markdown_answer(r, view));
    }
}

/// The HTML that cmark makes of `markdown`.
std::string cmark_html(const std::string& markdown) {
    const auto file = std::filesystem::temp_directory_path() / ("markdown_answer_" + std::to_string(::getpid()));
    std::ofstream(file, std::ios::binary) << markdown;
    std::string html;
    if (FILE* pipe = ::popen(("cmark '" + file.string() + "'").c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) html.append(buffer, n);
        ::pclose(pipe);
    }
    std::filesystem::remove(file);
    return html;
}

TEST(MarkdownAnswer, CmarkRendersTheFieldsSpansAndSteps) {
    TESSARIN_NEEDS(std::system("cmark --version >/dev/null 2>&1") == 0, "cmark is not installed");
    auto r = markdown_response(Status::solved, protocol::Rendered{"x^2/2", "\\frac{x^2}{2}"});
    r.steps = protocol::Steps{};
    std::string document = markdown_answer(r, markdown_default_view("a``b"));
    const std::vector<std::string> derivation{"steps: verified", "  1. Integrate.", "  = x^2/2",
                                              "     as n = 1",   "  2. Simplify.",  "Checked: it holds."};
    for (const auto& line : markdown_derivation(derivation)) document += "\n" + line;

    const std::string html = cmark_html(document);
    for (const char* fragment : {
             "<li><strong>query:</strong> <code>a``b</code></li>",
             "<li><strong>result:</strong> <code>x^2/2</code></li>",
             "<li><strong>tex:</strong> $\\frac{x^2}{2}$</li>",
             "<h2>Derivation</h2>",
             "<ol>\n<li>Integrate.<br />\n= <code>x^2/2</code>\nas n = 1</li>\n<li>Simplify.</li>\n</ol>",
             "<p>Checked: it holds.</p>",
         }) {
        EXPECT_NE(html.find(fragment), std::string::npos) << fragment << "\nin\n" << html;
    }
    // The other fences render their text whole too.
    for (const char* text : {"a`b", "a```b", "x"}) {
        EXPECT_EQ(cmark_html(code_span(text)), "<p><code>" + std::string(text) + "</code></p>\n") << text;
    }
}

}  // namespace
}  // namespace tessarin::ui
