// The methods command against the built binary: one entry in detail, the
// unknown ids with their hints, the aligned list and the JSON catalogue.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/e2e/e2e_util.hpp"

namespace {

using json = nlohmann::ordered_json;
using tessarin_e2e::Result;
using tessarin_e2e::Sandbox;

// Each comparison takes the whole of stdout, so an added or missing line fails it. The `engine`
// entry binds nothing, and its text form then has no `binds:` line at all, while the JSON form
// below keeps the key with an empty array.
TEST(MethodsCommand, OneEntryInDetail) {
    Sandbox box;
    const Result parts = box.run("methods integrate.parts");
    ASSERT_EQ(parts.code, 0) << parts.err;
    EXPECT_EQ(parts.out, "kind: rule\nname: Integration by parts\nbinds: u, dv, du, v, var\n");
    const Result substitution = box.run("methods integrate.substitution");
    ASSERT_EQ(substitution.code, 0) << substitution.err;
    EXPECT_EQ(substitution.out, "kind: rule\nname: Integration by substitution\nbinds: u, du, var\n");
    const Result engine = box.run("methods engine");
    ASSERT_EQ(engine.code, 0) << engine.err;
    EXPECT_EQ(engine.out, "kind: fallback\nname: Computed by the engine\n");

    const Result doc = box.run("methods --json engine");
    ASSERT_EQ(doc.code, 0) << doc.err;
    EXPECT_TRUE(doc.out.starts_with(R"({"id":"engine","kind":"fallback","name":"Computed by the engine","binds":[],)"))
        << doc.out;
    // The first newline must also be the last character, so the document is a single line that
    // ends in exactly one newline.
    EXPECT_EQ(doc.out.find('\n'), doc.out.size() - 1);
}

// The JSON of an entry carries what a reader explains a step with: the kinds
// of its binds in their order, the two forms of its texts, and its formula.
TEST(MethodsCommand, JsonEntryCarriesTheTexts) {
    Sandbox box;
    const Result doc = box.run("methods --json integrate.substitution");
    ASSERT_EQ(doc.code, 0) << doc.err;
    // `json` is `ordered_json` here, which keeps keys in the order they were printed. The plain
    // `nlohmann::json` would sort them, and the key list below could no longer check the printed
    // order.
    const json entry = json::parse(doc.out);
    std::vector<std::string> keys;
    for (const auto& [key, value] : entry.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "kind", "name", "binds", "kinds", "template", "why", "formula"}));
    EXPECT_EQ(entry["binds"], json::parse(R"(["u", "du", "var"])"));
    // The kinds come as an array of pairs, not as an object, so their order survives any JSON
    // reader and can be matched with `binds` position by position.
    EXPECT_EQ(entry["kinds"], json::parse(R"([["u", "expression"], ["du", "expression"], ["var", "symbol"]])"));
    EXPECT_EQ(entry["template"]["text"],
              "Substitute `u = {u}`, so that `du = ({du}) d{var}`, and integrate with respect to `u`.");
    EXPECT_EQ(entry["template"]["tex"],
              R"(Substitute $u = {u}$, so that $du = ({du})\,d{var}$, and integrate with respect to $u$.)");
    EXPECT_TRUE(entry["why"]["text"].get<std::string>().starts_with("Part of the integrand is the derivative"))
        << entry["why"];
    EXPECT_EQ(entry["formula"], R"(\int f(g(x))\,g'(x)\,dx = \int f(u)\,du, \quad u = g(x))");

    // The key list above shows that the substitution entry has no `routine` key; this entry
    // carries it as true. If the key went missing, `[]` would give null and the comparison would
    // fail.
    const Result routine = box.run("methods --json integrate.linearity");
    ASSERT_EQ(routine.code, 0) << routine.err;
    EXPECT_EQ(json::parse(routine.out)["routine"], true);
}

