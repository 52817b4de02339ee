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

TEST(MethodsCommand, OneEntryInDetail) {
    Sandbox box;
    const Result parts = box.run("methods integrate.parts");
    ASSERT_EQ(parts.code, 0) << parts.err;
    EXPECT_EQ(parts.out, "kind: rule\nname: Integration by parts\nbinds: u, dv, du, v, var\n");
    const Result engine = box.run("methods engine");
    ASSERT_EQ(engine.code, 0) << engine.err;
    EXPECT_EQ(engine.out, "kind: fallback\nname: Computed by the engine\n");

    const Result doc = box.run("methods --json engine");
    ASSERT_EQ(doc.code, 0) << doc.err;
    EXPECT_TRUE(doc.out.starts_with(R"({"id":"engine","kind":"fallback","name":"Computed by the engine","binds":[],)"))
        << doc.out;
    EXPECT_EQ(doc.out.find('\n'), doc.out.size() - 1);
}

TEST(MethodsCommand, UnknownIdsGetNearIdsOrTheListHint) {
    struct Case {
        const char* id;
        std::string error;
    };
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
    for (const std::string& line : lines) width = std::max(width, line.find(' '));
    EXPECT_EQ(width, 39u);
    for (const std::string& line : lines) {
        ASSERT_GT(line.size(), width + 13) << line;
        EXPECT_EQ(line.substr(width, 2), "  ") << line;
        EXPECT_NE(line[width + 2], ' ') << line;
        EXPECT_EQ(line.substr(width + 11, 2), "  ") << line;
        EXPECT_NE(line[width + 13], ' ') << line;
    }
    EXPECT_EQ(lines.back(), "engine" + std::string(33, ' ') + "  fallback   Computed by the engine");

    const Result doc = box.run("methods --json");
    ASSERT_EQ(doc.code, 0) << doc.err;
    ASSERT_TRUE(doc.out.starts_with("[{\"id\":")) << doc.out.substr(0, 40);
    const json all = json::parse(doc.out);
    ASSERT_EQ(all.size(), 251u);
    EXPECT_EQ(all.back()["id"], "engine");
    EXPECT_EQ(all.back()["kind"], "fallback");
}

}  // namespace
