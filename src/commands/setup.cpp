/*
 * Carries a setup run from parsed arguments to an exit code: it settles on a list of harnesses,
 * builds install options and a payload, hands them to the harness library and prints the outcomes.
 * A listing branches off before any choice is made. Otherwise the choice drawn from the options or
 * from detection may be replaced by a person's answer, or kept as a mere plan when nobody can
 * answer. The allowed harnesses, the numbers in the prompt and the `detected` flags all share one
 * order, so a run must use the same project flag for each of them. Questions and notices are
 * printed apart from the results, which keeps JSON output parseable.
 */
#include "src/commands/setup.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "corvu/install_apply.hpp"
#include "platform/terminal_safe.hpp"
#include "platform/utf8_text.hpp"
#include "src/api/base_url.hpp"
#include "src/base/error_output.hpp"
#include "src/base/output.hpp"
#include "src/commands/query_input.hpp"
#include "src/commands/setup_outcome.hpp"
#include "src/commands/setup_payload.hpp"
#include "l10n/render.hpp"
#include "src/ui/appearance.hpp"

namespace tessarin::commands::setup {

using corvu::Harness;
using corvu::HARNESSES;

namespace {

std::string setup_words(std::string_view id) { return render_message_id(id); }

// Includes the project-only ids whatever the scope, so the unknown-agent error can offer an id
// that is then accepted only together with `--project`.
std::string harness_ids() {
    std::string ids;
    for (const auto& harness : HARNESSES) {
        if (!ids.empty()) ids += ", ";
        ids += harness.id;
    }
    return ids;
}

/// `text` followed by spaces up to `width` characters; a longer text whole.
std::string padded(std::string text, std::size_t width) {
    // Characters are counted rather than bytes: a translated word with an accented letter takes
    // more bytes than characters in UTF-8, and a byte count would leave its column short.
    const std::size_t length = platform::count_chars(text);
    if (length < width) text.append(width - length, ' ');
    return text;
}

}  // namespace

// Hands out pointers into the harness table, not copies. The order matters beyond looks: position
// i here is number i + 1 in the prompt and entry i of `detected`.
std::vector<const Harness*> allowed_harnesses(bool project) {
    std::vector<const Harness*> allowed;
    for (const auto& harness : HARNESSES) {
        if (project || !harness.project_only) allowed.push_back(&harness);
    }
    return allowed;
}

// Works by precedence: named agents win over everything, then `--all`, `--uninstall` and
// `--refresh` take the whole scope, and only a plain install runs detection. `detected` is left as
// the caller passed it on the first two paths, which ask_person later notices by its size.
std::expected<std::vector<const Harness*>, CliError> choose_harnesses(const corvu::HarnessContext& context,
                                                                      const cli::SetupArgs& args,
                                                                      std::vector<bool>& detected) {
    std::vector<const Harness*> choice;
    if (!args.agents.empty()) {
        // The first bad id ends the call, so nothing is half chosen. The order of the arguments is
        // kept, and an id given twice appears twice in the choice.
        for (const auto& id : args.agents) {
            const Harness* harness = corvu::harness_by_id(id);
            if (!harness)
                return std::unexpected(
                    CliError::usage(Text::message("errors-unknown-agent").arg("id", id).arg("ids", harness_ids())));
            // This path never goes through allowed_harnesses, so the scope rule has to be enforced
            // here as well; without it a project-only harness could enter a user-scope run.
            if (harness->project_only && !args.project)
                return std::unexpected(CliError::usage(Text::message("errors-agent-needs-project").arg("id", id)));
            choice.push_back(harness);
        }
        return choice;
    }
    const auto allowed = allowed_harnesses(args.project);
    // An uninstall or refresh must also reach harnesses that are no longer detected, since our
    // entries may outlive the program they were made for.
    if (args.all || args.uninstall || args.refresh) return allowed;
    detected.clear();
    for (const Harness* harness : allowed) {
        const bool found = harness->detect(context);
        detected.push_back(found);
        // The flag is recorded before this test, so `detected` stays parallel to `allowed` even
        // for harnesses left out. With three allowed harnesses, the first found, the second not,
        // the third generic and not found, `detected` is {true, false, false} and the choice holds
        // the first and third.
        if (harness->project_only || harness->generic || found) choice.push_back(harness);
    }
    return choice;
}

// Builds text only and prints nothing. The candidates must be the same list that the answer is
// later resolved against, because the person answers with the positions numbered here.
std::vector<std::string> prompt_lines(std::span<const Harness* const> candidates, const std::vector<bool>& detected,
                                      std::span<const Harness* const> choice, bool uninstall) {
    std::vector<std::string> lines;
    lines.push_back(setup_words(uninstall ? "setup-prompt-remove" : "setup-prompt-install"));
    const std::string not_detected = setup_words("setup-not-detected");
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto* candidate = candidates[i];
        // Matching goes by id, so the mark does not depend on both lists pointing at the same
        // objects.
        const bool marked = std::any_of(choice.begin(), choice.end(),
                                        [candidate](const Harness* chosen) { return chosen->id == candidate->id; });
        std::string line = "  " + std::to_string(i + 1) + ". [" + (marked ? "x" : " ") + "] ";
        line += candidate->name;
        // A candidate without an entry in `detected` gets no suffix; the bound check makes a short
        // or empty vector acceptable.
        if (i < detected.size() && !detected[i]) line += not_detected;
        lines.push_back(std::move(line));
    }
    lines.push_back(setup_words("setup-prompt-choose"));
    return lines;
}

