/*
 * Turns config.toml into ConfigValues plus a list of warnings, so that a bad setting costs the
 * user a warning and not the run. load_config finds and reads the file, and check_document goes
 * over the document twice: once by known key to take values, once by the keys present to report
 * unknown ones. A file that cannot be read or parsed gives default values with load_error set.
 * print_warnings later shows the collected texts.
 */
#include "src/config/load.hpp"

#include <variant>

#include "platform/terminal_safe.hpp"
#include "src/config/dirs.hpp"
#include "src/config/setting_table.hpp"
#include "src/base/error_output.hpp"
#include "src/config/toml_file.hpp"
#include "l10n/render.hpp"
#include "src/base/suggest.hpp"
#include "src/base/output.hpp"

namespace tessarin::config {

namespace {

// Adapts the parser's error to TomlFault, the form read_toml_file works with; the offset is kept
// so that the place of the fault is not lost.
std::expected<platform::TomlDocument, TomlFault> parse_toml(std::string_view text) {
    auto parsed = platform::TomlDocument::parse(text);
    if (!parsed) return std::unexpected(TomlFault{std::string(parsed.error().message()), parsed.error().offset});
    return std::move(*parsed);
}

/// The text a scalar stands for in the file, or none for any other item.
std::optional<std::string> scalar_text(const TomlItemRef& item) {
    // Settings are checked as text, so an integer is turned back into digits and a boolean into
    // its on/off text; that way validate_value has one form to judge. Other kinds, such as arrays
    // and tables, give none, which check_document reports as a warning.
    const auto* const* value = std::get_if<const platform::TomlValue*>(&item);
    if (!value) return std::nullopt;
    const platform::TomlValue& v = **value;
    if (const auto* text = v.as_string()) return *text;
    if (v.kind() == platform::TomlValueKind::Integer) return std::to_string(*v.as_integer());
    if (v.kind() == platform::TomlValueKind::Boolean) return std::string(on_off_text(*v.as_boolean()));
    return std::nullopt;
}

// Expects text that validate_value has accepted, so the conversions here report no failure. A key
// without a field of its own goes to `others` under its dotted name.
void store(ConfigValues& values, std::string_view key, std::string text) {
    if (key == "output") {
        values.output = std::move(text);
    } else if (key == "update.mode") {
        values.update_mode = std::move(text);
    } else if (key == "timeout") {
        values.timeout = parse_unsigned(text, 64);
    } else if (key == "effort") {
        if (auto choice = protocol::EffortChoice::from_text(text)) values.effort = *choice;
    } else if (key == "improve") {
        values.improve = text == "on";
    } else {
        values.others.insert_or_assign(std::string(key), std::move(text));
    }
}

bool opens_known_key(std::string_view path) {
    // The added dot makes whole parts match: "color" does not open "colors.dark.x", but "colors"
    // and "colors.dark" do.
    const std::string prefix = std::string(path) + ".";
    for (const auto& row : KNOWN_KEYS) {
        if (row.key.starts_with(prefix)) return true;
    }
    return false;
}

// Lists the dotted paths to be compared with the known keys. The call for the root has depth 1, so
// "colors" is entered at 1, "colors.dark" at 2, and what stands at depth 3 is listed without going
// deeper. A table that leads to no known key is listed as one path, which gives one warning for
// the table instead of one for each of its keys.
void collect_leaves(const platform::TomlTable& table, const std::string& parent, int depth,
                    std::vector<std::string>& out) {
    for (const auto& entry : table.entries()) {
        std::string path = parent.empty() ? entry.key() : parent + "." + entry.key();
        const platform::TomlTable* sub = entry.table();
        const platform::TomlValue* value = entry.value();
        const bool is_table = sub != nullptr || (value && value->kind() == platform::TomlValueKind::InlineTable);
        if (depth < 3 && is_table && opens_known_key(path)) {
            if (sub) {
                collect_leaves(*sub, path, depth + 1, out);
            } else {
                // Inline tables are values, not TomlTable, so the recursion cannot take them and
                // their members are walked here. The second level below has the same depth limit
                // as the recursion.
                for (const auto& member : value->inline_members()) {
                    std::string member_path = path + "." + member.key;
                    const bool member_table = member.value.kind() == platform::TomlValueKind::InlineTable;
                    if (depth + 1 < 3 && member_table && opens_known_key(member_path)) {
                        for (const auto& leaf : member.value.inline_members())
                            out.push_back(member_path + "." + leaf.key);
                    } else {
                        out.push_back(std::move(member_path));
                    }
                }
            }
            continue;
        }
        out.push_back(std::move(path));
    }
}

std::vector<std::string_view> known_key_names() {
    std::vector<std::string_view> names;
    names.reserve(KNOWN_KEYS.size());
    for (const auto& row : KNOWN_KEYS) names.push_back(row.key);
    return names;
}

bool is_known(std::string_view path) {
    for (const auto& row : KNOWN_KEYS) {
        if (row.key == path) return true;
    }
    return false;
}

LoadedConfig load_failure(const CliError& error) {
    LoadedConfig loaded;
    // The same failure is kept twice: as a warning to print, and as load_error for a caller that
    // must know that the values are mere defaults.
    loaded.warnings.push_back(error.shown_message());
    loaded.load_error = Text::plain(error.message());
    return loaded;
}

}  // namespace

std::expected<std::optional<platform::TomlDocument>, CliError> read_document(const std::filesystem::path& path,
                                                                             const Text& syntax_hint) {
    return read_toml_file(path, syntax_hint, parse_toml);
}

LoadedConfig check_document(const platform::TomlDocument& document, std::string_view file) {
    LoadedConfig loaded;
    for (const auto& row : KNOWN_KEYS) {
        const auto item = get_dotted(document, row.key);
        if (!item) continue;
        auto text = scalar_text(*item);
        // Present but not a scalar: the key keeps its default. The second pass skips it as a known
        // name, so it is not reported twice.
        if (!text) {
            loaded.warnings.push_back(
                render_text_to_string(Text::message("errors-config-scalar").arg("file", file).arg("key", row.key)));
            continue;
        }
        // Handed on as written, without validate_value; code that needs a usable URL has to run
        // its own check on values.api_url.
        if (row.key == "api_url") {
            loaded.values.api_url = std::move(*text);
            continue;
        }
        // A refused value is not stored, so the default stays in force while the other keys are
        // still read.
        if (auto valid = validate_value(&row, *text); !valid) {
            loaded.warnings.push_back(render_text_to_string(
                Text::message("errors-config-ignored").arg("file", file).arg("message", valid.error().message())));
            continue;
        }
        store(loaded.values, row.key, std::move(*text));
    }

    std::vector<std::string> leaves;
    collect_leaves(document.root(), "", 1, leaves);
    const auto names = known_key_names();
    for (const auto& path : leaves) {
        if (is_known(path)) continue;
        // Has its own message, so it must be caught before the search for similar names, which
        // could suggest an unrelated key.
        if (path == "max_credits") {
            loaded.warnings.push_back(render_text_to_string(
                Text::message("errors-config-old-credits-line").arg("file", file).arg("name", "max_credits")));
            continue;
        }
        // Of several similar names the first is shown.
        const auto near = suggest::did_you_mean(path, names);
        if (!near.empty()) {
            loaded.warnings.push_back(render_text_to_string(Text::message("errors-config-unknown-key-near")
                                                                .arg("file", file)
                                                                .arg("key", path)
                                                                .arg("near", near.front())));
        } else {
            loaded.warnings.push_back(
                render_text_to_string(Text::message("errors-config-unknown-key").arg("file", file).arg("key", path)));
        }
    }
    return loaded;
}

namespace {

LoadedConfig load_config_file(const platform::Environment& env) {
    auto dir = config_dir(env);
    if (!dir) return load_failure(dir.error());
    const auto path = *dir / "config.toml";
    auto document = read_document(path, Text::message("errors-toml-fix-hint"));
    if (!document) return load_failure(document.error());
    // A missing file is a normal state: defaults, no warning and no load_error.
    if (!*document) return {};
    return check_document(**document, path.string());
}

}  // namespace

LoadedConfig load_config(const platform::Environment& env) {
    LoadedConfig loaded = load_config_file(env);
    // First: they tell where the file was looked for.
    std::vector<std::string> ignored;
    // Gathered in a list of their own and inserted in one go, which keeps their order; inserting
    // them one by one at the front would reverse it.
    for (const std::string_view name : ignored_folder_variables(env)) {
        ignored.push_back(render_text_to_string(Text::message("errors-folder-variable-relative")
                                                    .arg("name", std::string(name))
                                                    .arg("value", env.get(name).value_or(""))));
    }
    loaded.warnings.insert(loaded.warnings.begin(), ignored.begin(), ignored.end());
    return loaded;
}

// The indent is measured by rendering the message with an empty warning, so it follows the prefix
// of the language in use. With a prefix nine columns wide, continuation lines start nine columns
// in.
void print_warnings(const std::vector<std::string>& warnings, bool quiet) {
    if (quiet || warnings.empty()) return;  // the indent's text needs the catalogue
    // A warning quotes config.toml (keys, values, the parser's excerpt), which
    // may be a shared file: made terminal-safe, a line feed in it indented
    // under the warning's text so that it cannot pass for a line of its own.
    const std::size_t indent = text_columns(render_text_to_string(Text::message("errors-warning").arg("warning", "")));
    for (const auto& warning : warnings) {
        // Made terminal-safe before the indent is added, so that the cleaning works on the quoted
        // text alone.
        const auto shown = indent_continuation_lines(platform::terminal_safe(warning), indent);
        print_err_line(render_text_to_string(Text::message("errors-warning").arg("warning", shown)));
    }
}

}  // namespace tessarin::config
