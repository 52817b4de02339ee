/*
 * Prints the two embedded texts, as JSON fields or as one plain document.
 */
#include "src/commands/license.hpp"

#include <string>

#include "protocol/json_value.hpp"
#include "src/base/error_output.hpp"
#include "src/base/output.hpp"

namespace tessarin::commands::license {

std::expected<void, CliError> run(bool json, bool pretty) {
    if (json) {
        auto out = protocol::JsonValue::object();
        out["license"] = std::string(LICENSE_TEXT);
        out["notices"] = std::string(NOTICES_TEXT);
        return print_json(pretty, out);
    }
    // The licence's own final line feed and these two together make the two blank lines.
    return print_line(std::string(LICENSE_TEXT) + "\n\n" + std::string(NOTICES_TEXT));
}

}  // namespace tessarin::commands::license
