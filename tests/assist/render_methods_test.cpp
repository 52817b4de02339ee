/*
 * Pins the method catalogue returned by methods(): its ids and their order, the kind and routine
 * flag of each entry, how many entries carry texts, and the exact wording of a few. The first
 * three tests walk the whole table, so an entry that is added, removed, moved or reclassified
 * fails there. The later tests look up single ids with find_method and check how rule_title turns
 * an id into a heading. The tests share no state and can run in any order, but the expected counts
 * and lists overlap, so a change to the catalogue usually has to be repeated in several of them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "assist/render/methods.hpp"

namespace tessarin::assist {
namespace {

// Counts must move together: 238 rules, 12 algorithms and 1 fallback make the 251 entries that the
// id list in IdsInCatalogueOrder spells out. Adding one rule therefore changes the rule count
// here, the text counts in EveryRuleExplainsItsStep and the family list.
TEST(Methods, FixedShapeOfTheCatalogue) {
    std::set<std::string_view> ids;
    std::size_t rules = 0, algorithms = 0, fallbacks = 0, routines = 0;
    for (const auto& entry : methods()) {
        // The second member of the insert result is false when the id is already in the set, so a
        // duplicate fails and is named.
        EXPECT_TRUE(ids.insert(entry.id).second) << entry.id;
        EXPECT_FALSE(entry.name.empty()) << entry.id;
        EXPECT_EQ(entry.binds.size(), entry.kinds.size()) << entry.id;
        // binds repeats the names held in kinds, index by index, so both have to be edited
        // together and in the same order.
        for (std::size_t i = 0; i < entry.binds.size(); ++i) EXPECT_EQ(entry.binds[i], entry.kinds[i].name);
        // Each comparison is a bool that adds 0 or 1. The three kinds are counted separately from
        // the routine flag, since a routine entry is also counted under its kind.
        rules += entry.kind == MethodKind::rule;
        algorithms += entry.kind == MethodKind::algorithm;
        fallbacks += entry.kind == MethodKind::fallback;
        routines += entry.routine;
    }
    EXPECT_EQ(rules, 238u);
    EXPECT_EQ(algorithms, 12u);
    EXPECT_EQ(fallbacks, 1u);
    EXPECT_EQ(routines, 32u);
    // The fixed positions mark the seams of the table. The first integrate block has 26 rules at
    // indexes 0 to 25, so diff.constant sits at 26. The rules end at 237, the six integrate
    // algorithms take 238 to 243, the recurrence ones 244 to 249, and engine closes the table at
    // 250.
    EXPECT_EQ(methods().front().id, "integrate.linearity");
    EXPECT_EQ(methods()[26].id, "diff.constant");
    EXPECT_EQ(methods()[243].id, "integrate.numeric");
    EXPECT_EQ(methods().back().id, "engine");
    EXPECT_EQ(methods().back().kind, MethodKind::fallback);
    EXPECT_FALSE(methods().back().routine);
}

// Every id in its family, in catalogue order; `engine` alone has no family.
TEST(Methods, IdsInCatalogueOrder) {
    // Each pair is a family and its rule names separated by spaces. integrate appears twice on
    // purpose: its rules open the catalogue, while its algorithms come after all the rules.
    // Merging the two blocks would change the expected order. Adjacent string literals are joined
    // without a separator, so a line that is not the last of its block needs its trailing space,
    // or two names fuse into one.
    const std::pair<const char*, const char*> families[] = {
        {"integrate",
         "linearity constant power table substitution parts parts_cyclic partial_fractions "
         "polynomial_division completing_square trig_identity trig_power trig_substitution "
         "definite simplify back_substitute constant_of_integration reciprocal bounds_change "
         "evaluate_bounds improper cyclic_solve partial_fraction_coefficients expand weierstrass "
         "nonelementary"},
        {"diff",
         "constant sum constant_multiple power product quotient chain table higher_order partial "
         "implicit logarithmic exponential_form variable simplify solve_derivative"},
        {"algebra",
         "distribute foil binomial_theorem combine_like_terms perfect_square difference_of_squares "
         "sum_of_cubes difference_of_cubes common_factor factor_trinomial factor_grouping "
         "rational_root_factor irreducible cancel_common_factor common_denominator add_fractions "
         "polynomial_division partial_fractions cover_up exponent_rule simplify_radical "
         "rationalize_denominator opposite_factor"},
        {"limit",
         "direct_substitution reciprocal_powers sum product quotient indeterminate_form "
         "factor_cancel rationalize common_denominator lhopital rewrite_product exponential_form "
         "standard divide_highest_power dominant_term infinite squeeze absolute_value simplify"},
        {"solve",
         "simplify_sides add_both_sides subtract_both_sides multiply_both_sides divide_both_sides "
         "standard_form factor polynomial_rational_root zero_product square_root complete_square "
         "quadratic_formula substitution undo_substitution rational_clear radical_isolate "
         "radical_square absolute_cases exponential_same_base exponential_log domain log_combine "
         "log_equal_arguments logarithmic_exponentiate trig_principal trig_general "
         "exponential_rewrite exponential_equal_exponents exponential_take_log "
         "exponential_positive exponential_zero square_negative no_real_roots trig_out_of_range "
         "absolute_negative identity factor_out trig_identity interval_integers interval_empty "
         "derivative cardano system_isolate system_substitute system_eliminate system_inconsistent "
         "system_dependent system_free system_equation system_common system_no_common system_check "
         "system_check_fails back_substitute check_solution reject_extraneous no_solution solution"},
        {"inequality",
         "simplify_sides add_both_sides subtract_both_sides multiply_both_sides divide_both_sides "
         "multiply_negative divide_negative compound_and compound_or intersect union "
         "absolute_between absolute_outside move_to_one_side single_fraction boundary_points "
         "no_boundary_points excluded_values sign_chart select_intervals all_reals no_solution "
         "not_equal_set never_negative radical_domain radical_square exponential_same_base "
         "exponential_increasing exponential_decreasing exponential_log log_domain "
         "log_exponentiate solution"},
        {"linalg",
         "det_two_by_two det_cofactor det_zero_line det_row_reduce det_row_swap det_row_scale "
         "det_row_add triangular_product augment gauss_jordan forward_elimination row_swap "
         "row_scale row_add inverse_two_by_two inverse_from_augmented cramer back_substitute "
         "characteristic_polynomial eigenvalues_from_polynomial eigenvector result simplify"},
        {"series",
         "known substitution shift shift_back sum constant_multiple product power truncate "
         "quotient divide integrate_term integrate_series differentiate_term differentiate_series "
         "derivatives collect"},
        {"ode",
         "separate_variables constant_solutions integrate_both_sides solve_for_y standard_form "
         "integrating_factor multiply_integrating_factor integrate_derivative exact_check "
         "exact_potential bernoulli_substitution homogeneous_substitution back_substitute "
         "characteristic_equation roots_distinct roots_repeated roots_complex "
         "undetermined_coefficients particular_solution general_solution initial_conditions "
         "particular_constants solution"},
        {"integrate", "rational risch algebraic binomial_hypergeometric special_function numeric"},
        {"recurrence",
         "master_case_1 master_case_2 master_case_3 akra_bazzi root_substitution "
         "power_substitution"},
        {"engine", "engine"},
    };
    // Builds the flat list of full ids: the family diff with the word power gives diff.power,
    // while the family engine gives the bare word engine, without a dot.
    std::vector<std::string> expected;
    for (const auto& [family, rules] : families) {
        std::istringstream words(rules);
        // Extraction with >> skips any run of spaces and fails at the end of the text, which ends
        // the loop.
        for (std::string rule; words >> rule;)
            expected.push_back(std::string(family) == "engine" ? rule : std::string(family) + "." + rule);
    }
    // This has to be an ASSERT: it leaves the test when the lengths differ, so the loop below
    // cannot index past the end of expected.
    ASSERT_EQ(expected.size(), METHOD_COUNT);
    // The index in the message shows where the order first breaks. One inserted entry shifts all
    // those after it, so the earliest failure is the one to read.
    for (std::size_t i = 0; i < METHOD_COUNT; ++i) EXPECT_EQ(methods()[i].id, expected[i]) << "at " << i;

    // The full set of routine ids, 32 of them, matching the count in FixedShapeOfTheCatalogue.
    // Membership is checked both ways below: an entry flagged but not listed fails, and so does
    // one listed but not flagged.
    const std::set<std::string_view> routine = {
        "integrate.linearity",
        "integrate.constant",
        "integrate.power",
        "integrate.table",
        "integrate.simplify",
        "integrate.constant_of_integration",
        "integrate.reciprocal",
        "diff.constant",
        "diff.sum",
        "diff.constant_multiple",
        "diff.power",
        "diff.table",
        "diff.variable",
        "diff.simplify",
        "algebra.combine_like_terms",
        "limit.sum",
        "limit.product",
        "limit.quotient",
        "limit.simplify",
        "solve.simplify_sides",
        "solve.standard_form",
        "solve.solution",
        "inequality.simplify_sides",
        "inequality.intersect",
        "inequality.union",
        "inequality.solution",
        "linalg.result",
        "linalg.simplify",
        "series.sum",
        "series.constant_multiple",
        "series.collect",
        "ode.solution",
    };
    // The 12 algorithm ids. Kind cannot be told from the family, because integrate holds both
    // rules and algorithms, so they are listed by full id.
    const std::set<std::string_view> algorithms = {
        "integrate.rational",           "integrate.risch",
        "integrate.algebraic",          "integrate.binomial_hypergeometric",
        "integrate.special_function",   "integrate.numeric",
        "recurrence.master_case_1",     "recurrence.master_case_2",
        "recurrence.master_case_3",     "recurrence.akra_bazzi",
        "recurrence.root_substitution", "recurrence.power_substitution",
    };
    // Derives the expected kind of each entry: engine is the fallback, a listed id is an
    // algorithm, and whatever remains must be a rule. A new algorithm left out of the list is thus
    // expected to be a rule and fails.
    for (const MethodInfo& entry : methods()) {
        EXPECT_EQ(entry.routine, routine.contains(entry.id)) << entry.id;
        const MethodKind kind = entry.id == "engine"            ? MethodKind::fallback
                                : algorithms.contains(entry.id) ? MethodKind::algorithm
                                                                : MethodKind::rule;
        EXPECT_EQ(entry.kind, kind) << entry.id;
    }
}

// How many entries carry each text; a text lost or left out in an edit of the
// table shows here.
TEST(Methods, EveryRuleExplainsItsStep) {
    // The totals catch a lost text that the per-entry checks would let through, since a rule may
    // lack a why or a formula.
    std::size_t templates = 0, whys = 0, formulas = 0, conditional_templates = 0, conditional_whys = 0;
    for (const MethodInfo& entry : methods()) {
        // Rules and the fallback must have a template and algorithms must not, which gives 238 + 1
        // = 239 templates.
        EXPECT_EQ(entry.template_text.has_value(), entry.kind != MethodKind::algorithm) << entry.id;
        if (entry.kind == MethodKind::algorithm) {
            // The optionals are tested for presence, so an algorithm with either text fails, even
            // if that text is empty.
            EXPECT_FALSE(entry.why || entry.formula) << entry.id;
        }
        templates += entry.template_text.has_value();
        whys += entry.why.has_value();
        formulas += entry.formula.has_value();
        // Counts entries and not occurrences: a template with two conditional parts, each opened
        // by "{?", still adds 1. Only the words form is searched, so a conditional part present in
        // the tex form alone would go uncounted.
        if (entry.template_text)
            conditional_templates += entry.template_text->words.find("{?") != std::string_view::npos;
        if (entry.why) conditional_whys += entry.why->words.find("{?") != std::string_view::npos;
    }
    EXPECT_EQ(templates, 239u);
    EXPECT_EQ(whys, 142u);
    EXPECT_EQ(formulas, 148u);
    EXPECT_EQ(conditional_templates, 24u);
    EXPECT_EQ(conditional_whys, 1u);
}

// Copies the bind specs into pairs of name and kind, so that a whole list can be compared with ==
// against a literal. The order of the binds counts in that comparison.
std::vector<std::pair<std::string, BindKind>> binds_of(const MethodInfo& entry) {
    std::vector<std::pair<std::string, BindKind>> out;
    for (const BindSpec& bind : entry.kinds) out.emplace_back(bind.name, bind.kind);
    return out;
}

// Checks a sample of entries in full, chosen to cover the three kinds, routine and non-routine
// rules, and both long and empty bind lists. After the table come the exact texts of some of them.
TEST(Methods, TellingEntries) {
    using B = std::vector<std::pair<std::string, BindKind>>;
    using enum BindKind;
    struct Case {
        const char* id;
        const char* name;
        MethodKind kind;
        bool routine;
        // An empty list is a real expectation, as for ode.solution: the entry must declare no
        // binds.
        B binds;
    };
    const Case cases[] = {
        {"integrate.linearity", "Linearity", MethodKind::rule, true, {{"constant", expression}, {"var", symbol}}},
        {"integrate.parts",
         "Integration by parts",
         MethodKind::rule,
         false,
         {{"u", expression}, {"dv", expression}, {"du", expression}, {"v", expression}, {"var", symbol}}},
        {"solve.quadratic_formula",
         "Quadratic formula",
         MethodKind::rule,
         false,
         {{"a", number},
          {"b", number},
          {"c", number},
          {"discriminant", number},
          {"distinct", number},
          {"repeated", number},
          {"complex", number},
          {"var", symbol}}},
        {"linalg.det_cofactor",
         "Cofactor expansion",
         MethodKind::rule,
         false,
         {{"row", number}, {"column", number}, {"entries", list}, {"signs", list}, {"minors", list}}},
        {"ode.solution", "Solution", MethodKind::rule, true, {}},
        {"integrate.risch", "Risch algorithm", MethodKind::algorithm, false, {}},
        {"engine", "Computed by the engine", MethodKind::fallback, false, {}},
    };
    for (const Case& c : cases) {
        const MethodInfo* entry = find_method(c.id);
        // An ASSERT, because the lines below dereference the pointer; an unknown id ends the test
        // here.
        ASSERT_NE(entry, nullptr) << c.id;
        EXPECT_EQ(entry->name, c.name);
        EXPECT_EQ(entry->kind, c.kind) << c.id;
        EXPECT_EQ(entry->routine, c.routine) << c.id;
        EXPECT_EQ(binds_of(*entry), c.binds) << c.id;
        // The last argument projects each spec in kinds to its name, so names, order and length
        // are compared with binds in one call.
        EXPECT_TRUE(std::ranges::equal(entry->binds, entry->kinds, {}, {}, &BindSpec::name)) << c.id;
    }

    // Dereferenced without a null check because the loop above has already looked up this id. The
    // same holds for the other entries fetched below, so an id used here must also stay in cases.
    const MethodInfo& linearity = *find_method("integrate.linearity");
    ASSERT_TRUE(linearity.template_text.has_value());
    // The words and tex forms share one sentence and differ in how the bound value is marked:
    // backquotes around {constant} in words, dollar signs in tex. An edit to one form has to be
    // carried over to the other.
    EXPECT_EQ(linearity.template_text->words,
              "Use linearity: the integral of a sum is the sum of the integrals, and a constant factor comes out of "
              "the integral.{?constant| Here the constant factor is `{constant}`.}");
    EXPECT_EQ(linearity.template_text->tex,
              "Use linearity: the integral of a sum is the sum of the integrals, and a constant factor comes out of "
              "the integral.{?constant| Here the constant factor is ${constant}$.}");
    // The comparison with an optional also fails when it holds no value, so the formula needs no
    // separate presence check. The raw string keeps the TeX backslashes single.
    EXPECT_EQ(linearity.formula, R"(\int (a f + b g)\,dx = a\int f\,dx + b\int g\,dx)");

    const MethodInfo& parts = *find_method("integrate.parts");
    ASSERT_TRUE(parts.why.has_value());
    EXPECT_EQ(parts.why->words,
              "The integrand is a product, and integrating by parts trades it for an integral of `v du`.");

    const MethodInfo& engine = *find_method("engine");
    ASSERT_TRUE(engine.template_text.has_value());
    // With no bound value to mark, the words and tex forms are identical.
    EXPECT_EQ(engine.template_text->words, "This step is computed by the engine; it has no textbook derivation.");
    EXPECT_EQ(engine.template_text->tex, "This step is computed by the engine; it has no textbook derivation.");
    EXPECT_FALSE(engine.why || engine.formula);

    const MethodInfo& risch = *find_method("integrate.risch");
    EXPECT_FALSE(risch.template_text || risch.why || risch.formula);
}

// A known id gives its name followed by the id in parentheses. An unknown one comes back
// unchanged, so a rule missing from the catalogue still has a usable title. The match is exact: a
// capital letter or a trailing space is enough to make an id unknown, and neither is corrected in
// the output.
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
