/*
 * Assembles the language guide as Markdown, in one edition for the command line and one for tools.
 * build_guide joins the primer, the further forms and the section for the edition, fills the
 * variables in the joined text, and then may append a reference generated from the function
 * catalog. Until that fill, the pieces carry placeholders in single braces, so language_primer and
 * the two section functions return them unfilled. The credits table, the effort paragraph and the
 * steps text are shared, with wording passed in where the editions differ.
 */
#include "assist/guide.hpp"

#include <string_view>

#include <fmt/format.h>

#include "assist/catalog.hpp"
#include "protocol/docs_variables.hpp"

namespace tessarin::assist {

using protocol::exit_code_texts;
using protocol::fill_guide_variables;

namespace {

// clang-format off
constexpr std::string_view kPrimer = R"(# Tessarin language primer

The language reads symbolic mathematics written as function calls, with exact integers.
Check a query's syntax locally (it is free) before you submit a query that spends credits.
A valid expression can come back unevaluated when no justified answer is found.

## Expressions

Write `^` for powers and `*` for explicit multiplication; `**` is invalid.
Juxtaposition multiplies: `2x` means `2*x`, and `1/2x` means `1/(2x)`.
A call has no space before `(`; `f (x)` is a multiplication.
Functions that are not built in are allowed, but a name one edit away from a built-in is
reported with the built-in it resembles, and clients may refuse to send it without confirmation.
Write `=` or `==` for equations, `:=` for definitions and `->` for rules, as in `x -> 2`.
Decimals need a digit on both sides of the point: `0.5`, not `.5` or `5.`.
`@bits` after a number sets its precision, as in `1.5@100`; 18 significant digits select a big float.

```tessarin
solve(x^2 - 2 = 0, x)
2sin(x) + 3/4
numeric(pi, digits = 30)
```

## Calculus and iterators

A bound is written `x = a`, an iterator `x = a..b`.
An indefinite integral takes the bare variable: `integrate(f, x)`.
Several iterators nest, the first one outermost.
`diff(f, x, 2)` takes the second derivative; primes also express derivatives, as in `y''`.
A keyword argument belongs to the function whose parentheses enclose it.

```tessarin
diff(sin(x)^2, x)
integrate(x*exp(x), x)
integrate(exp(-x^2), x = -inf..inf)
limit((1 + 1/n)^n, n = inf)
series(exp(x), x = 0, order = 6)
sum(1/k^2, k = 1..inf)
```

## Data and functions

Lists use brackets, records use braces, and indexing starts at 1.
`x => body` is a pure function; `(x, y) => body` takes two parameters.
A binder shadows reserved names inside its scope, `i` and `pi` included.
A raw identifier between backticks always spells a literal symbol name.
Semicolons or line breaks separate statements; `#` begins a line comment.

```tessarin
map(x => x^2, [1, 2, 3])
f(x) := x^2 + 1; f(3)
subs(x^2 + y, x -> 2)
{mass: 2, speed: 3}
```

## Conditions and names

`pi`, `e`, `i` and `inf` are constants; `infinity` is another name for `inf`.
A constant called with a variable is your own function: `i(t)` for a current, `e(t)` for a voltage, `i(0) = 0` for its value at 0.
`i`, `2i`, `e^x` and `pi` stay the constants, and `i(2)` alone is an error: write `i*2`.
`real` and `complex` are domain words.
Unicode forms are read too: π, √, ∞, ≤, ≥, ≠, → and ⇒.
`ln(z)` is the natural logarithm; `log(b, z)` takes the base `b`.
A bare function name can be passed as a value; in arithmetic, call the function or quote its name.
A `name = value` argument that the function does not know is an equation, not an option.
Options such as `assuming = condition` are accepted on table functions.
`with_effort` runs its body at {efforts_or} search effort.

```tessarin
simplify(sqrt(x^2), assuming = x > 0)
f(x) := piecewise(x if x > 0, 0 otherwise)
solve(x^4 = 16, x, domain = real)
with_effort(deep, integrate(exp(-x^3), x))
```
)";

// direction is written as a word: the keyword tables, the checker and the
// typesetter know left and right only.
constexpr std::string_view kMoreForms = R"(## More forms

A matrix is a list of rows; a vector is a list.
`limit` takes `direction = left` (from below) or `direction = right` (from above).
`solve_ode` takes the equation and its initial values in one list.
`solve` takes a list of equations and a list of unknowns.

```tessarin
det([[1, 2], [3, 4]])
inverse([[2, 1], [1, 1]])
eigenvalues([[2, 0], [0, 3]])
solve_ode([y' = y, y(0) = 1], y, x)
solve([x + y = 3, x - y = 1], [x, y])
limit(1/x, x = 0, direction = right)
```
)";

