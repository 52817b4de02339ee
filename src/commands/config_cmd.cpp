/*
 * Shows and changes the settings in config.toml for the subcommands of `config`. run picks a
 * handler by the command's variant; get and list show values resolved from flag, environment, file
 * or default, while set, unset, init and edit go through the locked edit functions and have their
 * errors passed through told_once. Results go to stdout as text or as a JSON document, and side
 * remarks go to stderr unless quiet. Keys are parsed before the path is looked up, so a wrong name
 * fails without touching the file.
 */
#include "src/commands/config_cmd.hpp"

#include <algorithm>
#include <cstring>

#include "platform/process.hpp"
#include "protocol/error.hpp"
#include "platform/utf8_text.hpp"
#include "src/config/commented.hpp"
#include "src/config/dirs.hpp"
#include "src/config/edit.hpp"
#include "src/config/setting_table.hpp"
#include "src/base/error_output.hpp"
#include "l10n/render.hpp"
#include "src/base/output.hpp"

namespace tessarin::commands::config_cmd {

namespace {

/// A path as JSON text: bytes that are not UTF-8 become U+FFFD.
using Result = std::expected<void, CliError>;

std::string_view origin_word_id(config::SettingOrigin origin) {
    switch (origin) {
        case config::SettingOrigin::flag:
            return "output-config-flag";
        case config::SettingOrigin::env:
            return "output-config-env";
        case config::SettingOrigin::config:
            return "output-config-config";
        case config::SettingOrigin::default_value:
            break;
    }
    return "output-config-default";
}

// The origin as a fixed word for JSON. Unlike the id from origin_word_id it is not looked up as a
// message, so a script reads the same word whatever the language.
std::string_view source_word(config::SettingOrigin origin) {
    switch (origin) {
        case config::SettingOrigin::flag:
            return "flag";
        case config::SettingOrigin::env:
            return "env";
        case config::SettingOrigin::config:
            return "config";
        case config::SettingOrigin::default_value:
            break;
    }
    return "default";
}

// Resolves the value with the command line taken into account, then passes api_url through
// redact_url. get and list both take their values from here, so a change to the masking reaches
// text and JSON output together.
config::SettingValue shown_value(const Settings& settings, const config::SettingSpec& row) {
    auto value = config::value_and_origin(settings.config, row, settings.command_line());
    if (row.key == "api_url") value.text = config::redact_url(value.text);
    return value;
}

protocol::JsonValue setting_json(const config::SettingValue& value) {
    protocol::JsonValue object = protocol::JsonValue::object();
    object["value"] = value.text;
    object["source"] = std::string(source_word(value.origin));
    return object;
}

// For confirmations, not results: on stderr they leave stdout to the value or the JSON document.
void note(const Settings& settings, const Text& text) {
    if (!settings.global.quiet) print_err_line(render_text_to_string(text));
}

std::expected<std::filesystem::path, CliError> config_path() {
    auto dir = config::config_dir();
    if (!dir) return std::unexpected(std::move(dir.error()));
    return *dir / "config.toml";
}

/// The error of a command that opens config.toml itself: when it is the
/// fault the run's start has shown as a warning at a person's terminal, the
/// error names what it stops and keeps the fault's hint, instead of telling
/// the fault a second time. Quiet, or to a program reading the JSON
/// document, it tells the fault.
Result told_once(const Settings& settings, Result result) {
    if (result || !settings.config_error || settings.global.quiet || settings.style.json) return result;
    CliError& error = result.error();
    // The rendered texts are compared, so a different failure of the same command, such as an
    // unknown key, keeps its own message.
    if (error.message() != render_text_to_string(*settings.config_error)) return result;
    auto file = config_path();
    // The message alone is replaced and the rest of the error body stays. With no directory to
    // build the path from, the bare file name stands in.
    error.body->message = render_text_to_string(
        Text::message("errors-config-unchangeable").arg("path", file ? file->string() : std::string("config.toml")));
    return result;
}

Result get(const Settings& settings, std::string_view name) {
    auto key = config::parse_key(name);
    if (!key) return std::unexpected(std::move(key.error()));
    const auto value = shown_value(settings, **key);
    if (settings.style.json) return print_json(settings.style.stdout_terminal, setting_json(value));
    if (auto printed = print_line(value.text); !printed) return printed;
    // The remark tells that a flag or variable supplied the value; one from the file or the
    // default gets none. JSON has returned by now, since it carries the source itself.
    if (value.origin == config::SettingOrigin::flag || value.origin == config::SettingOrigin::env) {
        note(settings, Text::message("output-config-from").arg("from", config::origin_text(value.origin, **key)));
    }
    return {};
}

Result set(const Settings& settings, std::string_view name, const std::string& text) {
    auto key = config::parse_key(name);
    if (!key) return std::unexpected(std::move(key.error()));
    // The value is validated before the file is opened, so a refused one leaves config.toml as it
    // was.
    if (auto valid = config::validate_value(*key, text); !valid) return valid;
    auto path = config_path();
    if (!path) return std::unexpected(std::move(path.error()));
    // The spelling comes from the settings table and not from the argument, so the file, the JSON
    // and the remark agree on one key.
    const std::string_view spelled = (*key)->key;
    auto edited = config::edit_file_locked(*path, [&](platform::TomlDocument& doc) -> std::expected<bool, CliError> {
        if (auto done = config::set_key(doc, spelled, text); !done) return std::unexpected(std::move(done.error()));
        return true;
    });
    if (!edited) return edited;
    if (settings.style.json) {
        protocol::JsonValue object = protocol::JsonValue::object();
        object["key"] = std::string(spelled);
        object["value"] = text;
        return print_json(settings.style.stdout_terminal, object);
    }
    note(settings, Text::message("output-config-set").arg("key", spelled).arg("value", text));
    return {};
}

Result unset(const Settings& settings, std::string_view name) {
    auto key = config::parse_key(name);
    if (!key) return std::unexpected(std::move(key.error()));
    auto path = config_path();
    if (!path) return std::unexpected(std::move(path.error()));
    const std::string_view spelled = (*key)->key;
    auto edited = config::edit_file_locked(*path, [&](platform::TomlDocument& doc) -> std::expected<bool, CliError> {
        if (auto done = config::remove_key(doc, spelled); !done) return std::unexpected(std::move(done.error()));
        return true;
    });
    if (!edited) return edited;
    if (settings.style.json) {
        protocol::JsonValue object = protocol::JsonValue::object();
        object["key"] = std::string(spelled);
        // null marks the key as removed, where set reports the new text under the same name.
        object["value"] = nullptr;
        return print_json(settings.style.stdout_terminal, object);
    }
    note(settings, Text::message("output-config-unset").arg("key", spelled));
    return {};
}

Result list(const Settings& settings) {
    std::vector<const config::SettingSpec*> rows;
    for (const auto& row : config::KNOWN_KEYS) rows.push_back(&row);
    std::stable_sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->key < b->key; });
    if (settings.style.json) {
        protocol::JsonValue object = protocol::JsonValue::object();
        for (const auto* row : rows) object[std::string(row->key)] = setting_json(shown_value(settings, *row));
        return print_json(settings.style.stdout_terminal, object);
    }
    std::string lines;
    for (const auto* row : rows) {
        const auto value = shown_value(settings, *row);
        if (!lines.empty()) lines += '\n';
        lines += render_text_to_string(
            Text::message("output-config-line")
                .arg("name", row->key)
                .arg("value", value.text)
                .arg("source", Text::message(l10n::StaticStr::from_static(origin_word_id(value.origin)))));
    }
    return print_line(lines);
}

