/*
 * Builds the figures and phrases that guides and help texts share, and puts them into "{name}"
 * placeholders. Level names and credits come from `Enum<Effort>`, exit codes and operation names
 * from the tables here, and the rest are fixed texts. The list is built on the first
 * `docs_variables` call and shared from then on. `fill_guide_variables` passes it to
 * `fill_variables`, which works on its own copy of the text, one variable at a time.
 */
#include "protocol/docs_variables.hpp"

#include <array>
#include <vector>

#include <fmt/format.h>

#include "protocol/effort.hpp"

namespace tessarin::protocol {

namespace {

// The size is explicit, so removing a name without lowering it leaves an empty entry, which
// `stepped_operations` would print as a bare pair of backticks.
constexpr std::array<std::string_view, 18> stepped_names{
    "diff",  "integrate", "expand", "factor",  "simplify",     "cancel",      "together",     "apart",  "limit",
    "solve", "solve_all", "det",    "inverse", "linear_solve", "eigenvalues", "eigenvectors", "series", "solve_ode"};

constexpr std::array<ExitCodeText, 12> kExitCodes{{
    {0, "success (query solved)"},
    {1, "unexpected failure (network, server, I/O)"},
    {2, "invalid usage or syntax error; nothing was spent"},
    {3, "not authenticated, key expired or forbidden"},
    {4, "insufficient credits, key limit reached or effort not in plan"},
    {5, "rate limited or overloaded; retry later"},
    {6, "CLI too old; run `tessarin update`"},
    {10, "cut by an effort bound; retry at effort.lifts_at"},
    {11, "credit limit ran out (partial)"},
    {12, "no closed form found"},
    {13, "the engine rejected the query"},
    {14, "check-step: the line matches no line of the derivation"},
}};

// Each table row must end in "\n". The integrals row spans two literals that the compiler joins,
// so no line break belongs between them.
constexpr std::string_view kStepsChecks =
    "| Operation | A derivation is published only when |\n"
    "| --- | --- |\n"
    "| derivatives | the result agrees with the engine's derivative |\n"
    "| integrals | the derivative of the antiderivative equals the integrand; a definite value agrees with the "
    "engine |\n"
    "| expanding, factoring, simplifying | every step is an exact identity |\n"
    "| limits | the limit agrees with the engine's and each step's identity and preconditions hold |\n"
    "| equations and systems | every solution is substituted back and the set equals the engine's |\n"
    "| matrices (determinant, inverse, linear systems, eigenvalues) | every row operation is replayed exactly |\n"
    "| series | every coefficient agrees with the engine's series |\n"
    "| differential equations | the solution is substituted into the equation and its initial conditions |\n";

constexpr std::string_view kStepsCost =
    "A derivation is priced at what it runs, never separately: about 1.4 to 1.9 times the plain query at the "
    "median, depending on the family, and a family ships only when its 95th percentile is within 4 times. The "
    "work is bounded: when the budget runs out, the rest is shown as engine steps (`cut`) and the query still "
    "answers.";

// Leaves out `unknown`, which has no credits. `efforts_or` below indexes four names, so it must
// change together with this list.
constexpr std::array<Effort, 4> kLevels{Effort::quick, Effort::standard, Effort::deep, Effort::exhaustive};

std::vector<DocsVariable> make_docs_variables() {
    using Levels = Enum<Effort>;
    std::vector<std::string> names, credits;
    for (const auto level : kLevels) {
        const std::string name(Levels::name(level));
        names.push_back(name);
        // Gives "`quick` 30", "`standard` 300" and so on. The fallback 0 is not reached, since
        // each level in `kLevels` has credits.
        credits.push_back(fmt::format("`{}` {}", name, Levels::credits(level).value_or(0)));
    }
    std::vector<std::string> exit_lines;
    exit_lines.reserve(std::size(kExitCodes));
    // `code` is a `std::uint8_t`, which fmt prints as a number, not a character: "  - 10: cut by
    // an effort bound; …".
    for (const auto& [code, text] : kExitCodes) exit_lines.push_back(fmt::format("  - {}: {}", code, text));
    // `efforts_table` joins the names with a backslash and a pipe, so that inside a Markdown table
    // the pipes do not start new cells.
    return {
        {"min_max_credits", "2"},
        {"max_alternatives", "2"},
        {"default_effort", std::string(Levels::name(Effort::standard))},
        {"effort_credits", fmt::format("{}", fmt::join(credits, ", "))},
        {"efforts", fmt::format("{}", fmt::join(names, ", "))},
        {"efforts_or", fmt::format("{}, {}, {} or {}", names[0], names[1], names[2], names[3])},
        {"efforts_table", fmt::format("{}", fmt::join(names, "\\|"))},
        {"statuses", "solved, cut, partial, unevaluated, error"},
        {"exit_codes", fmt::format("{}", fmt::join(exit_lines, "\n"))},
        {"steps_heads", stepped_operations()},
        {"steps_checks", std::string(kStepsChecks)},
        {"steps_cost", std::string(kStepsCost)},
        {"derivation_minutes", "15"},
    };
}

}  // namespace

std::span<const ExitCodeText> exit_code_texts() { return kExitCodes; }

std::span<const DocsVariable> docs_variables() {
    // A function-local static is initialised once even when threads race, and the returned span
    // stays valid until the program's static objects are destroyed.
    static const std::vector<DocsVariable> variables = make_docs_variables();
    return variables;
}

std::string fill_variables(std::string_view text, std::span<const DocsVariable> variables,
                           std::optional<std::string_view> excepted) {
    std::string out(text);
    // Each pass reads the result of the one before, so a placeholder inside an inserted value is
    // still filled if its variable comes later in the list.
    for (const auto& [name, value] : variables) {
        if (excepted && name == *excepted) continue;
        // The braces are part of the search, so "{efforts}" does not match within "{efforts_or}".
        const std::string placeholder = "{" + name + "}";
        std::string next;
        std::size_t from = 0;
        // Searches `out` while writing to `next`, so a value that contains its own placeholder
        // cannot loop. With x = "1", "a {x} b" matches at 2, appends "a " and "1", and goes on
        // from 5.
        for (std::size_t at; (at = out.find(placeholder, from)) != std::string::npos; from = at + placeholder.size()) {
            next.append(out, from, at - from);
            next += value;
        }
        // Copies what follows the last match, or the whole text when there was none.
        next.append(out, from, std::string::npos);
        out = std::move(next);
    }
    return out;
}

std::string stepped_operations() {
    std::string text;
    for (const auto name : stepped_names) {
        if (!text.empty()) text += ", ";
        text += fmt::format("`{}`", name);
    }
    return text;
}

std::string fill_guide_variables(std::string_view text, std::optional<std::string_view> excepted) {
    return fill_variables(text, docs_variables(), excepted);
}

}  // namespace tessarin::protocol
