#include "assist/render/methods.hpp"

#include <cstdint>

#include "platform/packed_text.hpp"

namespace tessarin::assist {
namespace {

constexpr MethodInfo rule(std::string_view id, std::string_view name) { return MethodInfo{.id = id, .name = name}; }
constexpr MethodInfo routine(std::string_view id, std::string_view name) {
    return MethodInfo{.id = id, .name = name, .routine = true};
}
constexpr MethodInfo algorithm(std::string_view id, std::string_view name) {
    return MethodInfo{.id = id, .name = name, .kind = MethodKind::algorithm};
}

constexpr std::string_view linearity_binds[] = {"constant", "var"};
constexpr BindSpec linearity_kinds[] = {{"constant", BindKind::expression}, {"var", BindKind::symbol}};

constexpr std::string_view parts_binds[] = {"u", "dv", "du", "v", "var"};
constexpr BindSpec parts_kinds[] = {{"u", BindKind::expression},
                                    {"dv", BindKind::expression},
                                    {"du", BindKind::expression},
                                    {"v", BindKind::expression},
                                    {"var", BindKind::symbol}};

constexpr std::string_view quadratic_binds[] = {"a",        "b",        "c",       "discriminant",
                                                "distinct", "repeated", "complex", "var"};
constexpr BindSpec quadratic_kinds[] = {{"a", BindKind::number},        {"b", BindKind::number},
                                        {"c", BindKind::number},        {"discriminant", BindKind::number},
                                        {"distinct", BindKind::number}, {"repeated", BindKind::number},
                                        {"complex", BindKind::number},  {"var", BindKind::symbol}};

constexpr std::string_view cofactor_binds[] = {"row", "column", "entries", "signs", "minors"};
constexpr BindSpec cofactor_kinds[] = {{"row", BindKind::number},
                                       {"column", BindKind::number},
                                       {"entries", BindKind::list},
                                       {"signs", BindKind::list},
                                       {"minors", BindKind::list}};

constexpr MethodInfo linearity{
    .id = "integrate.linearity",
    .name = "Linearity",
    .routine = true,
    .binds = linearity_binds,
    .kinds = linearity_kinds,
    .template_text =
        MethodText{
            "Use linearity: the integral of a sum is the sum of the integrals, and a constant factor comes out of "
            "the integral.{?constant| Here the constant factor is `{constant}`.}",
            "Use linearity: the integral of a sum is the sum of the integrals, and a constant factor comes out of "
            "the integral.{?constant| Here the constant factor is ${constant}$.}"},
    .formula = "\\int (a f + b g)\\,dx = a\\int f\\,dx + b\\int g\\,dx",
};

constexpr MethodInfo parts{
    .id = "integrate.parts",
    .name = "Integration by parts",
    .binds = parts_binds,
    .kinds = parts_kinds,
    .why = MethodText{"The integrand is a product, and integrating by parts trades it for an integral of `v du`.",
                      "The integrand is a product, and integrating by parts trades it for an integral of $v\\,du$."},
    .formula = "\\int u\\,dv = u v - \\int v\\,du",
};

constexpr MethodInfo quadratic_formula{
    .id = "solve.quadratic_formula",
    .name = "Quadratic formula",
    .binds = quadratic_binds,
    .kinds = quadratic_kinds,
    .formula = "x = \\frac{-b \\pm \\sqrt{b^2 - 4ac}}{2a}",
};

constexpr MethodInfo det_cofactor{
    .id = "linalg.det_cofactor",
    .name = "Cofactor expansion",
    .binds = cofactor_binds,
    .kinds = cofactor_kinds,
};

constexpr MethodInfo engine{
    .id = "engine",
    .name = "Computed by the engine",
    .kind = MethodKind::fallback,
    .template_text = MethodText{"This step is computed by the engine; it has no textbook derivation.",
                                "This step is computed by the engine; it has no textbook derivation."},
};

// Read at compile time only: the program holds the packed form below.
constexpr std::array<MethodInfo, METHOD_COUNT> kTable{{
    // integrate
    linearity,
    routine("integrate.constant", "Integral of a constant"),
    routine("integrate.power", "Power rule"),
    routine("integrate.table", "Table integral"),
    rule("integrate.substitution", "Substitution"),
    parts,
    rule("integrate.parts_cyclic", "Integration by parts, repeated until the integral returns"),
    rule("integrate.partial_fractions", "Partial fractions"),
    rule("integrate.polynomial_division", "Polynomial division"),
    rule("integrate.completing_square", "Completing the square"),
    rule("integrate.trig_identity", "Trigonometric identity"),
    rule("integrate.trig_power", "Powers of sine and cosine"),
    rule("integrate.trig_substitution", "Trigonometric substitution"),
    rule("integrate.definite", "Definite integral"),
    routine("integrate.simplify", "Simplify"),
    rule("integrate.back_substitute", "Back substitution"),
    routine("integrate.constant_of_integration", "Constant of integration"),
    routine("integrate.reciprocal", "Integral of the reciprocal"),
    rule("integrate.bounds_change", "Change of bounds"),
    rule("integrate.evaluate_bounds", "Evaluate at the bounds"),
    rule("integrate.improper", "Improper integral"),
    rule("integrate.cyclic_solve", "Solve for the recurring integral"),
    rule("integrate.partial_fraction_coefficients", "Partial fraction coefficients"),
    rule("integrate.expand", "Expand the integrand"),
    rule("integrate.weierstrass", "Weierstrass substitution"),
    rule("integrate.nonelementary", "Non-elementary integral"),
    // diff
    routine("diff.constant", "Derivative of a constant"),
    routine("diff.sum", "Sum rule"),
    routine("diff.constant_multiple", "Constant multiple rule"),
    routine("diff.power", "Power rule"),
    rule("diff.product", "Product rule"),
    rule("diff.quotient", "Quotient rule"),
    rule("diff.chain", "Chain rule"),
    routine("diff.table", "Table derivative"),
    rule("diff.higher_order", "Higher-order derivative"),
    rule("diff.partial", "Partial derivative"),
    rule("diff.implicit", "Implicit differentiation"),
    rule("diff.logarithmic", "Logarithmic differentiation"),
    rule("diff.exponential_form", "Rewrite as an exponential"),
    routine("diff.variable", "Derivative of the variable"),
    routine("diff.simplify", "Simplify"),
    rule("diff.solve_derivative", "Solve for the derivative"),
    // algebra
    rule("algebra.distribute", "Distribute"),
    rule("algebra.foil", "Multiply two binomials"),
    rule("algebra.binomial_theorem", "Binomial theorem"),
    routine("algebra.combine_like_terms", "Combine like terms"),
    rule("algebra.perfect_square", "Perfect square"),
    rule("algebra.difference_of_squares", "Difference of squares"),
    rule("algebra.sum_of_cubes", "Sum of cubes"),
    rule("algebra.difference_of_cubes", "Difference of cubes"),
    rule("algebra.common_factor", "Common factor"),
    rule("algebra.factor_trinomial", "Factor a trinomial"),
    rule("algebra.factor_grouping", "Factor by grouping"),
    rule("algebra.rational_root_factor", "Factor by a rational root"),
    rule("algebra.irreducible", "Irreducible factor"),
    rule("algebra.cancel_common_factor", "Cancel a common factor"),
    rule("algebra.common_denominator", "Common denominator"),
    rule("algebra.add_fractions", "Add fractions"),
    rule("algebra.polynomial_division", "Polynomial division"),
    rule("algebra.partial_fractions", "Partial fractions"),
    rule("algebra.cover_up", "Cover-up method"),
    rule("algebra.exponent_rule", "Exponent rule"),
    rule("algebra.simplify_radical", "Simplify a radical"),
    rule("algebra.rationalize_denominator", "Rationalize the denominator"),
    rule("algebra.opposite_factor", "Opposite factor"),
    // limit
    rule("limit.direct_substitution", "Direct substitution"),
    rule("limit.reciprocal_powers", "Limit of reciprocal powers"),
    routine("limit.sum", "Limit of a sum"),
    routine("limit.product", "Limit of a product"),
    routine("limit.quotient", "Limit of a quotient"),
    rule("limit.indeterminate_form", "Indeterminate form"),
    rule("limit.factor_cancel", "Factor and cancel"),
    rule("limit.rationalize", "Rationalize"),
    rule("limit.common_denominator", "Common denominator"),
    rule("limit.lhopital", "L'Hopital's rule"),
    rule("limit.rewrite_product", "Rewrite the product as a quotient"),
    rule("limit.exponential_form", "Rewrite as an exponential"),
    rule("limit.standard", "Standard limit"),
    rule("limit.divide_highest_power", "Divide by the highest power"),
    rule("limit.dominant_term", "Dominant term"),
    rule("limit.infinite", "Infinite limit"),
    rule("limit.squeeze", "Squeeze theorem"),
    rule("limit.absolute_value", "Limit of an absolute value"),
    routine("limit.simplify", "Simplify"),
    // solve
    routine("solve.simplify_sides", "Simplify both sides"),
    rule("solve.add_both_sides", "Add to both sides"),
    rule("solve.subtract_both_sides", "Subtract from both sides"),
    rule("solve.multiply_both_sides", "Multiply both sides"),
    rule("solve.divide_both_sides", "Divide both sides"),
    routine("solve.standard_form", "Standard form"),
    rule("solve.factor", "Factor"),
    rule("solve.polynomial_rational_root", "Rational root"),
    rule("solve.zero_product", "Zero product property"),
    rule("solve.square_root", "Take the square root"),
    rule("solve.complete_square", "Completing the square"),
    quadratic_formula,
    rule("solve.substitution", "Substitution"),
    rule("solve.undo_substitution", "Undo the substitution"),
    rule("solve.rational_clear", "Clear the denominators"),
    rule("solve.radical_isolate", "Isolate the radical"),
    rule("solve.radical_square", "Square both sides"),
    rule("solve.absolute_cases", "Cases of the absolute value"),
    rule("solve.exponential_same_base", "Same base"),
    rule("solve.exponential_log", "Take the logarithm"),
    rule("solve.domain", "Domain"),
    rule("solve.log_combine", "Combine logarithms"),
    rule("solve.log_equal_arguments", "Equal logarithms, equal arguments"),
    rule("solve.logarithmic_exponentiate", "Exponentiate both sides"),
    rule("solve.trig_principal", "Principal solution"),
    rule("solve.trig_general", "General solution"),
    rule("solve.exponential_rewrite", "Rewrite the exponentials"),
    rule("solve.exponential_equal_exponents", "Equal exponents"),
    rule("solve.exponential_take_log", "Take the logarithm"),
    rule("solve.exponential_positive", "An exponential is positive"),
    rule("solve.exponential_zero", "An exponential is never zero"),
    rule("solve.square_negative", "A square is never negative"),
    rule("solve.no_real_roots", "No real roots"),
    rule("solve.trig_out_of_range", "Value out of range"),
    rule("solve.absolute_negative", "An absolute value is never negative"),
    rule("solve.identity", "Identity"),
    rule("solve.factor_out", "Factor out"),
    rule("solve.trig_identity", "Trigonometric identity"),
    rule("solve.interval_integers", "Integers in the interval"),
    rule("solve.interval_empty", "Empty interval"),
    rule("solve.derivative", "Use the derivative"),
    rule("solve.cardano", "Cardano's formula"),
    rule("solve.system_isolate", "Isolate a variable"),
    rule("solve.system_substitute", "Substitute into the other equations"),
    rule("solve.system_eliminate", "Eliminate a variable"),
    rule("solve.system_inconsistent", "Inconsistent system"),
    rule("solve.system_dependent", "Dependent equations"),
    rule("solve.system_free", "Free variable"),
    rule("solve.system_equation", "Equation of the system"),
    rule("solve.system_common", "Common solutions"),
    rule("solve.system_no_common", "No common solution"),
    rule("solve.system_check", "Check the solution"),
    rule("solve.system_check_fails", "The check fails"),
    rule("solve.back_substitute", "Back substitution"),
    rule("solve.check_solution", "Check the solution"),
    rule("solve.reject_extraneous", "Reject an extraneous solution"),
    rule("solve.no_solution", "No solution"),
    routine("solve.solution", "Solution"),
    // inequality
    routine("inequality.simplify_sides", "Simplify both sides"),
    rule("inequality.add_both_sides", "Add to both sides"),
    rule("inequality.subtract_both_sides", "Subtract from both sides"),
    rule("inequality.multiply_both_sides", "Multiply both sides"),
    rule("inequality.divide_both_sides", "Divide both sides"),
    rule("inequality.multiply_negative", "Multiply by a negative number"),
    rule("inequality.divide_negative", "Divide by a negative number"),
    rule("inequality.compound_and", "Both inequalities"),
    rule("inequality.compound_or", "Either inequality"),
    routine("inequality.intersect", "Intersection"),
    routine("inequality.union", "Union"),
    rule("inequality.absolute_between", "Absolute value less than a bound"),
    rule("inequality.absolute_outside", "Absolute value greater than a bound"),
    rule("inequality.move_to_one_side", "Move everything to one side"),
    rule("inequality.single_fraction", "Single fraction"),
    rule("inequality.boundary_points", "Boundary points"),
    rule("inequality.no_boundary_points", "No boundary points"),
    rule("inequality.excluded_values", "Excluded values"),
    rule("inequality.sign_chart", "Sign chart"),
    rule("inequality.select_intervals", "Select the intervals"),
    rule("inequality.all_reals", "All real numbers"),
    rule("inequality.no_solution", "No solution"),
    rule("inequality.not_equal_set", "All values but one"),
    rule("inequality.never_negative", "Never negative"),
    rule("inequality.radical_domain", "Domain of the radical"),
    rule("inequality.radical_square", "Square both sides"),
    rule("inequality.exponential_same_base", "Same base"),
    rule("inequality.exponential_increasing", "Increasing exponential"),
    rule("inequality.exponential_decreasing", "Decreasing exponential"),
    rule("inequality.exponential_log", "Take the logarithm"),
    rule("inequality.log_domain", "Domain of the logarithm"),
    rule("inequality.log_exponentiate", "Exponentiate both sides"),
    routine("inequality.solution", "Solution"),
    // linalg
    rule("linalg.det_two_by_two", "Determinant of a 2 by 2 matrix"),
    det_cofactor,
    rule("linalg.det_zero_line", "Zero row or column"),
    rule("linalg.det_row_reduce", "Determinant by row reduction"),
    rule("linalg.det_row_swap", "Row swap changes the sign"),
    rule("linalg.det_row_scale", "Row scaling scales the determinant"),
    rule("linalg.det_row_add", "Row addition keeps the determinant"),
    rule("linalg.triangular_product", "Product of the diagonal"),
    rule("linalg.augment", "Augmented matrix"),
    rule("linalg.gauss_jordan", "Gauss-Jordan elimination"),
    rule("linalg.forward_elimination", "Forward elimination"),
    rule("linalg.row_swap", "Swap rows"),
    rule("linalg.row_scale", "Scale a row"),
    rule("linalg.row_add", "Add a multiple of a row"),
    rule("linalg.inverse_two_by_two", "Inverse of a 2 by 2 matrix"),
    rule("linalg.inverse_from_augmented", "Inverse from the augmented matrix"),
    rule("linalg.cramer", "Cramer's rule"),
    rule("linalg.back_substitute", "Back substitution"),
    rule("linalg.characteristic_polynomial", "Characteristic polynomial"),
    rule("linalg.eigenvalues_from_polynomial", "Eigenvalues from the polynomial"),
    rule("linalg.eigenvector", "Eigenvector"),
    routine("linalg.result", "Result"),
    routine("linalg.simplify", "Simplify"),
    // series
    rule("series.known", "Known series"),
    rule("series.substitution", "Substitution into a series"),
    rule("series.shift", "Shift the expansion point"),
    rule("series.shift_back", "Shift back"),
    routine("series.sum", "Series of a sum"),
    routine("series.constant_multiple", "Constant multiple"),
    rule("series.product", "Product of series"),
    rule("series.power", "Power of a series"),
    rule("series.truncate", "Truncate"),
    rule("series.quotient", "Quotient of series"),
    rule("series.divide", "Divide the series"),
    rule("series.integrate_term", "Integrate term by term"),
    rule("series.integrate_series", "Integrate the series"),
    rule("series.differentiate_term", "Differentiate term by term"),
    rule("series.differentiate_series", "Differentiate the series"),
    rule("series.derivatives", "Taylor coefficients from derivatives"),
    routine("series.collect", "Collect terms"),
    // ode
    rule("ode.separate_variables", "Separation of variables"),
    rule("ode.constant_solutions", "Constant solutions"),
    rule("ode.integrate_both_sides", "Integrate both sides"),
    rule("ode.solve_for_y", "Solve for y"),
    rule("ode.standard_form", "Standard form"),
    rule("ode.integrating_factor", "Integrating factor"),
    rule("ode.multiply_integrating_factor", "Multiply by the integrating factor"),
    rule("ode.integrate_derivative", "Integrate the derivative"),
    rule("ode.exact_check", "Exactness test"),
    rule("ode.exact_potential", "Potential function"),
    rule("ode.bernoulli_substitution", "Bernoulli substitution"),
    rule("ode.homogeneous_substitution", "Homogeneous substitution"),
    rule("ode.back_substitute", "Back substitution"),
    rule("ode.characteristic_equation", "Characteristic equation"),
    rule("ode.roots_distinct", "Distinct real roots"),
    rule("ode.roots_repeated", "Repeated root"),
    rule("ode.roots_complex", "Complex roots"),
    rule("ode.undetermined_coefficients", "Undetermined coefficients"),
    rule("ode.particular_solution", "Particular solution"),
    rule("ode.general_solution", "General solution"),
    rule("ode.initial_conditions", "Initial conditions"),
    rule("ode.particular_constants", "Solve for the constants"),
    routine("ode.solution", "Solution"),
    // integration algorithms
    algorithm("integrate.rational", "Rational function integration"),
    algorithm("integrate.risch", "Risch algorithm"),
    algorithm("integrate.algebraic", "Algebraic function integration"),
    algorithm("integrate.binomial_hypergeometric", "Binomial integral by hypergeometric functions"),
    algorithm("integrate.special_function", "Special function integration"),
    algorithm("integrate.numeric", "Numeric integration"),
    // recurrences
    algorithm("recurrence.master_case_1", "Master theorem, case 1"),
    algorithm("recurrence.master_case_2", "Master theorem, case 2"),
    algorithm("recurrence.master_case_3", "Master theorem, case 3"),
    algorithm("recurrence.akra_bazzi", "Akra-Bazzi method"),
    algorithm("recurrence.root_substitution", "Root substitution"),
    algorithm("recurrence.power_substitution", "Power substitution"),
    engine,
}};

// The table as plain numbers into one text, so that the program's image holds
// no pointer to relocate at start-up; `methods()` makes the views on first use.
using platform::PackedRange;
using platform::PackedText;

struct PackedBind {
    PackedText name;
    BindKind kind = BindKind::unknown;
};

struct PackedMethod {
    PackedText id;
    PackedText name;
    MethodKind kind = MethodKind::rule;
    bool routine = false;
    PackedRange binds;
    PackedRange kinds;
    bool has_template = false;
    PackedText template_words;
    PackedText template_tex;
    bool has_why = false;
    PackedText why_words;
    PackedText why_tex;
    bool has_formula = false;
    PackedText formula;
};

struct TableSizes {
    std::size_t text = 0;
    std::size_t binds = 0;
    std::size_t kinds = 0;
};

constexpr TableSizes table_sizes() {
    TableSizes n;
    for (const MethodInfo& m : kTable) {
        n.text += m.id.size() + m.name.size();
        for (std::string_view b : m.binds) n.text += b.size();
        for (const BindSpec& k : m.kinds) n.text += k.name.size();
        if (m.template_text) n.text += m.template_text->words.size() + m.template_text->tex.size();
        if (m.why) n.text += m.why->words.size() + m.why->tex.size();
        if (m.formula) n.text += m.formula->size();
        n.binds += m.binds.size();
        n.kinds += m.kinds.size();
    }
    return n;
}

constexpr TableSizes kSizes = table_sizes();

struct PackedTable {
    std::array<char, kSizes.text> text{};
    std::array<PackedText, kSizes.binds> binds{};
    std::array<PackedBind, kSizes.kinds> kinds{};
    std::array<PackedMethod, METHOD_COUNT> methods{};
};

constexpr PackedTable pack_table() {
    PackedTable out;
    std::size_t at = 0;
    std::size_t bind = 0;
    std::size_t kind = 0;
    const auto put = [&](std::string_view s) {
        const PackedText t{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(s.size())};
        for (const char c : s) out.text[at++] = c;
        return t;
    };
    for (std::size_t i = 0; i < METHOD_COUNT; ++i) {
        const MethodInfo& m = kTable[i];
        PackedMethod& p = out.methods[i];
        p.id = put(m.id);
        p.name = put(m.name);
        p.kind = m.kind;
        p.routine = m.routine;
        p.binds = PackedRange{static_cast<std::uint32_t>(bind), static_cast<std::uint32_t>(m.binds.size())};
        for (std::string_view b : m.binds) out.binds[bind++] = put(b);
        p.kinds = PackedRange{static_cast<std::uint32_t>(kind), static_cast<std::uint32_t>(m.kinds.size())};
        for (const BindSpec& k : m.kinds) out.kinds[kind++] = PackedBind{put(k.name), k.kind};
        p.has_template = m.template_text.has_value();
        p.has_why = m.why.has_value();
        p.has_formula = m.formula.has_value();
        if (p.has_template) {
            p.template_words = put(m.template_text->words);
            p.template_tex = put(m.template_text->tex);
        }
        if (p.has_why) {
            p.why_words = put(m.why->words);
            p.why_tex = put(m.why->tex);
        }
        if (p.has_formula) p.formula = put(*m.formula);
    }
    return out;
}

constexpr PackedTable kPacked = pack_table();

struct Methods {
    std::array<std::string_view, kSizes.binds> binds;
    std::array<BindSpec, kSizes.kinds> kinds;
    std::array<MethodInfo, METHOD_COUNT> table;