Result path(const Settings& settings) {
    auto file = config_path();
    if (!file) return std::unexpected(std::move(file.error()));
    // Text output is the bare path of config.toml; the credentials path appears in JSON alone.
    // Nothing here looks whether either file exists.
    if (!settings.style.json) return print_line(file->string());
    auto dir = config::config_dir();
    if (!dir) return std::unexpected(std::move(dir.error()));
    protocol::JsonValue object = protocol::JsonValue::object();
    // JSON text must be UTF-8 while a path may hold other bytes, so both are converted first; the
    // text branch prints the path unconverted.
    object["config"] = platform::to_valid_utf8(file->string());
    object["credentials"] = platform::to_valid_utf8((*dir / "credentials.toml").string());
    return print_json(settings.style.stdout_terminal, object);
}

Result init(const Settings& settings) {
    auto file = config_path();
    if (!file) return std::unexpected(std::move(file.error()));
    // edit_locked returns how many entries it added: with 3 the remark says what was written, with
    // 0 that the file was complete already.
    auto added = config::edit_locked(*file);
    if (!added) return std::unexpected(std::move(added.error()));
    const std::string shown = file->string();
    if (*added > 0) {
        note(settings, Text::message("output-config-init-wrote").arg("count", *added).arg("path", shown));
    } else {
        note(settings, Text::message("output-config-init-complete").arg("path", shown));
    }
    if (!settings.style.json) return {};
    protocol::JsonValue object = protocol::JsonValue::object();
    object["path"] = platform::to_valid_utf8(shown);
    object["added"] = *added;
    return print_json(settings.style.stdout_terminal, object);
}

