/*
 * Builds what an install needs besides its options: the context, from the home and current
 * folders, and the payload, with the skill, its syntax reference, the instructions and the MCP
 * server. The two long texts are templates whose `{name}` parts are filled each time a payload is
 * built, so limits and lists in them come from the program's values instead of being typed in
 * twice. Both builders take the environment from the caller and return an error instead of a
 * partial result. Nothing is written to disk here; that is left to the harness library.
 */
#include "src/commands/setup_payload.hpp"

#include <filesystem>
#include <system_error>

#include "assist/guide.hpp"
#include "platform/known_folders.hpp"
#include "protocol/docs_variables.hpp"
#include "src/config/dirs.hpp"
#include "l10n/text.hpp"

#ifndef TESSARIN_VERSION
#error "TESSARIN_VERSION must name the program's version"
#endif

namespace tessarin::commands::setup {
namespace {

// Line 5 of the front matter is how setup later tells a skill it wrote from
// one the user made: keep it as it stands.
constexpr std::string_view kSkillMd = R"md(---
name: tessarin
description: Symbolic math through the `tessarin` CLI, with checked answers. Use it to integrate, differentiate, take limits, solve equations, expand series or simplify when the answer matters, and when the user wants a verified step-by-step derivation. Prefer it over computing by hand or guessing a result.
metadata:
  generated-by: tessarin {version}
---

# Tessarin

`tessarin` evaluates symbolic math and checks its answers. Give it a query in its own language, such as `integrate(x*exp(x), x)`, and it prints the result together with the check that backs it.

Queries are answered by the service and cost credits, so they need a login (`tessarin login`, or the `TESSARIN_API_KEY` variable); syntax mistakes are caught locally, for free, before anything is sent. `tessarin setup` also registers the API's MCP server in your agent: its tools (`tessarin_query`, `tessarin_check` and others) answer the same questions where no command can run.

## When to use it

- Mathematics where a wrong result would mislead: integrals, derivatives, limits, equations, series, simplification.
- Step-by-step derivations: add `--steps`, and every step shown has been checked.
- Not for plain arithmetic, and not for questions that are not mathematics.

## Start here

1. Read `tessarin guide` once (about 6 KB): syntax, costs and exit codes. Read `tessarin guide --level full` (about 100 KB, every function) only when you need it.
2. Look functions up with `tessarin functions <name>`.
3. Check a query with `tessarin check '<query>'` before sending it: it is free and works offline.
4. Read only the result; add `--show` when you need the cost and status lines.

```
tessarin --effort quick 'integrate(x*exp(x), x)'
tessarin --effort quick 'diff(sin(x)^2, x)' --steps
tessarin check 'integrate(x*exp(x) x)'
```

## Spending

- A textbook integral, derivative, limit or equation costs a few credits; hard integrals, sums to infinity and nonlinear ODEs can cost a hundred or more.
- `--effort` caps what one query may spend, in credits: {effort_credits}, or a whole number of credits (at least {min_max_credits}). Without it a query runs at `{default_effort}`.
- A query that reaches its cap answers `partial` (exit 11) and is charged: raise `--effort` only when the answer is worth it, since every retry is charged again.
- `tessarin whoami` shows the limits of the credential in use: the most one query may spend, the highest effort, the requests a minute and the queries at a time.
- `--show cost` prints what a query cost.
- Do not send the same query twice: keep the answer you got.
- For many queries use `tessarin batch FILE` instead of a loop; `tessarin query -` reads a long query from stdin.

## Steps

`--steps` works for these heads: {steps_heads}.

Each step prints as a numbered sentence with its expression, and every step is checked before it is shown. A derivation is published only when its check holds:

{steps_checks}

`--why` adds the reason for each step, and `--detail` chooses how much is shown. `--alternatives N` (1 to {max_alternatives}, with `--steps`) adds derivations by other methods. The `Checked:` line says how the result was verified, and the `Assumes:` line names the conditions it holds under.

{steps_cost}

## Checking a line a student wrote

`tessarin check-step '<query>' --candidate '<line>'` tells whether a line someone wrote belongs to the query's derivation (a derivation is kept for {derivation_minutes} minutes). It answers where the line stands (`later`, `current` or `unmatched`) and how it compares (`equivalent`, `different` or `undecided`); `--state` goes on from an earlier check, `--depth value` compares values only, and `--method <id>` follows one method. It exits 0 when the line matches and 14 when it matches no line of the derivation.

## Flags

| Flag | Effect |
| --- | --- |
| `--steps` | a verified step-by-step derivation |
| `--tex` | the result in TeX as well |
| `--effort` | the spending cap: {efforts_table}\|N credits |
| `--allow-unknown` | send names the local checker does not know |
| `--json` | the whole answer as JSON |
| `--why` | the reason for each step |
| `--detail` | how much of a derivation: brief, standard, full |
| `--alternatives N` | derivations by other methods, N from 1 to {max_alternatives} |
| `--verbose` | debug lines, and steps in their compact form |
| `-q` | no notices |

Results go to stdout; hints and notices go to stderr.

## Exit codes

| Code | Meaning | What to do |
| --- | --- | --- |
| 0 | success (query solved) | use the result |
| 1 | unexpected failure (network, server, I/O) | retry once; report the error if it stays |
| 2 | invalid usage or syntax error; nothing was spent | fix the query, with `tessarin check` |
| 3 | not authenticated, key expired or forbidden | ask the user to run `tessarin login` or set `TESSARIN_API_KEY` |
| 4 | insufficient credits, key limit reached or effort not in plan | tell the user; try a lower `--effort` |
| 5 | rate limited or overloaded | wait a little, then retry |
| 6 | CLI too old | run `tessarin update` |
| 10 | cut by an effort bound | retry at the effort the answer names, if the result is worth it |
| 11 | credit limit ran out (partial) | raise `--effort` only if the result is worth it |
| 12 | no closed form found | say so; try another form of the question |
| 13 | the engine rejected the query | read the message and rephrase the query |
| 14 | check-step: the line matches no line of the derivation | tell the user the line does not follow |
)md";

// Filled once, with the built-in values, unlike the skill text: a `{version}` added here would
// stay as typed unless a second filling is added too. The heading follows the opening delimiter
// directly, so the text begins without an empty line, and it ends with a line feed. `{exit_codes}`
// stands on a line of its own, under the list item that introduces it.
constexpr std::string_view kInstructions = R"md(## Tessarin

Use the `tessarin` CLI for symbolic math (integrals, derivatives, limits, equations, series, simplification) instead of computing by hand. Where no command can run, the `tessarin_*` tools of its MCP server answer the same.

- Run `tessarin guide` first: syntax, costs and exit codes. Send a query with `tessarin '<query>'`; `--steps` adds a verified derivation (heads with steps: {steps_heads}) and `--json` gives the whole answer as JSON.
- `--why` gives the reason for each step and `--alternatives N` adds other methods (N is 1 to {max_alternatives}); `tessarin check-step '<query>' --candidate '<line>'` checks a line someone wrote (exit 14 when the line matches none; `--method <id>` from `tessarin methods`).
- `tessarin check '<query>'` is free and offline; `tessarin functions <name>` looks a function up.
- Queries cost credits, and `--effort` caps them (in credits: {effort_credits}, or a whole number of credits); a `partial` answer (exit 11) means the cap ran out. Send many queries with `tessarin batch FILE`.
- Exit codes (`tessarin guide` says what to do with each):
{exit_codes}
)md";

}  // namespace

