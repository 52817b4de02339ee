#include <gtest/gtest.h>

#include <set>
#include <string>

#include "assist/render/methods.hpp"

namespace tessarin::assist {
namespace {

TEST(Methods, FixedShapeOfTheCatalogue) {
    std::set<std::string_view> ids;
    std::size_t rules = 0, algorithms = 0, fallbacks = 0, routines = 0;
    for (const auto& entry : methods()) {
        EXPECT_TRUE(ids.insert(entry.id).second) << entry.id;
        EXPECT_FALSE(entry.name.empty()) << entry.id;
        EXPECT_EQ(entry.binds.size(), entry.kinds.size()) << entry.id;
        for (std::size_t i = 0; i < entry.binds.size(); ++i) EXPECT_EQ(entry.binds[i], entry.kinds[i].name);
        rules += entry.kind == MethodKind::rule;
        algorithms += entry.kind == MethodKind::algorithm;
        fallbacks += entry.kind == MethodKind::fallback;
        routines += entry.routine;
    }
    EXPECT_EQ(rules, 238u);
    EXPECT_EQ(algorithms, 12u);
    EXPECT_EQ(fallbacks, 1u);
    EXPECT_EQ(routines, 32u);
    EXPECT_EQ(methods().front().id, "integrate.linearity");
    EXPECT_EQ(methods()[26].id, "diff.constant");
    EXPECT_EQ(methods()[243].id, "integrate.numeric");
    EXPECT_EQ(methods().back().id, "engine");
    EXPECT_EQ(methods().back().kind, MethodKind::fallback);
    EXPECT_FALSE(methods().back().routine);
}

TEST(Methods, TellingEntries) {
    const MethodInfo* parts = find_method("integrate.parts");
    ASSERT_NE(parts, nullptr);
    EXPECT_EQ(parts->name, "Integration by parts");
    ASSERT_EQ(parts->binds.size(), 5u);
    EXPECT_EQ(parts->binds[1], "dv");
    ASSERT_TRUE(parts->why.has_value());
    EXPECT_EQ(parts->why->words,
              "The integrand is a product, and integrating by parts trades it for an integral of `v du`.");

    const MethodInfo* quadratic = find_method("solve.quadratic_formula");
    ASSERT_NE(quadratic, nullptr);
    EXPECT_EQ(quadratic->binds.back(), "var");
    EXPECT_EQ(quadratic->kinds.back().kind, BindKind::symbol);

    const MethodInfo* risch = find_method("integrate.risch");
    ASSERT_NE(risch, nullptr);
    EXPECT_EQ(risch->kind, MethodKind::algorithm);
    EXPECT_FALSE(risch->template_text || risch->why || risch->formula);

    const MethodInfo* linearity = find_method("integrate.linearity");
    ASSERT_NE(linearity, nullptr);
    EXPECT_TRUE(linearity->routine);
    ASSERT_TRUE(linearity->template_text.has_value());
    EXPECT_NE(linearity->template_text->tex.find("${constant}$"), std::string_view::npos);
}

TEST(RuleTitle, NameAndIdOrTheIdAlone) {
    EXPECT_EQ(rule_title("integrate.parts"), "Integration by parts (integrate.parts)");
    EXPECT_EQ(rule_title("engine"), "Computed by the engine (engine)");
    EXPECT_EQ(rule_title("integrate.brand_new"), "integrate.brand_new");
    EXPECT_EQ(rule_title("Integrate.parts"), "Integrate.parts");
    EXPECT_EQ(rule_title("integrate.parts "), "integrate.parts ");
    EXPECT_EQ(find_method(""), nullptr);
}

}  // namespace
}  // namespace tessarin::assist
