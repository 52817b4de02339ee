/*
 * Checks the exact text that derivation steps turn into. Small builders make steps whose
 * expression is named after their id, and most tests pass them to render_steps, to
 * render_derivation_lines, which puts a header and footer around the steps, or to
 * format_step_lines, which lays out a single step. Because whole lines are compared, a change in
 * indentation, punctuation or wording shows up here. Folding is covered first, then malformed
 * parents, the two ways of writing a step, the sentences around the steps, and very deep nesting.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assist/render/steps.hpp"

namespace tessarin::assist {
namespace {

using protocol::Alternative;
using protocol::Check;
using protocol::CheckKind;
using protocol::Explanation;
using protocol::Rendered;
using protocol::Step;
using protocol::Steps;
using protocol::Why;
using Lines = std::vector<std::string>;

// Leaves the TeX form unset, so steps built from it alone add no "tex:" lines to the expected
// output.
Rendered in(std::string input) { return Rendered{std::move(input), std::nullopt}; }
Rendered rendered(std::string input, std::string tex) { return Rendered{std::move(input), std::move(tex)}; }

// The expression is "e" plus the id, so an expected line such as "2 integrate.power: e2" shows
// which step was printed even where rules repeat.
Step step(std::uint32_t id, std::string rule, std::optional<std::uint32_t> parent = std::nullopt) {
    Step s;
    s.id = id;
    s.rule = std::move(rule);
    s.parent = parent;
    s.on = in("e" + std::to_string(id));
    return s;
}

// Feeds render_steps directly, so the expected lines hold steps alone, with no "steps: verified"
// header and no "Checked:" footer.
DerivationView view_of(const std::vector<Step>& items) {
    DerivationView view;
    view.items = items;
    view.verified = true;
    return view;
}

Lines step_lines(const std::vector<Step>& items, Detail detail, bool flat = false) {
    return render_steps(view_of(items), {.flat = flat, .detail = detail}, false, {}).lines;
}

TEST(Derivation, FoldsRoutineRunsByDetail) {
    // Positions 2, 4, 5 and 6 are routine; 6 is the protected last top-level step.
    const std::vector<Step> items{step(1, "integrate.substitution"),    step(2, "integrate.power"),
                                  step(3, "integrate.back_substitute"), step(4, "integrate.simplify"),
                                  step(5, "integrate.constant"),        step(6, "integrate.constant_of_integration")};
    // At standard detail a run folds only if it covers at least two steps: 4 and 5 fold, while 2
    // stands alone between two steps that are not routine and is printed.
    EXPECT_EQ(step_lines(items, Detail::standard),
              (Lines{"  1 integrate.substitution: e1", "  2 integrate.power: e2", "  3 integrate.back_substitute: e3",
                     "  ... 2 routine steps (4-5)", "  6 integrate.constant_of_integration: e6"}));
    // Brief folds even a run of one, so step 2 becomes a fold line in the singular, "1 routine
    // step (2)", with one number in place of a range.
    EXPECT_EQ(step_lines(items, Detail::brief),
              (Lines{"  1 integrate.substitution: e1", "  ... 1 routine step (2)", "  3 integrate.back_substitute: e3",
                     "  ... 2 routine steps (4-5)", "  6 integrate.constant_of_integration: e6"}));
    EXPECT_EQ(step_lines(items, Detail::full).size(), 6u);
}

TEST(Derivation, NestedStepsFoldInsideAndCoverTheirSubtree) {
    // 1 has children 2 (not routine), 3 and 4 (routine); 5 is routine with routine child 6; 7 is last.
    const std::vector<Step> items{step(1, "integrate.parts"),    step(2, "integrate.substitution", 1),
                                  step(3, "integrate.power", 1), step(4, "integrate.simplify", 1),
                                  step(5, "diff.sum"),           step(6, "diff.power", 5),
                                  step(7, "integrate.parts")};
    // Step 5 has no routine sibling beside it, yet it folds: the count takes in its child 6, which
    // makes two steps. The fold of 3 and 4 stays under step 1 and is indented as its children are.
    EXPECT_EQ(step_lines(items, Detail::standard),
              (Lines{"  1 integrate.parts: e1", "  2   integrate.substitution: e2", "    ... 2 routine steps (3-4)",
                     "  ... 2 routine steps (5-6)", "  7 integrate.parts: e7"}));
    // Brief replaces all that lies below a shown step with one count, routine or not, so 2, 3 and
    // 4 become "3 steps inside" with no range of ids.
    EXPECT_EQ(step_lines(items, Detail::brief), (Lines{"  1 integrate.parts: e1", "    ... 3 steps inside",
                                                       "  ... 2 routine steps (5-6)", "  7 integrate.parts: e7"}));
    // Flat output keeps the order of the nested form but drops the indentation, so 2 to 4 and 6
    // line up with their parents.
    EXPECT_EQ(
        step_lines(items, Detail::full, true),
        (Lines{"  1 integrate.parts: e1", "  2 integrate.substitution: e2", "  3 integrate.power: e3",
               "  4 integrate.simplify: e4", "  5 diff.sum: e5", "  6 diff.power: e6", "  7 integrate.parts: e7"}));
}

TEST(Derivation, TheLastTopLevelStepAndEngineStepsAreNeverFolded) {
    const std::vector<Step> items{step(1, "diff.sum"), step(2, "diff.power")};
    // Both steps are routine, but the last top-level one is kept, so a derivation never ends in a
    // fold line.
    EXPECT_EQ(step_lines(items, Detail::brief), (Lines{"  ... 1 routine step (1)", "  2 diff.power: e2"}));
    const std::vector<Step> engine{step(1, "engine"), step(2, "engine"), step(3, "diff.sum")};
    // Engine steps stay separate even at brief, each with its own sentence. Step 3 has no
    // explanation text and falls back to the technical form, which has no dot after the number.
    EXPECT_EQ(step_lines(engine, Detail::brief),
              (Lines{"  1. This step is computed by the engine; it has no textbook derivation.",
                     "  2. This step is computed by the engine; it has no textbook derivation.", "  3 diff.sum: e3"}));
}

TEST(Derivation, BrokenParentsAndRepeatedIds) {
    // 2 and 3 name each other: a cycle, never shown. 4 names itself and 5 a missing id: both top level.
    // Two steps with id 9: children of 9 hang under the later one.
    const std::vector<Step> items{step(1, "integrate.parts"),        step(2, "integrate.parts", 3),
                                  step(3, "integrate.parts", 2),     step(4, "integrate.parts", 4),
                                  step(5, "integrate.parts", 77),    step(9, "integrate.parts"),
                                  step(9, "integrate.substitution"), step(10, "integrate.parts", 9)};
    // The position of 10 tells the two steps with id 9 apart: under the earlier one it would be
    // printed before integrate.substitution.
    EXPECT_EQ(step_lines(items, Detail::full),
              (Lines{"  1 integrate.parts: e1", "  4 integrate.parts: e4", "  5 integrate.parts: e5",
                     "  9 integrate.parts: e9", "  9 integrate.substitution: e9", "  10   integrate.parts: e10"}));
}

// Step 1 carries all the optional texts, step 2 has only an outcome, and step 3 has only a method
// name, so each part can be seen to appear by itself.
TEST(Derivation, ParagraphsWithWhyTexAndOutcome) {
    Step explained = step(1, "integrate.parts");
    explained.explanation = Explanation{"Integrate by parts.", "\\text{parts}", Why{"It is a product.", "\\pi"}};
    explained.state = rendered("x = 2", "x=2");
    Step engine = step(2, "engine");
    engine.to = in("x <= 2");
    Step named = step(3, "engine");
    named.method = "risch";
    const std::vector<Step> items{explained, engine, named};
    const DerivationView view = view_of(items);
    // Step 1 has no "to", so its state serves as the outcome. The equation x = 2 is introduced by
    // "=>", and the comparison x <= 2 by "=".
    EXPECT_EQ(render_steps(view, {.why = true, .detail = Detail::full}, false, {}).lines,
              (Lines{"  1. Integrate by parts.", "     why: It is a product.", "     tex: \\text{parts}",
                     "     tex: why: \\pi", "     => x = 2", "     tex: => x=2",
                     "  2. This step is computed by the engine; it has no textbook derivation.", "     = x <= 2",
                     "  3. This step is computed by the engine; it has no textbook derivation. Method: risch."}));
    // Without why the why lines go; verbose shows the technical form instead.
    EXPECT_EQ(render_steps(view, {.why = false, .detail = Detail::full}, false, {}).lines.size(), 7u);
    // The technical form uses "=>" for both outcomes, names the rule even for engine steps, and
    // leaves out the explanation text, its TeX and the method name.
    EXPECT_EQ(render_steps(view, {.verbose = true, .why = true, .detail = Detail::full}, false, {}).lines,
              (Lines{"  1 integrate.parts: e1 => x = 2", "    why: It is a product.", "  2 engine: e2 => x <= 2",
                     "  3 engine: e3"}));
}

// Only a single "=" outside brackets counts, and not as part of <=, >=, != or ==. So "f(a = 1)"
// fails, while "[a=1] = b" passes on its second sign. An unmatched closing bracket must not hide
// what follows it, as ") = x" shows, and the "=" of "=>" does count.
TEST(Derivation, EquationsAreToldFromComparisons) {
    const std::pair<const char*, bool> cases[] = {
        {"x = 2", true},     {"x <= 2", false},   {"x == 2", false}, {"x != 2", false}, {"x >= 2", false},
        {"f(a = 1)", false}, {"[a=1] = b", true}, {") = x", true},   {"x", false},      {"a => b", true},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(is_equation(text), expected) << text;
}

// Follow-up lines start in the column of the rule name, so their indent depends on the id's width
// and the nesting. For id 12 with a two-blank indent that is 2 + 2 + 1 + 2 = 7 blanks; for id 7
// with none it is 2 + 1 + 1 = 4.
TEST(Derivation, TechnicalLinesAlignUnderTheRuleAndOrderBinds) {
    Step s = step(12, "integrate.parts");
    s.on = rendered("x*exp(x)", "x e^x");
    s.to = rendered("I", "I_1");
    s.state = in("S");
    for (const char* name : {"zeta", "var", "v", "u", "du", "dv"}) s.bind[name] = in(std::string(name) + "0");
    s.explanation = Explanation{"t", std::nullopt, Why{"w", std::nullopt}};
    // The names known to integrate.parts come first in its own order, u, dv, du, v. The others,
    // var and zeta, follow by name.
    EXPECT_EQ(format_step_lines(s, "  ", true), (Lines{"  12   integrate.parts: x*exp(x) => I  | S  [u = u0; dv = dv0; "
                                                       "du = du0; v = v0; var = var0; zeta = zeta0]",
                                                       "       tex: x e^x => I_1", "       why: w"}));
    // A rule with no known order of binds still renders, with its binds sorted by name: a comes
    // before b although b was set first.
    Step unknown = step(7, "brand.new");
    unknown.on = rendered("a", "b");
    unknown.bind["b"] = in("2");
    unknown.bind["a"] = in("1");
    EXPECT_EQ(format_step_lines(unknown, "", false), (Lines{"  7 brand.new: a  [a = 1; b = 2]", "    tex: b"}));
}

// The service sends binds as a map, in no order a reader wants; the verbose
// derivation shows them as each rule's catalogue entry lists them.
TEST(Derivation, VerboseStepsShowBindsInTheRulesOrder) {
    struct Case {
        const char* rule;
        std::vector<std::pair<const char*, const char*>> binds;
        const char* shown;
    };
    // Rows where the wanted order is not alphabetical, such as dv before du or numerator before
    // denominator, tell the rule's order from plain sorting by name.
    const Case cases[] = {
        {"integrate.substitution", {{"var", "x"}, {"du", "2*x"}, {"u", "x^2"}}, "[u = x^2; du = 2*x; var = x]"},
        {"integrate.parts",
         {{"v", "exp(x)"}, {"u", "x"}, {"du", "1"}, {"dv", "exp(x)"}},
         "[u = x; dv = exp(x); du = 1; v = exp(x)]"},
        {"solve.quadratic_formula",
         {{"discriminant", "1"}, {"c", "2"}, {"b", "-3"}, {"a", "1"}, {"distinct", "[1, 2]"}},
         "[a = 1; b = -3; c = 2; discriminant = 1; distinct = [1, 2]]"},
        {"diff.quotient",
         {{"g", "x"}, {"f", "sin(x)"}, {"dg", "1"}, {"df", "cos(x)"}},
         "[f = sin(x); g = x; df = cos(x); dg = 1]"},
        {"limit.lhopital",
         {{"denominator", "1"}, {"numerator", "cos(x)"}, {"form", "0/0"}},
         "[form = 0/0; numerator = cos(x); denominator = 1]"},
    };
    for (const Case& c : cases) {
        Step s = step(1, c.rule);
        s.on = in("q");
        for (const auto& [name, value] : c.binds) s.bind[name] = in(value);
        Steps steps;
        steps.verified = true;
        steps.items = {s};
        const Lines lines = render_derivation_lines(steps, {.verbose = true, .detail = Detail::full}, false);
        ASSERT_GE(lines.size(), 2u) << c.rule;
        EXPECT_EQ(lines[1], std::string("  1 ") + c.rule + ": q  " + c.shown) << c.rule;
    }
}

TEST(Derivation, HeaderAndFooter) {
    Steps steps;
    steps.verified = false;
    steps.check = Check{CheckKind::numeric, 3};
    steps.truncated = true;
    steps.cut = true;
    steps.assumptions = {in("x > 0"), rendered("a != 0", "a\\ne 0")};
    // With colour on, the unverified header is wrapped in an escape sequence and its reset.
    // Assumptions show their plain input even when TeX is present, truncated and cut each add a
    // sentence, and no "Checked:" line appears.
    auto lines = render_derivation_lines(steps, {}, true);
    EXPECT_EQ(lines, (Lines{"\x1b[33msteps: no textbook derivation (numeric (3 points)), truncated\x1b[0m",
                            "Assumes: `x > 0`, `a != 0`.",
                            "Some sub-problems are computed by the engine: the derivation ran out of its work budget.",
                            "Only the first steps are shown, a preview. Sign in to see every step."}));
    steps = Steps{};
    steps.verified = true;
    // The same colour setting leaves a verified header plain. With no check there are no
    // parentheses, and with no task the general sentence is used.
    EXPECT_EQ(render_derivation_lines(steps, {}, true),
              (Lines{"steps: verified", "Checked: the derivation reproduces the engine's answer."}));
}

TEST(Derivation, CheckedSentenceByTask) {
    // Tasks match by whole dotted parts: "limit.x" counts as a limit, but "odex" is not an ode and
    // gets the general sentence. The definite and improper integrals match only in full, so
    // "integrate.definite.x" falls back to the sentence for integrate.
    const std::pair<std::optional<std::string>, const char*> cases[] = {
        {"ode.first_order",
         "Checked: the solution satisfies the equation and the initial conditions, with one constant per order."},
        {"diff", "Checked: the result agrees with the engine's derivative."},
        {"limit.x", "Checked: the limit agrees with the engine's, and each step's identity and preconditions hold."},
        {"solve.linear",
         "Checked: every solution satisfies the equation, and the set of solutions equals the engine's."},
        {"linalg.det", "Checked: every step was replayed exactly and the result satisfies its definition."},
        {"series", "Checked: every coefficient agrees with the engine's series."},
        {"algebra.factor", "Checked: every step is an exact identity."},
        {"integrate.definite",
         "Checked: the derivative of the antiderivative equals the integrand, and the value agrees with the engine's."},
        {"integrate.improper",
         "Checked: the derivative of the antiderivative equals the integrand, and the value agrees with the engine's."},
        {"integrate.definite.x", "Checked: the derivative of the result equals the integrand."},
        {"integrate", "Checked: the derivative of the result equals the integrand."},
        {"odex", "Checked: the derivation reproduces the engine's answer."},
        {std::nullopt, "Checked: the derivation reproduces the engine's answer."},
    };
    for (const auto& [task, expected] : cases) EXPECT_EQ(checked_sentence(task), expected) << task.value_or("-");
}

TEST(Derivation, AlternativesGetTitlesAndTheMainTask) {
    Steps steps;
    steps.verified = true;
    steps.task = "diff";
    steps.method = "diff.product";
    steps.items = {step(1, "diff.product")};
    Alternative other;
    other.method = "diff.logarithmic";
    other.answer = rendered("2*x", "2x");
    other.check = Check{CheckKind::exact_residual, std::nullopt};
    other.items = {step(1, "diff.logarithmic")};
    steps.alternatives = {other};
    // The alternative sets no task, so its closing sentence comes from the main one, diff. Its
    // answer and the answer's TeX stand between its title and its own header.
    EXPECT_EQ(render_derivation_lines(steps, {}, false),
              (Lines{"main method: Product rule (diff.product)", "steps: verified", "  1 diff.product: e1",
                     "Checked: the result agrees with the engine's derivative.",
                     "other method: Logarithmic differentiation (diff.logarithmic)", "answer: 2*x", "tex: 2x",
                     "steps: verified (exact_residual)", "  1 diff.logarithmic: e1",
                     "Checked: the result agrees with the engine's derivative."}));
    steps.alternatives.clear();
    // The main method is titled only to set it apart from others, so without alternatives the
    // first block has no title lines.
    EXPECT_EQ(render_derivation(steps, {}, false).front().title, Lines{});
}

// A chain of 200000 nested steps would need as many nested calls in a recursive walk, which could
// exhaust the stack.
TEST(Derivation, DeepParentChainIsWalkedWithoutRecursion) {
    constexpr std::uint32_t depth = 200000;
    std::vector<Step> items;
    items.reserve(depth);
    for (std::uint32_t i = 1; i <= depth; ++i) {
        // Step 1 is the only root, and each later step hangs under the one just before it.
        items.push_back(step(i, "integrate.substitution", i > 1 ? std::optional<std::uint32_t>(i - 1) : std::nullopt));
    }
    auto brief = step_lines(items, Detail::brief);
    EXPECT_EQ(brief, (Lines{"  1 integrate.substitution: e1", "    ... 199999 steps inside"}));
    auto flat = step_lines(items, Detail::standard, true);
    // Checked before back() is called, which is undefined on an empty vector. The rule is not
    // routine, so nothing folds even at standard detail.
    ASSERT_EQ(flat.size(), depth);
    EXPECT_EQ(flat.back(), "  200000 integrate.substitution: e200000");
    // Indented, the blanks stop growing at a bounded depth.
    auto indented = step_lines(items, Detail::full);
    // The cap is 200 blanks, or 100 levels of two. Without it the last line alone would need
    // 399998 blanks, and the whole output about 40 GB.
    EXPECT_EQ(indented.back(), "  200000 " + std::string(200, ' ') + "integrate.substitution: e200000");

    // With a routine rule throughout, step 1 still shows because it is the last top-level step.
    // The chain under it folds into one line, which needs the size of a subtree 199999 steps deep.
    for (auto& s : items) s.rule = "integrate.power";
    EXPECT_EQ(step_lines(items, Detail::standard),
              (Lines{"  1 integrate.power: e1", "    ... 199999 routine steps (2-200000)"}));
}

}  // namespace
}  // namespace tessarin::assist