// Goes into both editions as it stands, with no placeholders, so these figures change by hand and
// in both at once. The last row is split over two literals without a line break between them,
// which keeps it one table row. Its "see Steps" refers to the heading that steps_text writes.
constexpr std::string_view kCredits =
    "| Query | Credits |\n"
    "| --- | --- |\n"
    "| textbook integral, derivative, limit, equation, simplification | 3 to 6 |\n"
    "| with a derivation | about 1.4 to 1.9 times the plain query at the median (see Steps) |\n"
    "| with LaTeX | a little more |\n"
    "| hard integrals, sums to infinity, nonlinear ODEs | 100 to 300 |\n"
    "| a query that reaches its limit | the limit, charged (`partial`), with no result, or at `exhaustive` the "
    "last level's |\n";
// clang-format on

std::string effort_paragraph(std::string_view subject, std::string_view default_sentence) {
    // Doubled braces come out of this call as single ones, so `{{effort_credits}}` leaves as
    // `{effort_credits}` for the later fill. Arguments are inserted without being read as a
    // format, which is why callers write `{default_effort}` with single braces. The paragraph ends
    // without a line break; each caller adds its own separator.
    return fmt::format(
        "{} sets how far a query searches and the most it may spend, in credits: {{effort_credits}}. A whole number "
        "of credits is an exact limit, at least {{min_max_credits}}, at the first level that reaches it. {} A "
        "level's credits are a limit, not a price: a query costs what it runs.",
        subject, default_sentence);
}

// The same brace rule holds here: doubled in the format, single in the arguments, as with
// `{max_alternatives}`. The text opens with a line break to set its heading off from the credits
// table, and ends with one so that a following section can add its own blank line. The option text
// has to read as the subject of "also derives".
std::string steps_text(std::string_view subject, std::string_view step_sentence, std::string_view option_text) {
    return fmt::format(
        "\n### Steps\n\n{} adds a derivation for these heads: {{steps_heads}}. {} For any other head the query is "
        "answered as usual, with a note that it has no steps. A step the engine could not narrate says so and shows "
        "the engine's value.\n\n{{steps_checks}}\n{{steps_cost}}\n\n{} also derives other methods of the same "
        "problem, when more than one applies (substitution or parts, factoring or the quadratic formula). Each is "
        "verified and printed after the first derivation under `other method: NAME`, with its own answer, which can "
        "be written differently from the first one's; each is charged by what it runs, on top of the first "
        "derivation, and a note says when none applies.\n",
        subject, step_sentence, option_text);
}

// Writes one heading for each function, then its summary, a bullet for each variant and a fenced
// block for each example, in catalog order. Text is copied without escaping, so a backtick in a
// label would end its code span early.
std::string function_reference() {
    std::string out = "\n## Function reference\n\n";
    for (const FunctionInfo& f : function_catalog()) {
        // Internal functions stay out of both editions and out of the primer's reference.
        if (f.visibility == Visibility::Internal) continue;
        out += "### " + f.name + "\n\n";
        if (!f.summary.empty()) out += f.summary + "\n\n";
        for (const VariantInfo& v : f.variants) {
            // A variant labelled `f(x)` with the description "text" becomes "- `f(x)`: text"; with
            // an empty description the colon goes too.
            out += "- `" + v.label + "`";
            if (!v.about.empty()) out += ": " + v.about;
            out += "\n";
        }
        // The leading line break ends the bullet list with a blank line before the fence.
        for (const std::string& e : f.examples) out += "\n```tessarin\n" + e + "\n```\n";
    }
    return out;
}

}  // namespace

