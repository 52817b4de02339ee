/*
 * Steps through the text one UTF-8 scan at a time and cuts it at the byte where the allowed
 * characters end.
 */
#include "platform/text_excerpt.hpp"

#include "platform/utf8_text.hpp"

namespace tessarin::platform {

std::string_view first_chars(std::string_view text, std::size_t max_chars) noexcept {
    std::size_t end = 0;
    for (std::size_t n = 0; end < text.size() && n < max_chars; ++n) {
        const Utf8Scan scan = utf8_scan(text, end);
        end += scan.valid ? scan.length : 1;
    }
    return text.substr(0, end);
}

}  // namespace tessarin::platform