    Methods() {
        const std::string_view text(kPacked.text.data(), kPacked.text.size());
        const auto view = [&](PackedText t) { return t.in(text); };
        for (std::size_t i = 0; i < binds.size(); ++i) binds[i] = view(kPacked.binds[i]);
        for (std::size_t i = 0; i < kinds.size(); ++i)
            kinds[i] = BindSpec{view(kPacked.kinds[i].name), kPacked.kinds[i].kind};
        for (std::size_t i = 0; i < METHOD_COUNT; ++i) {
            const PackedMethod& p = kPacked.methods[i];
            MethodInfo& m = table[i];
            m.id = view(p.id);
            m.name = view(p.name);
            m.kind = p.kind;
            m.routine = p.routine;
            m.binds = std::span<const std::string_view>(binds).subspan(p.binds.first, p.binds.count);
            m.kinds = std::span<const BindSpec>(kinds).subspan(p.kinds.first, p.kinds.count);
            if (p.has_template) m.template_text = MethodText{view(p.template_words), view(p.template_tex)};
            if (p.has_why) m.why = MethodText{view(p.why_words), view(p.why_tex)};
            if (p.has_formula) m.formula = view(p.formula);
        }
    }
};

}  // namespace

const std::array<MethodInfo, METHOD_COUNT>& methods() {
    // Never destroyed: callers keep pointers into it.
    static const Methods& made = *new Methods;
    return made.table;
}

const MethodInfo* find_method(std::string_view id) {
    for (const auto& entry : methods()) {
        if (entry.id == id) return &entry;
    }
    return nullptr;
}

std::string rule_title(std::string_view id) {
    const MethodInfo* entry = find_method(id);
    if (entry == nullptr) return std::string(id);
    std::string title(entry->name);
    title += " (";
    title += id;
    title += ')';
    return title;
}

std::string_view method_kind_name(MethodKind kind) {
    switch (kind) {
        case MethodKind::rule:
            return "rule";
        case MethodKind::algorithm:
            return "algorithm";
        case MethodKind::fallback:
            return "fallback";
    }
    return "rule";
}

std::string_view bind_kind_name(BindKind kind) {
    switch (kind) {
        case BindKind::expression:
            return "expression";
        case BindKind::symbol:
            return "symbol";
        case BindKind::equation:
            return "equation";
        case BindKind::matrix:
            return "matrix";
        case BindKind::number:
            return "number";
        case BindKind::form:
            return "form";
        case BindKind::direction:
            return "direction";
        case BindKind::list:
            return "list";
        case BindKind::unknown:
            return "unknown";
    }
    return "unknown";
}

}  // namespace tessarin::assist
