#pragma once

// The translation tables, embedded in the library at build time from
// assist/translations/*.json (the documentation records are compiled in as
// constant data instead; see catalog_docs.hpp).

#include <span>
#include <string_view>

namespace tessarin::assist {

/// One embedded file: its path below assist/ ("translations/catalog.es.json") and its bytes.
struct EmbeddedFile {
    std::string_view path;
    std::string_view bytes;
};

/// Every embedded file, sorted by path.
std::span<const EmbeddedFile> embedded_files();

/// The bytes of the embedded file at `path` below assist/, or empty when no
/// such file was embedded.
std::string_view embedded_file(std::string_view path);

}  // namespace tessarin::assist
