/*
 * Runs the offline function catalogue command. run hands the search words, category, limit and the
 * all flag to one selection call, whose variant result decides everything after it: an ambiguous
 * or unknown category and an empty list of matches become usage errors, while matches and the
 * catalogue summary are printed as JSON or styled lines. The summary's JSON is built here by
 * overview_json; the JSON for matches comes from the assist library.
 */
#include "src/commands/functions.hpp"

#include <string>
#include <variant>

#include "assist/render/functions.hpp"
#include "protocol/json_value.hpp"
#include "src/base/error_output.hpp"
#include "src/ui/print_lines.hpp"

namespace tessarin::commands::functions {

namespace {

// Categories become an array of {name, count} objects in the summary's order, so a reader need not
// know the category names beforehand. The summary's core names go out under the key "documented".
protocol::JsonValue overview_json(const assist::CatalogSummary& summary) {
    auto out = protocol::JsonValue::object();
    out["total"] = summary.total;
    auto categories = protocol::JsonValue::array();
    for (const auto& [name, count] : summary.categories) {
        auto c = protocol::JsonValue::object();
        c["name"] = name;
        c["count"] = count;
        categories.push_back(std::move(c));
    }
    out["categories"] = std::move(categories);
    auto core = protocol::JsonValue::array();
    for (const std::string& name : summary.core) core.push_back(name);
    out["documented"] = std::move(core);
    out["described"] = summary.described;
    return out;
}

}  // namespace

std::expected<void, CliError> run(const Settings& settings, const cli::FunctionsArgs& args) {
    const std::optional<std::size_t> limit =
        args.limit ? std::optional<std::size_t>(static_cast<std::size_t>(*args.limit)) : std::nullopt;
    const auto selection = assist::render_functions_search(args.search, args.category, limit, args.all);
    const auto& style = settings.style;

    if (const auto* none = std::get_if<assist::NoUniqueCategory>(&selection)) {
        // Fixed English, as the category names themselves are.
        return std::unexpected(CliError::usage(Text::plain("no unique category matches `" + none->text + "`"))
                                   .with_hint(Text::plain("run `tessarin functions` for the categories")));
    }
    if (const auto* found = std::get_if<assist::FunctionsEntries>(&selection)) {
        // No match is an error rather than an empty list, so the exit shows it in text and JSON
        // mode alike. Without search words the message gets an empty string.
        if (found->entries.empty()) {
            return std::unexpected(
                CliError::usage(Text::message("errors-function-unknown").arg("search", args.search.value_or("")))
                    .with_hint(Text::message("errors-functions-hint")));
        }
        if (style.json) {
            return print_json(style.stdout_terminal, assist::render_functions_json(found->entries, found->more));
        }
        return ui::print_lines(assist::render_function_detail(found->entries, found->more), style.color_stdout,
                               style.styled_text);
    }
    // The two other outcomes have returned by now. std::get throws on a mismatch, so a new
    // alternative in the variant needs its own branch above.
    const auto& summary = std::get<assist::CatalogSummary>(selection);
    if (style.json) return print_json(style.stdout_terminal, overview_json(summary));
    return ui::print_lines(assist::render_functions_list(summary), style.color_stdout, style.styled_text);
}

}  // namespace tessarin::commands::functions
