/*
 * Quotes a value for an error text, cutting a long one by characters and then stating its full
 * length.
 */
#include "protocol/value_excerpt.hpp"

#include "platform/text_excerpt.hpp"
#include "platform/utf8_text.hpp"
#include "protocol/json_scalar_writer.hpp"

namespace tessarin::protocol {

void write_quoted_excerpt(std::string& out, std::string_view text, char quote) {
    const std::string_view shown = platform::first_chars(text, kQuotedChars);
    // `shown` is a prefix, so fewer bytes mean a cut: 200 characters stay whole, 250 end with
    // "(the first 200 of 250 characters)".
    const bool cut = shown.size() < text.size();
    out.push_back(quote);
    if (quote == '"')
        write_escaped_chars(out, shown);
    else
        out.append(shown);
    if (cut) out.append("\u2026");
    out.push_back(quote);
    if (!cut) return;
    out.append(" (the first ");
    write_u64(out, kQuotedChars);
    out.append(" of ");
    write_u64(out, platform::count_chars(text));
    out.append(" characters)");
}

}  // namespace tessarin::protocol
