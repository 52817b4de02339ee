/*
 * Checks how parameter specs become the documentation shown for a function: a display label, a
 * description and a list of accepted forms with examples. Most cases build one spec with spec()
 * and resolve it alone through resolve_one(), which reads back the single resulting entry. The
 * later tests resolve whole parameter lists into a signature line, then repeat lookups with a
 * partial translation table, and finally check the shape keys and texts that those entries are
 * built from.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assist/param_docs.hpp"

namespace tessarin::assist {
namespace {

// Puts the arguments in order of use, so that cases can leave off the tail. ParamSpec itself takes
// the keyword before the label; swapping the two here would still compile, since both are strings.
ParamSpec spec(ParamStyle style, std::string label, std::vector<Shape> shapes = {}, std::string about = {},
               std::string keyword = {}) {
    return ParamSpec{style, std::move(keyword), std::move(label), std::move(shapes), std::move(about)};
}

// Resolves the spec as the only parameter of a function "f" without further arguments, viewing p
// in place as a span of length one. The at(0) throws on an empty result, so a lost parameter fails
// the test instead of reading out of bounds.
ParamInfo resolve_one(const ParamSpec& p, const TranslationTable* table = nullptr) {
    const VariantInfo v = resolve_slot_docs("f", std::span(&p, 1), false, {}, {}, table);
    return v.params.at(0);
}

TEST(ResolveSlotDocs, ShownLabelFollowsTheStyle) {
    using S = Shape;
    struct Case {
        ParamSpec p;
        const char* shown;
    };
    // For an iterator the shapes pick the label: with none, or with a variable and a range, "x"
    // becomes "x = a..b"; a bound alone gives "x = a"; a variable with a bound leaves the bare
    // "x". A label that already holds an equals sign stays as written. The Keyword style builds
    // its label from the keyword, so "ignored" never appears.
    const Case cases[] = {
        {spec(ParamStyle::Iterator, "k = 1..n"), "k = 1..n"},
        {spec(ParamStyle::Iterator, "x", {S::Variable, S::Bound}), "x"},
        {spec(ParamStyle::Iterator, "x", {S::Bound}), "x = a"},
        {spec(ParamStyle::Iterator, "x"), "x = a..b"},
        {spec(ParamStyle::Iterator, "x", {S::Variable, S::Range}), "x = a..b"},
        {spec(ParamStyle::Bound, "x"), "x = a"},
        {spec(ParamStyle::Bound, "x = 0"), "x = 0"},
        {spec(ParamStyle::Locals, "vars"), "[x, ...]"},
        {spec(ParamStyle::Plain, "direction"), "direction = left|right"},
        {spec(ParamStyle::Plain, "order"), "order"},  // a slot keyword, not an option keyword
        {spec(ParamStyle::Keyword, "ignored", {}, {}, "order"), "order = n"},
        {spec(ParamStyle::Keyword, "method", {}, {}, "method"), "method = value"},
        {spec(ParamStyle::Variables, "unknowns"), "unknowns"},
        {spec(ParamStyle::VariableOrCount, "x"), "x"},
    };
    for (const Case& c : cases) EXPECT_EQ(resolve_one(c.p).label, c.shown) << c.p.label;
}

TEST(ResolveSlotDocs, DescribesArgumentsFromWordsKeywordsAndStyles) {
    using S = Shape;
    struct Case {
        ParamSpec p;
        ParamInfo expected;
    };
    // Own shapes change the example but not the description: "f" alone offers sin(x), while "f"
    // with Expr offers x^2 + 1. A description in the spec beats the table's, yet the table still
    // supplies the accepted forms, as "then" and "digits" show. A name found nowhere, like "zzz",
    // keeps an empty description and accepts nothing.
    const Case cases[] = {
        // the word table fills a missing description and, without own shapes, its example
        {spec(ParamStyle::Plain, "f"), {"f", "The expression or function to work on.", {{"an expression", "sin(x)"}}}},
        {spec(ParamStyle::Plain, "f", {S::Expr}),
         {"f", "The expression or function to work on.", {{"an expression", "x^2 + 1"}}}},
        {spec(ParamStyle::Plain, "equations"),
         {"equations",
          "One equation, or a list of equations.",
          {{"an equation", "x^2 - 4 = 0"}, {"a list of equations in brackets", "[x + y = 3, x - y = 1]"}}}},
        {spec(ParamStyle::Plain, "zzz"), {"zzz", "", {}}},
        {spec(ParamStyle::Plain, "then", {}, "Mine."), {"then", "Mine.", {{"an expression", "1"}}}},
        // keywords: the table row whatever the own shapes, else the default text and nothing accepted
        {spec(ParamStyle::Plain, "direction", {S::Expr}),
         {"direction = left|right",
          "Which side to approach from: left or right.",
          {{"left", "direction = left"}, {"right", "direction = right"}}}},
        {spec(ParamStyle::Keyword, "method", {}, {}, "method"),
         {"method = value", "A keyword argument, written name = value.", {}}},
        {spec(ParamStyle::Keyword, "at", {}, {}, "at"),
         {"at = a", "The point at which to evaluate.", {{"a number", "at = 10"}}}},
        {spec(ParamStyle::Keyword, "domain", {}, {}, "domain"),
         {"domain = real|complex",
          "Where to work: the real or the complex numbers.",
          {{"real", "domain = real"}, {"complex", "domain = complex"}}}},
        {spec(ParamStyle::Keyword, "digits", {}, "Own.", "digits"),
         {"digits = n", "Own.", {{"a whole number", "digits = 30"}}}},
        // styles: their own description and default shapes; the word "x" has no example
        {spec(ParamStyle::Iterator, "x"),
         {"x = a..b",
          "A variable and the range it runs over.",
          {{"a variable", "x"}, {"a variable with its range", "x = 0..1"}, {"a variable set to a value", "x = 0"}}}},
        {spec(ParamStyle::Bound, "x"),
         {"x = a", "A variable and the point to work at, as in x = 0.", {{"a variable set to a value", "x = 0"}}}},
        {spec(ParamStyle::Locals, "[x, ...]"),
         {"[x, ...]", "The local variables of the body, as a list.", {{"a list of local variables", "[x, y]"}}}},
        {spec(ParamStyle::VariableOrCount, "t"),
         {"t", "A variable standing for time.", {{"a variable", "t"}, {"a whole number", "12"}}}},
        {spec(ParamStyle::Variables, "dependent_variables"),
         {"dependent_variables",
          "The variables that depend on the independent one, as a list.",
          {{"a variable", "[u, v]"}, {"a list of variables", "[x, y]"}}}},
    };
    // Compares the whole ParamInfo, so the label, the description and the accepted forms,
    // including their order, must match at once.
    for (const Case& c : cases) EXPECT_EQ(resolve_one(c.p), c.expected) << c.p.label;
}

TEST(ResolveSlotDocs, BuildsTheSignatureLine) {
    // The signature is made from the shown labels, not the raw ones, so the plain "direction"
    // appears in it as "direction = left|right". The description and the examples pass through
    // unchanged.
    const ParamSpec limit[] = {spec(ParamStyle::Plain, "f"), spec(ParamStyle::Bound, "x", {Shape::Bound}),
                               spec(ParamStyle::Plain, "direction")};
    const VariantInfo v = resolve_slot_docs("limit", limit, false, "About.", {"limit(1/x, x = 0)"});
    EXPECT_EQ(v.label, "limit(f, x = a, direction = left|right)");
    EXPECT_EQ(v.about, "About.");
    EXPECT_EQ(v.examples, std::vector<std::string>{"limit(1/x, x = 0)"});

    // The flag for further arguments adds an entry of its own, so params can be one longer than
    // the list of specs, and isn't empty even when there are no specs.
    const VariantInfo rest_only = resolve_slot_docs("plus", {}, true, {}, {});
    EXPECT_EQ(rest_only.label, "plus(...)");
    ASSERT_EQ(rest_only.params.size(), 1u);
    EXPECT_EQ(rest_only.params[0], (ParamInfo{"...", "Optional further arguments, as many as needed.", {}}));

    const ParamSpec diff[] = {spec(ParamStyle::Plain, "f"), spec(ParamStyle::VariableOrCount, "x", {Shape::Variable},
                                                                 "The variable to differentiate by.")};
    // The "..." comes after the named parameters, so an index into the specs still finds the same
    // parameter in params.
    const VariantInfo d = resolve_slot_docs("diff", diff, true, {}, {});
    EXPECT_EQ(d.label, "diff(f, x, ...)");
    EXPECT_EQ(d.params[1], (ParamInfo{"x", "The variable to differentiate by.", {{"a variable", "x"}}}));
}

TEST(ResolveSlotDocs, TakesTranslatedTextsWhereTheTableHasThem) {
    // The table covers five keys only. Each text is looked up by itself, so a single parameter can
    // mix translated and English parts.
    const TranslationTable table = load_translations(R"({
  "rest": {"source": "0000000000000000", "about": "Más argumentos."},
  "shape.variable": {"source": "0000000000000000", "text": "una variable"},
  "slot.bound": {"source": "0000000000000000", "about": "Un punto."},
  "word.f": {"source": "0000000000000000", "about": "La función."},
  "keyword.default": {"source": "0000000000000000", "about": "Una opción."}
})");
    // With an empty table the lookups below would have no translations to find, so a load that
    // failed stops the test here.
    ASSERT_FALSE(table.empty());
    // no "slot.iter": English; "shape.range" missing too
    const ParamInfo iter = resolve_one(spec(ParamStyle::Iterator, "x"), &table);
    // One entry shows the fallback working per text: the description is English, the first
    // accepted form is translated and the second is English again.
    EXPECT_EQ(iter.about, "A variable and the range it runs over.");
    EXPECT_EQ(iter.accepts.at(0).text, "una variable");
    EXPECT_EQ(iter.accepts.at(1).text, "a variable with its range");
    EXPECT_EQ(resolve_one(spec(ParamStyle::Bound, "x"), &table).about, "Un punto.");
    EXPECT_EQ(resolve_one(spec(ParamStyle::Plain, "function"), &table).about, "La función.");  // key of the first name
    // A description given in the spec wins over the translation, just as it wins over the English
    // table.
    EXPECT_EQ(resolve_one(spec(ParamStyle::Plain, "f", {}, "Own."), &table).about, "Own.");
    // "method" has no row of its own and takes the translated default. "side" has a row but no
    // translation, and must then show its own English text rather than the translated default,
    // which would say less.
    EXPECT_EQ(resolve_one(spec(ParamStyle::Keyword, "method", {}, {}, "method"), &table).about, "Una opción.");
    EXPECT_EQ(resolve_one(spec(ParamStyle::Keyword, "side", {}, {}, "side"), &table).about,
              "Which side of the point to expand on: left or right.");
    EXPECT_EQ(resolve_slot_docs("g", {}, true, {}, {}, &table).params.at(0).about, "Más argumentos.");
    EXPECT_EQ(shape_text(Shape::Variable, &table), "una variable");
    EXPECT_EQ(shape_text(Shape::Variable), "a variable");
}

TEST(Shapes, KeysRoundTripAndTextShapeQuotesItsExample) {
    // Walks the enumerators by number, which requires them to run from 0 to kShapeCount - 1
    // without gaps. A shape whose key is missing or shared with another shape fails here.
    for (std::size_t i = 0; i < kShapeCount; ++i) {
        const auto shape = static_cast<Shape>(i);
        EXPECT_EQ(shape_from_key(shape_key(shape)), shape) << i;
    }
    // Keys are matched by case: "Expr" is the enumerator's spelling, not a key. Keys of several
    // words use underscores, as the next check shows.
    EXPECT_EQ(shape_from_key("Expr"), std::nullopt);
    EXPECT_EQ(shape_key(Shape::EquationList), "equation_list");
    // The quotes belong to the example itself, so it can be typed into a query as it stands.
    EXPECT_EQ(shape_example(Shape::Text), "\"text\"");
    EXPECT_EQ(shape_text(Shape::Matrix), "a matrix, written as a list of rows");
}

}  // namespace
}  // namespace tessarin::assist