// The returned text still contains `{efforts_or}`, and the reference, when asked for, comes
// straight after the primer. build_guide passes false and adds the reference itself, after its
// fill.
std::string language_primer(bool with_reference) {
    std::string out(kPrimer);
    if (with_reference) out += function_reference();
    return out;
}

// Runs from usage through effort, costs and steps to the exit codes. The result is not finished
// text: placeholders from the effort and steps pieces, and those in the arguments given here, wait
// for build_guide.
std::string cli_guide_section() {
    std::string out = "## Using the CLI\n\n";
    out +=
        "Run `tessarin 'QUERY'`: the result comes first, then `cost:`, `status:` and the rest.\n"
        "Check a query for free with `tessarin check 'QUERY'`, and send many with `tessarin batch FILE`.\n"
        "`--steps` adds a verified derivation (see Steps).\n";
    out += effort_paragraph("`--effort`", "Without it, what Settings holds for the CLI runs, or `{default_effort}`.");
    // Starts with a line break because the effort paragraph has none at its end, and closes with a
    // blank line for the Costs heading.
    out +=
        "\n`partial` means the limit ran out: raise `--effort`; every retry is charged. `tessarin whoami` shows the "
        "limits of the credential in use: the most a question may spend, the highest effort, the requests a minute "
        "and the queries at a time.\n\n";
    out += "### Costs\n\n";
    out += kCredits;
    out += steps_text("`--steps`",
                      "Each step is a numbered sentence, indented under the step it belongs to, with the expression "
                      "after it; `--verbose` prints the compact one-line form instead.",
                      "`--alternatives N` (1 to {max_alternatives}, with `--steps`)");
    out += "\n### Exit codes\n\n| Code | Meaning |\n| --- | --- |\n";
    // Rows come from the shared list of exit codes, so a code added there appears here without an
    // edit. A `|` inside a text would split its cell.
    for (const auto& [code, text] : exit_code_texts()) out += fmt::format("| {} | {} |\n", code, text);
    return out;
}

// Follows the order of the command line section, without exit codes, and needs the same fill
// afterwards. An option described in both editions has to be changed in both functions, apart from
// what the shared helpers write.
std::string tools_guide_section() {
    std::string out = "## Using the tools\n\n";
    // The trailing space lets the effort paragraph continue this one, and the text after it opens
    // with a space for the same reason.
    out += "`tessarin_check` is free: call it first. `tessarin_query` costs credits. ";
    out += effort_paragraph("`effort`", "Left out, what Settings holds for agents runs, or `{default_effort}`.");
    out +=
        " Read `status` in the result: `solved`, `cut` (retry at the `effort` named, if the plan allows it), "
        "`partial` (the limit ran out: raise `effort`, and ask the reader first: every retry is charged), "
        "`unevaluated` (no closed form) or `error`; `tessarin_account` shows the limits of the credential in use.\n"
        "`steps: true` adds a verified derivation (see Steps), and a function is looked up with "
        "`tessarin_functions`, where an exact name gives its forms, parameters and examples.\n\n";
    out += "### Costs\n\n";
    out += kCredits;
    out += steps_text("`steps: true`",
                      "Each step is a numbered sentence, indented under the step it belongs to, with the expression "
                      "after it; `structuredContent` has the same steps as JSON.",
                      "`alternatives: N` (1 to {max_alternatives}, with `steps: true`)");
    return out;
}

// `tools` chooses the edition and `full` adds the function reference.
std::string build_guide(bool full, bool tools) {
    // Both constants end in a line break, so the one added after each makes the blank line before
    // the next heading.
    std::string text = language_primer(false) + "\n" + std::string(kMoreForms) + "\n";
    text += tools ? tools_guide_section() : cli_guide_section();
    // One pass over the joined text covers the primer's placeholders and the section's together.
    // The tools edition passes an extra argument, so the two branches are not interchangeable.
    text = tools ? fill_guide_variables(text, "default_effort") : fill_guide_variables(text);
    // Added after the fill, so braces in catalog text, such as a record in an example, are never
    // taken for variables.
    if (full) text += function_reference();
    return text;
}

}  // namespace tessarin::assist
