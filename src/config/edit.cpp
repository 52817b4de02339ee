/*
 * Changes single keys of config.toml while leaving the rest of its text alone. A change is first
 * computed as edits on the parsed document and then made by apply_edits, which reports a result
 * that no longer parses. edit_file_locked puts such changes inside one cycle of lock, read, change
 * and write, and the callback decides whether the write takes place.
 */
#include "src/config/edit.hpp"

#include <charconv>
#include <span>

#include "platform/atomic_write.hpp"
#include "platform/split_dots.hpp"
#include "src/config/load.hpp"
#include "src/config/lock.hpp"
#include "src/config/setting_table.hpp"

namespace tessarin::config {

namespace {

// The sign is split off because std::from_chars accepts "-" but not "+": "+5" is read as "5". An
// empty text, a lone sign or a number beyond 64 signed bits gives none, and set_key then stores
// the text as a string.
std::optional<std::int64_t> whole_number(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    // Read with the sign so that the most negative value fits.
    std::string signed_text = (negative ? "-" : "") + std::string(digits);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), value);
    if (error != std::errc() || end != signed_text.data() + signed_text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::expected<platform::TomlPath, CliError> key_path(const platform::TomlDocument& document, std::string_view key) {
    const auto parts = platform::split_at_dots(key);
    platform::TomlPath path(parts.begin(), parts.end());
    const platform::TomlTable* table = &document.root();
    // The last part is left out, since it names the key itself and may hold a value.
    for (const std::string_view part : std::span(parts).first(parts.size() - 1)) {
        // Tables missing on the way are made by the edit.
        const platform::TomlEntry* entry = table ? table->find(part) : nullptr;
        if (entry && !entry->table()) {
            // Length of the key up to and including the part in the way. With "colors.dark.x" and
            // a value at "dark", the part starts at 7 and is 4 long, so the message names
            // "colors.dark". The subtraction works because the parts are views into `key`.
            const std::size_t named = static_cast<std::size_t>(part.data() - key.data()) + part.size();
            return std::unexpected(CliError::internal(
                Text::message("errors-config-not-table").arg("table", std::string(key.substr(0, named)))));
        }
        // Once a table is missing this stays null, and the remaining parts pass without a lookup.
        table = entry ? entry->table() : nullptr;
    }
    return path;
}

std::expected<void, CliError> apply_edits(platform::TomlDocument& document, const platform::TomlEdits& edits) {
    auto applied = document.apply(edits);
    if (applied) return {};
    const platform::TomlParseError& fault = applied.error();
    Text reason = Text::message("errors-toml-position")
                      .arg("message", std::string(fault.message()))
                      .arg("line", std::to_string(fault.line))
                      .arg("column", std::to_string(fault.column));
    // The path in the message is a fixed text, as this function is given a document and no file
    // name.
    return std::unexpected(CliError::internal(
        Text::message("errors-toml-invalid").arg("path", "config.toml").arg("error", std::move(reason))));
}

std::expected<void, CliError> set_key(platform::TomlDocument& document, std::string_view key, std::string_view text) {
    std::optional<platform::TomlValue> value;
    if (is_numeric_key(key)) {
        // The text is not checked against the key's rules here. If such a value reaches the file,
        // check_document warns about it on loading.
        if (auto number = whole_number(text)) value = platform::TomlValue::integer(*number);
    }
    if (!value) value = platform::TomlValue::string(std::string(text));
    auto path = key_path(document, key);
    if (!path) return std::unexpected(std::move(path.error()));
    auto edits = document.set_value(*path, *value);
    if (!edits) return {};  // not reached: key_path saw tables only
    return apply_edits(document, *edits);
}

std::expected<void, CliError> remove_key(platform::TomlDocument& document, std::string_view key) {
    const auto parts = platform::split_at_dots(key);
    const platform::TomlTable* table = &document.root();
    for (const std::string_view part : std::span(parts).first(parts.size() - 1)) {
        table = table->get_table(part);
        // A missing parent table means there is nothing to remove, which counts as success.
        if (!table) return {};
    }
    auto edits = document.remove(platform::TomlPath(parts.begin(), parts.end()));
    if (!edits) return {};
    return apply_edits(document, *edits);
}

std::expected<void, CliError> edit_file_locked(const std::filesystem::path& path, const DocumentChange& change,
                                               const platform::FileLockOptions& lock_options,
                                               const platform::Environment& env) {
    // Taken before the read and held until the function returns. With a later lock, a change that
    // another process made between the read and the write would be lost.
    auto lock = lock_file(path, lock_options, env);
    if (!lock) return std::unexpected(std::move(lock.error()));
    auto read = read_document(path, Text::message("errors-toml-fix-hint"));
    if (!read) return std::unexpected(std::move(read.error()));
    platform::TomlDocument document = *read ? std::move(**read) : platform::TomlDocument();
    auto changed = change(document);
    // An error from the change leaves before the write, so a half-changed document does not reach
    // the file.
    if (!changed) return std::unexpected(std::move(changed.error()));
    if (!*changed) return {};
    if (auto written = platform::write_file_atomically(path, document.to_string(),
                                                       locked_write_options(own_file_options(FileAccess::readable)));
        !written) {
        return std::unexpected(CliError::io(IoAction::Write, path.string(), written.error().code));
    }
    return {};
}

}  // namespace tessarin::config
