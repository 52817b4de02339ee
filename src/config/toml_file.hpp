#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "src/base/error.hpp"

namespace tessarin {

/// A TOML syntax error as the parser reports it: its own description of the
/// fault, and the byte offset of the fault in the text when it knows one.
struct TomlFault {
    std::string message;
    std::optional<std::size_t> offset;
};

/// Line and column (from 1) of a byte offset: lines count line feeds only,
/// columns count bytes. An offset past the end counts as the end.
std::pair<std::size_t, std::size_t> toml_line_column(std::string_view text, std::size_t offset);

/// "errors-toml-invalid" for a syntax error in the file at `path`, with the
/// caller's hint; exit code 1, `internal`. The file's text only serves to
/// count lines and columns: it is never quoted, since it may hold a token.
CliError toml_syntax_error(std::string_view path, std::string_view text, const TomlFault& fault, const Text& hint);

/// "errors-io-read" with "errors-toml-unreadable-hint" for a file that exists
/// but cannot be read (no permission, a folder, not UTF-8).
CliError toml_unreadable_error(std::string_view path, const std::error_code& error);

/// The whole file as UTF-8 text, none when it does not exist, or the
/// unreadable error.
std::expected<std::optional<std::string>, CliError> read_toml_text(const std::filesystem::path& path);

/// Reads and parses a TOML file: none when it does not exist, the document,
/// or a `CliError` naming the file. `parse` takes the text and gives the
/// document or a `TomlFault`. Neither locks nor changes the file.
template <class Parse>
auto read_toml_file(const std::filesystem::path& path, const Text& syntax_hint, Parse&& parse)
    -> std::expected<std::optional<typename std::invoke_result_t<Parse, std::string_view>::value_type>, CliError> {
    using Document = typename std::invoke_result_t<Parse, std::string_view>::value_type;
    auto text = read_toml_text(path);
    if (!text) return std::unexpected(std::move(text.error()));
    if (!*text) return std::optional<Document>{};
    auto parsed = parse(std::string_view(**text));
    if (!parsed) return std::unexpected(toml_syntax_error(path.string(), **text, parsed.error(), syntax_hint));
    return std::optional<Document>(std::move(*parsed));
}

}  // namespace tessarin