TEST(MethodsCommand, UnknownIdsGetNearIdsOrTheListHint) {
    struct Case {
        const char* id;
        std::string error;
    };
    // Each `error` is only the beginning of stderr. The first id differs from a real one in its
    // capitals, the second is the stem of several ids, so the check stops at `integrate.`, and the
    // third is near nothing and gets the pointer to the list.
    const std::vector<Case> cases = {
        {"Integrate.Parts", "error: unknown method `Integrate.Parts`\nhint: did you mean `integrate.parts`"},
        {"integrate.p", "error: unknown method `integrate.p`\nhint: did you mean `integrate."},
        {"x", "error: unknown method `x`\nhint: run `tessarin methods` for the list\n"},
    };
    Sandbox box;
    for (const Case& c : cases) {
        const Result r = box.run(std::string("methods ") + c.id);
        EXPECT_EQ(r.code, 2) << c.id;
        EXPECT_EQ(r.out, "") << c.id;
        EXPECT_TRUE(r.err.starts_with(c.error)) << r.err;
    }
    const Result prefix = box.run("methods integrate.p");
    // Cutting at `hint: ` drops the error line, whose own two backticks around the id would make
    // the count below ten instead of eight.
    const std::string hint = prefix.err.substr(prefix.err.find("hint: "));
    // three ids, the last after "or", then the pointer to the list
    EXPECT_EQ(std::count(hint.begin(), hint.end(), '`'), 2 * 3 + 2) << hint;
    EXPECT_NE(hint.find("? `tessarin methods` lists them all"), std::string::npos) << hint;
}

TEST(MethodsCommand, ListColumnsAndJsonCatalogue) {
    Sandbox box;
    const Result text = box.run("methods");
    ASSERT_EQ(text.code, 0) << text.err;
    const auto lines = tessarin_e2e::lines_of(text.out);
    ASSERT_EQ(lines.size(), 251u);
    std::size_t width = 0;
    // The first space ends the id, so the maximum is the length of the longest id, which sets the
    // width of the first column.
    for (const std::string& line : lines) width = std::max(width, line.find(' '));
    EXPECT_EQ(width, 39u);
    for (const std::string& line : lines) {
        // The columns are the id padded to 39, two spaces, the kind in 9 characters, two spaces,
        // and the name from 39 + 13 = 52. The size is asserted first because the checks below
        // index up to `width + 13`.
        ASSERT_GT(line.size(), width + 13) << line;
        EXPECT_EQ(line.substr(width, 2), "  ") << line;
        EXPECT_NE(line[width + 2], ' ') << line;
        EXPECT_EQ(line.substr(width + 11, 2), "  ") << line;
        EXPECT_NE(line[width + 13], ' ') << line;
    }
    // `engine` has 6 characters, and 6 + 33 fills the column of 39. `fallback` has 8 of its 9, so
    // three spaces follow it.
    EXPECT_EQ(lines.back(), "engine" + std::string(33, ' ') + "  fallback   Computed by the engine");

    const Result doc = box.run("methods --json");
    ASSERT_EQ(doc.code, 0) << doc.err;
    ASSERT_TRUE(doc.out.starts_with("[{\"id\":")) << doc.out.substr(0, 40);
    const json all = json::parse(doc.out);
    // The same number as the lines of the text list: a method added to or taken from the catalogue
    // changes both.
    ASSERT_EQ(all.size(), 251u);
    EXPECT_EQ(all.back()["id"], "engine");
    EXPECT_EQ(all.back()["kind"], "fallback");
    std::size_t templates = 0, whys = 0, formulas = 0;
    for (const json& entry : all) {
        EXPECT_FALSE(entry["name"].get<std::string>().empty()) << entry["id"];
        // An entry without `kinds` counts as having an empty one, so it passes the size check only
        // if its `binds` is empty too.
        const json kinds = entry.value("kinds", json::array());
        ASSERT_EQ(kinds.size(), entry["binds"].size()) << entry["id"];
        for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(kinds[i][0], entry["binds"][i]) << entry["id"];
        templates += entry.contains("template");
        whys += entry.contains("why");
        formulas += entry.contains("formula");
    }
    // Most entries have a template but far fewer have the other two, so no rule ties the three
    // together. The totals are fixed to catch a text that drops out of the catalogue unnoticed.
    EXPECT_EQ(templates, 239u);
    EXPECT_EQ(whys, 142u);
    EXPECT_EQ(formulas, 148u);
}

}  // namespace
