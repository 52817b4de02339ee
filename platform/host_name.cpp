/*
 * Fetches the machine's name through gethostname and rejects text that is not UTF-8.
 */
#include "platform/host_name.hpp"

#include <limits.h>
#include <unistd.h>

#include "platform/utf8_text.hpp"

namespace tessarin::platform {

std::optional<std::string> host_name() {
    char buffer[HOST_NAME_MAX + 2] = {};
    // The zeroed last byte is withheld from the call, so the text stays terminated even if the
    // name is cut.
    if (::gethostname(buffer, sizeof buffer - 1) != 0) return std::nullopt;
    std::string name(buffer);
    if (!is_valid_utf8(name)) return std::nullopt;
    return name;
}

}  // namespace tessarin::platform
