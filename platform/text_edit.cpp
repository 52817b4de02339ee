/*
 * Makes a batch of replacements in one pass: it sorts pointers to the edits by offset, then
 * alternates the kept stretches of the old text with the new contents.
 */
#include "platform/text_edit.hpp"

#include <algorithm>

namespace tessarin::platform {

std::expected<std::string, std::size_t> apply_text_edits(std::string_view text, const TextEdits& edits) {
    std::vector<const TextEdit*> order;
    order.reserve(edits.size());
    for (const TextEdit& edit : edits) order.push_back(&edit);
    std::ranges::stable_sort(order, {}, &TextEdit::offset);
    std::size_t size = text.size();
    for (const TextEdit* edit : order) size += edit->content.size();
    std::string out;
    out.reserve(size);
    std::size_t kept = 0;
    for (const TextEdit* edit : order) {
        // With 5 bytes, offset 3 and length 3 fail as 3 > 2; adding offset and length instead
        // could wrap around.
        if (edit->offset < kept || edit->offset > text.size() || edit->length > text.size() - edit->offset)
            return std::unexpected(edit->offset);
        out.append(text.substr(kept, edit->offset - kept));
        out += edit->content;
        kept = edit->offset + edit->length;
    }
    out.append(text.substr(kept));
    return out;
}

}  // namespace tessarin::platform
