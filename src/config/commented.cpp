/*
 * Fills a TOML document with the settings it lacks, giving their defaults and comments.
 * write_commented walks KNOWN_KEYS and applies one edit at a time, so a later key sees the tables
 * an earlier one made. edit_locked runs it on the real file under the lock, commented_file_text on
 * an empty document. The header goes in last, but whether it is due is settled before the first
 * key is added.
 */
#include "src/config/commented.hpp"

#include "src/config/dirs.hpp"
#include "src/config/edit.hpp"
#include "src/config/setting_table.hpp"

namespace tessarin::config {

namespace {

// Looked up by the table's dotted name without brackets. An empty result means that
// write_commented leaves the table's header line as it is, so a table without an entry here still
// works.
std::string_view table_comment(std::string_view table) {
    if (table == "update") return "# New versions of tessarin.\n";
    if (table == "ui") {
        return "# How answers look in the terminal and in `tessarin tui`.\n"
               "# Colors are in [colors.dark] and [colors.light] below.\n";
    }
    if (table == "colors.dark") {
        return "# Colors on a dark background. Each is #rrggbb, #rgb, a name (yellow, light-blue) or a number from 0 "
               "to 255.\n";
    }
    if (table == "colors.light") return "# The same colors, for a light background.\n";
    return {};
}

// Keep in step with commented_header, whose text explains these same keys as not written.
bool never_written(std::string_view key) { return key == "api_url" || key == "timeout" || key == "effort"; }

}  // namespace

std::string commented_header() {
    std::string header =
        "# Tessarin settings.\n"
        "#\n"
        "# Every setting is listed here with the value it has by default, so that you can see what can be\n"
        "# changed. Delete a line to go back to the default. Comments of your own are kept when tessarin\n"
        "# edits this file. `tessarin config list` shows the value in force and where it comes from.\n"
        "#\n"
        "# Not written, because the default is built in and pinning it here would only get in the way:\n"
        "#   api_url = \"";
    header += DEFAULT_API_URL;
    header +=
        "\"\n"
        "#   timeout = 120        # seconds one request may take\n"
        "#   effort  = \"standard\" # how far a question searches and the most it may spend: quick, standard, deep,\n"
        "#                        # exhaustive or a whole number of credits; left out, the server decides\n"
        "\n";
    return header;
}

std::expected<std::size_t, CliError> write_commented(platform::TomlDocument& document) {
    // Taken before the loop, since the first added key would make the document look used.
    const bool was_empty = document.root().empty();
    std::size_t added = 0;
    for (const auto& row : KNOWN_KEYS) {
        if (never_written(row.key)) continue;
        // Whatever stands at the key counts as present, even a value of the wrong type: the user's
        // text is not replaced.
        if (get_dotted(document, row.key)) continue;
        auto path = key_path(document, row.key);
        if (!path) return std::unexpected(std::move(path.error()));
        const platform::TomlTable* table = &document.root();
        // Walks to the table that will hold the key, two steps for a key of three parts. A missing
        // table ends the walk with null and counts as size 0. The size has to be read before the
        // edit, after which the table holds the new key.
        for (std::size_t i = 0; table && i + 1 < path->size(); ++i) table = table->get_table((*path)[i].key);
        const std::size_t before = table ? table->size() : 0;
        const std::string_view name = path->back().key;
        std::optional<std::int64_t> number;
        if (is_numeric_key(row.key)) {
            // Limited to 63 bits so that the cast to a signed number cannot turn negative. A
            // default that does not parse is written as a string.
            if (auto parsed = parse_unsigned(row.default_text, 63)) number = static_cast<std::int64_t>(*parsed);
        }
        platform::TomlLayout layout;
        if (!row.key.starts_with("colors.")) {
            // The blank line parts a setting from the one before it; the first key of a table
            // needs none.
            std::string text = before > 0 ? "\n" : "";
            text += "# ";
            text += description_text(row);
            text += "\n";
            if (!row.allowed.empty()) {
                text += "# one of: ";
                for (std::size_t i = 0; i < row.allowed.size(); ++i) {
                    if (i > 0) text += " | ";
                    text += row.allowed[i];
                }
                text += "\n";
            }
            layout.before_key = std::move(text);
        } else {
            layout.before_key = std::string();
            // Pads short names to nine columns so that the values line up: a name of four letters
            // gets five spaces, one of nine or more gets none.
            layout.after_key = name.size() >= 9 ? std::string() : std::string(9 - name.size(), ' ');
            layout.after_value = "  # " + description_text(row);
        }
        auto edits = document.set_value(
            *path,
            number ? platform::TomlValue::integer(*number) : platform::TomlValue::string(std::string(row.default_text)),
            layout);
        if (!edits) continue;  // not reached: key_path saw tables only
        if (auto applied = apply_edits(document, *edits); !applied) return std::unexpected(std::move(applied.error()));
        // Size 0 means that this key is the first in its table, so the table's comment is due now;
        // later keys find at least one entry and do not repeat it. For "update.mode" the table
        // name is "update", while a top-level key has no dot and is passed over.
        if (before == 0) {
            const auto dot = row.key.rfind('.');
            if (dot != std::string_view::npos) {
                const auto table_name = row.key.substr(0, dot);
                const platform::TomlPath table_path(path->begin(), path->end() - 1);
                if (const auto comment = table_comment(table_name); !comment.empty()) {
                    if (auto header = document.set_text_before_header(table_path, "\n" + std::string(comment))) {
                        if (auto applied = apply_edits(document, *header); !applied)
                            return std::unexpected(std::move(applied.error()));
                    }
                }
            }
        }
        ++added;
    }
    if (was_empty) {
        if (auto applied = apply_edits(document, document.set_text_at_start(commented_header())); !applied)
            return std::unexpected(std::move(applied.error()));
    }
    return added;
}

std::expected<std::size_t, CliError> edit_locked(const std::filesystem::path& path) {
    std::size_t added = 0;
    auto result = edit_file_locked(path, [&](platform::TomlDocument& document) -> std::expected<bool, CliError> {
        auto count = write_commented(document);
        if (!count) return std::unexpected(std::move(count.error()));
        added = *count;
        // False when nothing was missing, which makes edit_file_locked skip the write. A deleted
        // setting counts as missing and comes back with its default, unless never_written names
        // it.
        return added > 0;
    });
    if (!result) return std::unexpected(std::move(result.error()));
    return added;
}

std::string commented_file_text() {
    platform::TomlDocument document;
    (void)write_commented(document);
    return document.to_string();
}

}  // namespace tessarin::config
