#pragma once
// Edits as data: an editor computes the replacements that make a change
// against the present text and changes nothing; one place makes them.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tessarin::platform {

/// One replacement of a text: the bytes [offset, offset + length) become
/// `content`. Offsets are those of the text the edit was made against.
struct TextEdit {
    std::size_t offset = 0;
    std::size_t length = 0;
    std::string content;
    bool operator==(const TextEdit&) const = default;
};
using TextEdits = std::vector<TextEdit>;

/// The text with the edits made, taken in the order of their offsets
/// (insertions at one place in the order given). When an edit lies outside
/// the text or overlaps the one before it, the error is its offset.
std::expected<std::string, std::size_t> apply_text_edits(std::string_view text, const TextEdits& edits);

}  // namespace tessarin::platform