// Returns the template with its `{name}` parts still in place; what gets installed is the filled
// text in the payload. The view points at static storage and stays valid for the whole run.
std::string_view skill_md_template() { return kSkillMd; }
std::string_view instructions_template() { return kInstructions; }

// Replaces the `{name}` parts that have a value and leaves unknown names as they stand.
// install_payload relies on this to fill one text in two rounds.
std::string fill_builtin_values(std::string_view text, std::span<const l10n::NamedText> values) {
    return protocol::fill_variables(text, values);
}

// Both folders are required for either scope: without a home folder, or without a readable current
// one, setup ends here, and so does its listing.
std::expected<corvu::HarnessContext, CliError> harness_context(const platform::Environment& env) {
    auto home = platform::profile_dir(env);
    if (!home) return std::unexpected(CliError::internal(Text::message("errors-no-home")));
    std::error_code error;
    // The overload with an error code reports a failure instead of throwing. It can fail, for
    // example, when the current folder was deleted while the shell was still in it. The code must
    // be tested before `current` is used.
    auto current = std::filesystem::current_path(error);
    if (error) return std::unexpected(CliError::internal(Text::message("errors-no-cwd").arg("error", error.message())));
    // The environment goes along with the two folders, so the places of the harnesses are worked
    // out from the caller's environment, the same one that gave the home folder.
    return corvu::HarnessHomes::from_env(std::move(*home), std::move(current), env);
}

// Used for installing, removing and listing alike. What differs is passed in: `base_url` decides
// whether there is a server, and `texts` whether the syntax reference has contents.
std::expected<corvu::InstallPayload, CliError> install_payload(std::optional<std::string_view> base_url,
                                                               const platform::Environment& env, PayloadTexts texts) {
    // The config folder is needed just for the locks, yet failing to find it ends every setup run,
    // the listing included, since a payload without a locks folder is never handed out.
    auto config = config::config_dir(env);
    if (!config) return std::unexpected(std::move(config.error()));
    // `server` stays unset unless a base address was given, which is the case for removals,
    // refreshes, `--no-mcp` and a listing without an address. The address is copied into a string
    // of its own, so the caller's view need not outlive this call.
    corvu::InstallPayload payload;
    // The same word as `name:` in the skill's front matter; change both together.
    payload.name = "tessarin";
    // "{version}" is no built-in value, so it outlives the first filling.
    const l10n::NamedText version{"version", TESSARIN_VERSION};
    // The inner call fills the built-in values and the outer one the version, so the front matter
    // line `generated-by: tessarin {version}` ends up with the real version. The span covers the
    // single local value and is used up before the call returns.
    payload.skill_md = fill_builtin_values(fill_builtin_values(kSkillMd), {&version, 1});
    // The file is listed even when its text is left empty, because listing and removal go by its
    // name. A run that writes files has to ask for PayloadTexts::written, or it would hand over an
    // empty reference.
    payload.skill_files.push_back(
        {"references/syntax.md", texts == PayloadTexts::written ? assist::build_guide(true, false) : std::string()});
    payload.rule_description = "Use Tessarin for symbolic math";
    // Filled for every kind of run, whatever `texts` says; that setting governs the syntax
    // reference alone.
    payload.instructions = fill_builtin_values(kInstructions);
    // Sits below the program's own config folder, whichever harnesses are chosen, so separate
    // setup runs with the same config folder agree on where the locks are. The path is only put
    // together here, not created.
    payload.locks_dir = *config / "locks";
    // Nothing is trimmed: a base address ending in "/" gives ".../" + "/mcp".
    if (base_url) payload.server = corvu::McpServer{corvu::McpServer::Remote{std::string(*base_url) + "/mcp"}};
    return payload;
}

}  // namespace tessarin::commands::setup
