// The guide command against the built binary: the short and full levels, the
// text ending in one line feed, the JSON form keeping the text as built, and
// the full guide read by a Markdown renderer with tables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/e2e/e2e_util.hpp"
#include "tests/support/needs.hpp"

namespace {

using json = nlohmann::ordered_json;
using tessarin_e2e::Result;
using tessarin_e2e::Sandbox;

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

TEST(GuideCommand, LevelsAndTheLineFeedAtTheEnd) {
    Sandbox box;
    const Result plain = box.run("guide");
    ASSERT_EQ(plain.code, 0) << plain.err;
    EXPECT_EQ(plain.err, "");
    EXPECT_TRUE(plain.out.starts_with("# Tessarin language primer\n"));
    EXPECT_TRUE(plain.out.ends_with("|\n") && !plain.out.ends_with("\n\n")) << plain.out.substr(plain.out.size() - 40);
    EXPECT_EQ(box.run("guide --level short").out, plain.out);

    const Result full = box.run("guide --level full");
    ASSERT_EQ(full.code, 0) << full.err;
    EXPECT_GT(full.out.size(), plain.out.size());
    EXPECT_TRUE(full.out.starts_with(plain.out.substr(0, plain.out.find("## Using the CLI"))));
    EXPECT_NE(full.out.find("\n## Function reference\n"), std::string::npos);
    EXPECT_TRUE(full.out.ends_with("```\n") && !full.out.ends_with("\n\n"));

    const Result doc = box.run("guide --level full --json");
    ASSERT_EQ(doc.code, 0) << doc.err;
    const json guide = json::parse(doc.out);
    EXPECT_EQ(guide["level"], "full");
    // the text as built: the last example's fence ends in its own line feed
    EXPECT_EQ(guide["markdown"].get<std::string>(), full.out);
    EXPECT_EQ(json::parse(box.run("guide --json").out)["level"], "short");
    EXPECT_EQ(box.run("guide --level huge").code, 2);
}

TEST(GuideCommand, FullGuideRendersWithItsTables) {
    TESSARIN_NEEDS(std::system("cmark-gfm --version >/dev/null 2>&1") == 0, "cmark-gfm not installed");
    Sandbox box;
    const Result full = box.run("guide --level full");
    ASSERT_EQ(full.code, 0) << full.err;
    const auto source = box.root / "guide.md", html = box.root / "guide.html";
    std::ofstream(source) << full.out;
    const std::string cmd = "cmark-gfm --extension table '" + source.string() + "' >'" + html.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string page = tessarin_e2e::slurp(html);
    // costs, the published derivations and the exit codes
    EXPECT_EQ(count_of(page, "<table>"), 3u);
    EXPECT_NE(page.find("<th>Code</th>"), std::string::npos);
    EXPECT_NE(page.find("<td>14</td>"), std::string::npos);
    EXPECT_NE(page.find("<h1>Tessarin language primer</h1>"), std::string::npos);
    EXPECT_NE(page.find("<h2>Function reference</h2>"), std::string::npos);
    EXPECT_NE(page.find("<h3>integrate</h3>"), std::string::npos);
    EXPECT_NE(page.find("<code class=\"language-tessarin\">"), std::string::npos);
}

}  // namespace
