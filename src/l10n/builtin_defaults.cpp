/*
 * Holds the built-in values that guide and message texts refer to by name, such as limits, effort
 * prices, exit codes and web addresses. Small constant tables are formatted once into a list of
 * named texts; the guide's own variables form its first part, and the general defaults are
 * appended. Lookups by name go through an index over that list. Everything is built on first use
 * and then kept unchanged, so the views handed out stay valid while the program runs.
 */
#include "src/l10n/builtin_defaults.hpp"

#include <array>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

namespace tessarin::l10n {
namespace {

// The order here is the order shown in the texts, and make_guide_variables reads the names by
// position 0 to 3, so removing an entry means changing that code too.
constexpr std::array<std::pair<std::string_view, int>, 4> kEffortCredits{{
    {"quick", 30},
    {"standard", 300},
    {"deep", 1000},
    {"exhaustive", 5000},
}};

/// Exit codes with their texts; the help's fallback texts are the same.
constexpr std::array<std::pair<int, std::string_view>, 12> kExitCodes{{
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

// The size is written out: an entry too many does not compile, but one too few leaves an empty
// name, which would show as an empty pair of backquotes.
constexpr std::array<std::string_view, 18> kSteppedOperations{
    "diff",  "integrate", "expand", "factor",  "simplify",     "cancel",      "together",     "apart",  "limit",
    "solve", "solve_all", "det",    "inverse", "linear_solve", "eigenvalues", "eigenvectors", "series", "solve_ode",
};

// The pieces join into one Markdown table, and each "\n" ends a row. The row for integrals spans
// two literals, so the first of them must not end in a newline.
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

// One paragraph without line breaks; each piece ends in a space to keep the words apart where the
// literals join.
constexpr std::string_view kStepsCost =
    "A derivation is priced at what it runs, never separately: about 1.4 to 1.9 times the plain query at the "
    "median, depending on the family, and a family ships only when its 95th percentile is within 4 times. The "
    "work is bounded: when the budget runs out, the rest is shown as engine steps (`cut`) and the query still "
    "answers.";

// Formats the tables above into ready text, so a changed price or exit code reaches the guide from
// one place. An effort becomes "`quick` 30" and an exit code "  - 0: success (query solved)".
// Plain literals such as the default effort are not tied to the tables and must be kept in step by
// hand.
std::vector<NamedText> make_guide_variables() {
    std::vector<std::string> names;
    std::vector<std::string> credits;
    for (const auto& [name, amount] : kEffortCredits) {
        names.emplace_back(name);
        credits.push_back(fmt::format("`{}` {}", name, amount));
    }
    std::vector<std::string> exit_lines;
    for (const auto& [code, text] : kExitCodes) exit_lines.push_back(fmt::format("  - {}: {}", code, text));
    std::vector<std::string> heads;
    for (const auto op : kSteppedOperations) heads.push_back(fmt::format("`{}`", op));

    return {
        {"min_max_credits", "2"},
        {"max_alternatives", "2"},
        {"default_effort", "standard"},
        {"effort_credits", fmt::format("{}", fmt::join(credits, ", "))},
        {"efforts", fmt::format("{}", fmt::join(names, ", "))},
        {"efforts_or", fmt::format("{}, {}, {} or {}", names[0], names[1], names[2], names[3])},
        {"efforts_table", fmt::format("{}", fmt::join(names, "\\|"))},
        {"statuses", "solved, cut, partial, unevaluated, error"},
        {"exit_codes", fmt::format("{}", fmt::join(exit_lines, "\n"))},
        {"steps_heads", fmt::format("{}", fmt::join(heads, ", "))},
        {"steps_checks", std::string(kStepsChecks)},
        {"steps_cost", std::string(kStepsCost)},
        {"derivation_minutes", "15"},
    };
}

// The guide's variables come first, so if a name were added again below, the list would hold both
// entries but the index would find the guide's.
std::vector<NamedText> make_builtin_defaults() {
    auto list = make_guide_variables();
    list.insert(list.end(), {
                                {"usage_default_days", "30"},
                                {"usage_max_days", "400"},
                                {"usage_default_months", "12"},
                                {"usage_max_months", "120"},
                                {"query_timeout_secs", "90"},
                                {"read_timeout_secs", "15"},
                                {"api_url", std::string(kDefaultApiUrl)},
                                {"terms_url", fmt::format("{}/terms", kWebSite)},
                                {"privacy_url", fmt::format("{}/privacy", kWebSite)},
                                {"account_url", fmt::format("{}/account", kWebSite)},
                                {"support_email", std::string(kSupportEmail)},
                                {"install_command", install_script_command()},
                                {"install_command_windows", install_script_command_windows()},
                            });
    return list;
}

// Member order matters: `index` is filled from `list`, so `list` must be declared, and thus built,
// before it. The index holds views into the list rather than copies, so the list must not change
// afterwards, and a copy of this struct would point into the original.
struct Defaults {
    std::vector<NamedText> list = make_builtin_defaults();
    std::unordered_map<std::string_view, std::string_view> index = [this] {
        std::unordered_map<std::string_view, std::string_view> map;
        // try_emplace keeps the first entry of a repeated name.
        for (const auto& [name, value] : list) map.try_emplace(name, value);
        return map;
    }();
};

// Built at the first call, which the language makes thread-safe, and free of any dependence on the
// order in which other files' globals start up.
const Defaults& defaults() {
    static const Defaults instance;
    return instance;
}

}  // namespace

// With -f curl fails on an HTTP error, so an error page is not piped into the shell.
std::string install_script_command() { return fmt::format("curl -fsSL {}/install.sh | sh", kWebSite); }

std::string install_script_command_windows() { return fmt::format("irm {}/install.ps1 | iex", kWebSite); }

// Kept as a list of its own, apart from the one in defaults(), so asking for the guide's variables
// does not build the rest.
std::span<const NamedText> guide_variables() {
    static const std::vector<NamedText> instance = make_guide_variables();
    return instance;
}

std::span<const NamedText> builtin_defaults() { return defaults().list; }

// The returned view points into the static list, so it needs no copy; an unknown name gives none,
// which differs from a default whose text is empty.
std::optional<std::string_view> builtin_default(std::string_view name) {
    const auto& index = defaults().index;
    const auto it = index.find(name);
    if (it == index.end()) return std::nullopt;
    return it->second;
}

}  // namespace tessarin::l10n
