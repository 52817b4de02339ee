/*
 * Reads a TOML file as checked UTF-8 text and builds the errors for files that cannot be read or
 * parsed. The text passes from read_toml_text to the caller's parser, and a fault's byte offset
 * comes back here to be turned into a line and column. A missing file is a normal, empty result,
 * not an error.
 */
#include "src/config/toml_file.hpp"

#include "platform/read_file.hpp"
#include "platform/utf8_text.hpp"
#include "l10n/render.hpp"

namespace tessarin {

// With the text "a = 1\nb = x" and offset 10, one line feed lies before the offset, at index 5, so
// the line is 2 and the column is 1 + (10 - 5 - 1) = 5, the "x".
std::pair<std::size_t, std::size_t> toml_line_column(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    const auto before = text.substr(0, offset);
    std::size_t line = 1;
    for (const char c : before) line += c == '\n';
    const auto last = before.rfind('\n');
    const std::size_t column = 1 + (last == std::string_view::npos ? offset : offset - last - 1);
    return {line, column};
}

CliError toml_syntax_error(std::string_view path, std::string_view text, const TomlFault& fault, const Text& hint) {
    Text reason = Text::plain(fault.message);
    if (fault.offset) {
        const auto [line, column] = toml_line_column(text, *fault.offset);
        reason = Text::message("errors-toml-position")
                     .arg("message", fault.message)
                     .arg("line", std::to_string(line))
                     .arg("column", std::to_string(column));
    }
    return CliError::internal(Text::message("errors-toml-invalid").arg("path", path).arg("error", std::move(reason)))
        .with_hint(hint);
}

namespace {

Text unreadable_hint(std::string_view path) { return Text::message("errors-toml-unreadable-hint").arg("path", path); }

}  // namespace

CliError toml_unreadable_error(std::string_view path, const std::error_code& error) {
    return CliError::io(IoAction::Read, path, error).with_hint(unreadable_hint(path));
}

std::expected<std::optional<std::string>, CliError> read_toml_text(const std::filesystem::path& path) {
    auto text = platform::read_regular_file(path, platform::MAX_TEXT_FILE_BYTES);
    if (!text) {
        if (text.error().missing()) return std::optional<std::string>{};
        return std::unexpected(
            CliError::unreadable(path.string(), text.error()).with_hint(unreadable_hint(path.string())));
    }
    // Checked before the text leaves this function, so the parser and the position count only ever
    // get valid UTF-8.
    if (!platform::is_valid_utf8(*text)) {
        // A file saved as UTF-16 is said to be so, and how to mend it.
        if (platform::starts_as_utf16(*text)) {
            return std::unexpected(with_not_utf8_hint(
                CliError::internal(
                    Text::message("errors-io-read").arg("path", path.string()).arg("error", not_utf8_reason(true))),
                true));
        }
        return std::unexpected(
            toml_unreadable_error(path.string(), std::make_error_code(std::errc::illegal_byte_sequence)));
    }
    // An empty file gives an engaged, empty string, so it is still parsed, unlike a missing one.
    return std::optional<std::string>(std::move(*text));
}

}  // namespace tessarin
