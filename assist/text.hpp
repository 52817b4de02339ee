#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tessarin::assist {

/// A copy of `text` without the characters that could change how a terminal
/// shows it: C0 controls except tab and line feed, DEL and the C1 controls,
/// and the bidirectional marks, embeddings, overrides and isolates (U+061C,
/// U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069). Everything else stays
/// in order. Applied to every text from the service or from stored history
/// before it is printed. Bytes that are not UTF-8 are kept as they are.
std::string terminal_safe(std::string_view text);

/// One named argument of a template: borrowed name and value.
struct TemplateArg {
    std::string_view name;
    std::string_view value;
};

/// Fills the `{{name}}` placeholders of `templ` (names of ASCII letters,
/// digits and "_") with the first argument of that name. A placeholder no
/// argument names, and anything that is not a placeholder, stays as written;
/// inserted values are not scanned again.
std::string fill_template(std::string_view templ, std::span<const TemplateArg> args);

/// True when `needle` occurs in `haystack` as a run of bytes (case-sensitive;
/// an empty needle always does).
bool contains_text(std::string_view haystack, std::string_view needle);

}  // namespace tessarin::assist