// Separates three results: an error for a bad answer, an empty optional for "keep what is marked",
// and a list of positions. Repeats are kept, so "2,2" gives {1, 1}.
std::expected<std::optional<std::vector<std::size_t>>, CliError> read_prompt_answer(std::string_view line,
                                                                                    std::size_t count) {
    const std::string_view answer = platform::trim_white_space(line);
    // A line of nothing but white space counts as pressing Enter. This test must come before the
    // loop, which would refuse the empty piece as no number.
    if (answer.empty()) return std::nullopt;
    std::vector<std::size_t> chosen;
    // The word for "all" comes from the messages and must match the whole trimmed answer exactly.
    // Inside a comma list it is not recognised and goes through the number check like any other
    // piece.
    if (answer == setup_words("setup-prompt-all-key")) {
        for (std::size_t i = 0; i < count; ++i) chosen.push_back(i);
        return chosen;
    }
    std::string_view rest = answer;
    // Takes one piece per turn up to the next comma. With 4 candidates, "3, +1" yields the pieces
    // "3" and "+1" and the positions {2, 0}. A trailing comma, as in "1,", leaves an empty last
    // piece, which is refused.
    for (;;) {
        const auto comma = rest.find(',');
        const std::string_view piece = platform::trim_white_space(rest.substr(0, comma));
        std::string_view digits = piece;
        // from_chars does not accept a leading plus, so one is removed first. A second one stays
        // and fails the digit test.
        if (digits.starts_with('+')) digits.remove_prefix(1);
        std::uint64_t number = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        const bool all_digits =
            !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        // The digit test alone is not enough: a number too large for 64 bits consists of digits
        // but makes from_chars report a range error, and is then refused here as no number rather
        // than as not in the list.
        if (!all_digits || error != std::errc{} || end != digits.data() + digits.size())
            return std::unexpected(CliError::usage(Text::message("errors-not-a-number").arg("text", piece)));
        // Zero has to be caught before the subtraction below, where it would wrap around to a huge
        // position. The message names the number as the person counts, from 1.
        if (number == 0 || number > count)
            return std::unexpected(CliError::usage(Text::message("errors-not-in-list").arg("number", number)));
        chosen.push_back(static_cast<std::size_t>(number - 1));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return chosen;
}

std::string listing_text(std::span<const corvu::HarnessRow> rows) {
    std::size_t id_width = 0;
    for (const auto& row : rows) id_width = std::max(id_width, platform::count_chars(row.id));
    const std::string yes = setup_words("setup-yes");
    const std::string no = setup_words("setup-no");
    const std::string detected_head = setup_words("setup-list-detected");
    // Heading and both answers are translated, so any of the three can be the longest; all are
    // measured.
    const std::size_t detected_width =
        std::max({platform::count_chars(detected_head), platform::count_chars(yes), platform::count_chars(no)});
    // A fixed width, not one measured from the rows: a longer skill path is shown whole and pushes
    // the last column of its own line to the right.
    constexpr std::size_t skill_width = 34;

    // Heading and rows share this one layout so that they line up. The last column is not padded,
    // which avoids trailing spaces.
    const auto line = [&](std::string id, std::string detected, std::string skill, const std::string& mcp) {
        return padded(std::move(id), id_width) + "  " + padded(std::move(detected), detected_width) + "  " +
               padded(std::move(skill), skill_width) + "  " + mcp;
    };
    std::string text = line(setup_words("setup-list-id"), detected_head, setup_words("setup-list-skill"),
                            setup_words("setup-list-mcp"));
    for (const auto& row : rows) {
        std::string mcp;
        // Several places share one cell, separated by ", "; a harness with none shows "-".
        for (const auto& place : row.mcp) mcp += (mcp.empty() ? "" : ", ") + place;
        text += "\n";
        // Paths come from the environment and the home folder's names.
        text += line(std::string(row.id), row.detected ? yes : no, platform::terminal_safe(row.skill.value_or("-")),
                     mcp.empty() ? "-" : platform::terminal_safe(mcp));
    }
    return text;
}

// Keeps apart what the table merges: a missing skill is null instead of "-", and the MCP places
// are an array, empty when there are none.
protocol::JsonValue listing_json(std::span<const corvu::HarnessRow> rows, corvu::Scope scope) {
    auto harnesses = protocol::JsonValue::array();
    for (const auto& row : rows) {
        auto item = protocol::JsonValue::object();
        item["id"] = std::string(row.id);
        item["name"] = std::string(row.name);
        item["detected"] = row.detected;
        // Paths may hold bytes that are not valid UTF-8, which a JSON string cannot carry, so they
        // are converted first.
        item["skill"] = row.skill ? protocol::JsonValue(platform::to_valid_utf8(*row.skill)) : protocol::JsonValue();
        auto mcp = protocol::JsonValue::array();
        for (const auto& place : row.mcp) mcp.push_back(platform::to_valid_utf8(place));
        item["mcp"] = std::move(mcp);
        harnesses.push_back(std::move(item));
    }
    auto out = protocol::JsonValue::object();
    out["scope"] = scope == corvu::Scope::User ? "user" : "project";
    out["harnesses"] = std::move(harnesses);
    return out;
}

namespace {

// Changes nothing and succeeds even when no harness is detected. A missing address is tolerated,
// while a failure to build the payload or to print still ends the command.
std::expected<std::uint8_t, CliError> run_listing(const Settings& settings, const corvu::HarnessContext& context,
                                                  bool project) {
    // Without an address the listing still shows every file.
    auto address = api::base_url(settings);
    // `base` is a view into `address`, so `address` has to stay alive until the payload is built.
    std::optional<std::string_view> base;
    if (address) base = *address;
    // The listing needs the names of the skill's files, not their contents, so the syntax guide is
    // not built.
    auto payload = install_payload(base, platform::environment(), PayloadTexts::names_only);
    if (!payload) return std::unexpected(std::move(payload.error()));
    const auto scope = project ? corvu::Scope::Project : corvu::Scope::User;
    const auto rows = corvu::list_harnesses(context, *payload, scope);
    auto printed = settings.style.json ? print_json(settings.style.stdout_terminal, listing_json(rows, scope))
                                       : print_line(listing_text(rows));
    if (!printed) return std::unexpected(std::move(printed.error()));
    return exit_code::success;
}

/// Asks the person which harnesses to act on; the new choice.
std::expected<std::vector<const Harness*>, CliError> ask_person(const corvu::HarnessContext& context,
                                                                const cli::SetupArgs& args,
                                                                std::vector<const Harness*> choice,
                                                                std::vector<bool> detected) {
    // The answer's numbers index this list, so it must be the one the prompt is built from.
    const auto candidates = allowed_harnesses(args.project);
    // An uninstall chose without detecting; the suffix still tells.
    if (detected.size() != candidates.size()) {
        detected.clear();
        for (const Harness* candidate : candidates) detected.push_back(candidate->detect(context));
    }
    for (const auto& line : prompt_lines(candidates, detected, choice, args.uninstall)) print_err_line(line);
    auto line = read_stdin_line();
    if (!line) return std::unexpected(std::move(line.error()));
    // No line at all counts as cancelling, whereas an empty line is an answer and keeps the marked
    // choice.
    if (!*line) return std::unexpected(CliError::internal(Text::message("errors-cancelled")));
    auto answer = read_prompt_answer(**line, candidates.size());
    if (!answer) return std::unexpected(std::move(answer.error()));
    if (!*answer) return choice;
    std::vector<const Harness*> picked;
    // The positions were checked against candidates.size() while the answer was read, so they need
    // no second check.
    for (const std::size_t index : **answer) picked.push_back(candidates[index]);
    return picked;
}

}  // namespace

// Looks at statuses alone and cannot tell a dry run from a real one, since planned rows carry the
// same statuses; the caller has to rule that out. Removed and unchanged entries do not count.
bool plan_touches_mcp(std::span<const corvu::InstallOutcome> rows) {
    return std::any_of(rows.begin(), rows.end(), [](const corvu::InstallOutcome& row) {
        return row.kind == "mcp" &&
               (row.status == corvu::InstallStatus::Created || row.status == corvu::InstallStatus::Updated);
    });
}

namespace {

// JSON reports every outcome, absent ones included, and is not affected by quiet. The table drops
// rows a person has no use for.
std::expected<void, CliError> print_results(const Settings& settings, const corvu::InstallOptions& options,
                                            std::span<const corvu::InstallOutcome> outcomes) {
    if (settings.style.json) {
        auto results = protocol::JsonValue::array();
        for (const auto& outcome : outcomes) results.push_back(row_json(outcome_detail(outcome)));
        auto document = protocol::JsonValue::object();
        document["scope"] = options.scope == corvu::Scope::User ? "user" : "project";
        document["dry_run"] = options.dry_run;
        document["uninstall"] = options.uninstall;
        document["results"] = std::move(results);
        return print_json(settings.style.stdout_terminal, document);
    }
    // Rows with nothing of ours are noise when removing or refreshing.
    const bool hide_absent = options.uninstall || options.refresh;
    std::vector<OutcomeRow> shown;
    std::size_t harness_width = 0;
    for (const auto& outcome : outcomes) {
        if (hide_absent && outcome.status == corvu::InstallStatus::Absent) continue;
        shown.push_back(outcome_detail(outcome));
        // Measured after the skip above, so a hidden row with a long harness name does not widen
        // the column.
        harness_width = std::max(harness_width, platform::count_chars(outcome.harness));
    }
    if (shown.empty()) {
        // Nothing to show still counts as success; the result output stays empty and quiet drops
        // the notice too.
        if (!settings.global.quiet) print_err_line(setup_words("setup-nothing"));
        return {};
    }
    if (options.dry_run && !settings.global.quiet) print_err_line(setup_words("setup-dry-run"));
    const std::size_t width = status_width(options.dry_run);
    std::string text;
    for (const auto& row : shown) {
        for (const auto& line : row_lines(row, options.dry_run, width, harness_width)) {
            if (!text.empty()) text += '\n';
            text += line;
        }
    }
    return print_line(text);
}

}  // namespace

// Results come before the restart notice, and a failed print returns at once, without notice or
// exit code.
std::expected<std::uint8_t, CliError> finish_setup(const Settings& settings, const corvu::InstallOptions& options,
                                                   std::span<const corvu::InstallOutcome> outcomes) {
    if (auto printed = print_results(settings, options, outcomes); !printed)
        return std::unexpected(std::move(printed.error()));
    if (!options.dry_run && !options.uninstall && plan_touches_mcp(outcomes) && !settings.global.quiet)
        print_err_line(setup_words("setup-restart"));
    // Hidden rows count too.
    const bool failed = std::any_of(outcomes.begin(), outcomes.end(), [](const corvu::InstallOutcome& row) {
        return row.status == corvu::InstallStatus::Refused || row.status == corvu::InstallStatus::Failed;
    });
    return failed ? exit_code::failure : exit_code::success;
}

// Order matters: the listing leaves before agent ids are checked, the question precedes the
// options because it can turn the run into a plan, and the address is looked up last, when it is
// known to be needed.
std::expected<std::uint8_t, CliError> run(const Settings& settings, const cli::SetupArgs& args) {
    auto context = harness_context();
    if (!context) return std::unexpected(std::move(context.error()));
    if (args.list) return run_listing(settings, *context, args.project);

    std::vector<bool> detected;
    auto choice = choose_harnesses(*context, args, detected);
    if (!choice) return std::unexpected(std::move(choice.error()));

    bool plan_only = false;
    // `--uninstall` is missing from this list on purpose of the flow below: on its own it marks
    // every allowed harness and still asks before removing.
    const bool settled = args.dry_run || args.yes || args.all || args.refresh || !args.agents.empty();
    if (!settled) {
        if (ui::appearance::is_interactive(settings.style.json)) {
            auto asked = ask_person(*context, args, std::move(*choice), std::move(detected));
            if (!asked) return std::unexpected(std::move(asked.error()));
            choice = std::move(asked);
        } else {
            // With nobody to confirm, the run goes on as a dry run, so the plan is printed and
            // nothing is carried out.
            plan_only = true;
            if (!settings.global.quiet) print_err_line(setup_words("setup-plan-only"));
        }
    }

    // A refresh never touches MCP entries, whatever `--no-mcp` says, and so it also gets by
    // without an address.
    corvu::InstallOptions options{.scope = args.project ? corvu::Scope::Project : corvu::Scope::User,
                                  .skill = !args.no_skill,
                                  .mcp = !args.no_mcp && !args.refresh,
                                  .dry_run = args.dry_run || plan_only,
                                  .uninstall = args.uninstall,
                                  .refresh = args.refresh};
    std::optional<std::string> address;
    // An address that cannot be resolved stops only a run that may register the server; uninstall,
    // refresh and `--no-mcp` go on without one.
    if (!options.uninstall && options.mcp) {
        auto base = api::base_url(settings);
        if (!base) return std::unexpected(std::move(base.error()));
        address = std::move(*base);
    }
    // A removal works from names, so the texts are left out; a dry-run install still builds them
    // in full.
    auto payload =
        install_payload(address ? std::optional<std::string_view>(*address) : std::nullopt, platform::environment(),
                        options.uninstall ? PayloadTexts::names_only : PayloadTexts::written);
    if (!payload) return std::unexpected(std::move(payload.error()));
    const auto rows = corvu::install_into_harnesses(*context, *payload, *choice, options);
    return finish_setup(settings, options, rows);
}

}  // namespace tessarin::commands::setup
