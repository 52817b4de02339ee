/*
 * Cuts a text into grapheme clusters, each with its width in terminal columns. `next` pulls
 * characters through `next_char` until one does not join the cluster; that one waits in `pending_`
 * and opens the following call. The breaker's `state_` lives across calls, since a break may
 * depend on more than the last two characters. Clusters are built in `cluster_`, which a later
 * call may overwrite, while a lone ASCII symbol is a view into the source text.
 */
#include "term/symbols.hpp"

#include <utf8proc.h>

#include "platform/utf8_text.hpp"
#include "term/width.hpp"

namespace tessarin::term {

bool is_unshowable(char32_t c) noexcept {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool SymbolReader::next_char(char32_t& c) {
    while (pos_ < text_.size()) {
        const auto b = static_cast<unsigned char>(text_[pos_]);
        if (b < 0x80) {
            ++pos_;
            c = b;
        } else if (const auto decoded = platform::decode_utf8(text_, pos_)) {
            c = *decoded;
        } else {
            ++pos_;
            c = 0xFFFD;
        }
        if (!is_unshowable(c)) return true;
    }
    return false;
}

bool SymbolReader::next(Symbol& out) {
    // Printable ASCII followed by printable ASCII or the end is a symbol of
    // its own, shown as it stands in the text.
    const auto printable = [](unsigned char b) { return b >= 0x20 && b < 0x7F; };
    // The byte after is checked too, as a mark may follow: "e" before U+0301 takes the long way
    // and comes out as one symbol.
    if (!has_pending_ && pos_ < text_.size() && printable(static_cast<unsigned char>(text_[pos_])) &&
        (pos_ + 1 == text_.size() || printable(static_cast<unsigned char>(text_[pos_ + 1])))) {
        out.text = text_.substr(pos_++, 1);
        out.width = 1;
        state_ = 0;
        return true;
    }
    cluster_.clear();
    char32_t first = 0;
    if (has_pending_) {
        first = pending_;
        has_pending_ = false;
    } else if (!next_char(first)) {
        return false;
    }
    platform::append_utf8(cluster_, first);
    char32_t previous = first;
    char32_t c = 0;
    while (next_char(c)) {
        // Two printable ASCII characters never join; the common case skips the table.
        bool joins = false;
        if (c < 0x80 && previous < 0x80) {
            state_ = 0;
        } else {
            joins = !utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(previous),
                                                      static_cast<utf8proc_int32_t>(c), &state_);
        }
        if (!joins) {
            pending_ = c;
            has_pending_ = true;
            break;
        }
        platform::append_utf8(cluster_, c);
        previous = c;
    }
    if (!has_pending_) state_ = 0;
    out.text = cluster_;
    // The first character alone sets the width, so joined marks or emoji add no columns.
    out.width = display_width(first);
    return true;
}

}  // namespace tessarin::term