// VISUAL is asked before EDITOR and the first that yields a value wins; with neither, edit falls
// back to the system opener.
std::optional<std::string> editor_command() {
    const auto& env = platform::environment();
    for (const char* name : {"VISUAL", "EDITOR"}) {
        if (auto value = env.get_trimmed(name)) return value;
    }
    return std::nullopt;
}

Result edit(const Settings&) {
    auto file = config_path();
    if (!file) return std::unexpected(std::move(file.error()));
    // The same step as init runs first, so the editor finds a file to open; a failure here returns
    // before a program is started.
    if (auto added = config::edit_locked(*file); !added) return std::unexpected(std::move(added.error()));
    std::vector<std::string> words;
    if (auto command = editor_command()) {
        words = editor_words(*command);
    } else {
        // The system opener, with the path as its one argument.
        words = {"xdg-open"};
    }
    if (auto ran = run_editor(words, *file); !ran) return std::unexpected(edit_error(*file, ran.error()));
    return {};
}

}  // namespace

// Decodes one code point at a time so that Unicode white space splits too. `code  --wait` with two
// blanks gives two words, since an empty word is not pushed. Quotes are ordinary characters, so
// `"my ed" -w` gives three words.
std::vector<std::string> editor_words(std::string_view command) {
    std::vector<std::string> words;
    std::string word;
    std::size_t pos = 0;
    while (pos < command.size()) {
        const std::size_t start = pos;
        const auto c = platform::decode_utf8(command, pos);
        if (!c) {
            // A byte that does not decode stays in the word as it is. Restarting one past start
            // guarantees progress, wherever decode_utf8 left pos.
            pos = start + 1;
            word += command[start];
        } else if (platform::is_white_space(*c)) {
            if (!word.empty()) words.push_back(std::move(word));
            // A moved-from string has no promised content, so it is cleared before the next word.
            word.clear();
        } else {
            word.append(command.substr(start, pos - start));
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

std::expected<void, std::string> run_editor(const std::vector<std::string>& words, const std::filesystem::path& path) {
    // words.front() below needs an element, so an empty list is answered here with the system's
    // text for a missing file.
    if (words.empty()) return std::unexpected(std::string(std::strerror(ENOENT)));
    std::vector<std::string> args = words;
    // The path is added as one argument, so blanks in it do not split it: `code --wait` becomes
    // code, --wait and the path.
    args.push_back(path.string());
    auto ran = platform::run_process(args);
    // The file exists: a failure to start is the program's, so it is named.
    if (!ran) return std::unexpected(words.front() + ": " + ran.error());
    if (!ran->success()) return std::unexpected(ran->describe());
    return {};
}

CliError edit_error(const std::filesystem::path& path, std::string_view error) {
    return CliError::internal(
               Text::message("errors-config-edit").arg("path", path.string()).arg("error", std::string(error)))
        .with_hint(Text::message("errors-config-edit-hint"));
}

Result run(const Settings& settings, const cli::ConfigCommand& command) {
    using C = cli::ConfigCommand;
    return std::visit(
        [&](const auto& sub) -> Result {
            using T = std::decay_t<decltype(sub)>;
            // get, list and path bypass told_once, as they work from the resolved settings or the
            // directory and do not open config.toml here. A new subcommand needs a branch of its
            // own, wrapped when it edits the file.
            if constexpr (std::is_same_v<T, C::Get>) return get(settings, sub.key);
            if constexpr (std::is_same_v<T, C::Set>) return told_once(settings, set(settings, sub.key, sub.value));
            if constexpr (std::is_same_v<T, C::Unset>) return told_once(settings, unset(settings, sub.key));
            if constexpr (std::is_same_v<T, C::List>) return list(settings);
            if constexpr (std::is_same_v<T, C::Path>) return path(settings);
            if constexpr (std::is_same_v<T, C::Init>) return told_once(settings, init(settings));
            if constexpr (std::is_same_v<T, C::Edit>) return told_once(settings, edit(settings));
        },
        command.value);
}

}  // namespace tessarin::commands::config_cmd
