#include "src/commands/guide.hpp"

#include <string>

#include "assist/guide.hpp"
#include "platform/utf8_text.hpp"
#include "protocol/json_value.hpp"
#include "src/base/error_output.hpp"
#include "src/base/output.hpp"

namespace tessarin::commands::guide {

std::expected<void, CliError> run(bool json, bool pretty, cli::GuideLevel level) {
    const bool full = level == cli::GuideLevel::full;
    const std::string text = assist::build_guide(full, false);
    if (json) {
        auto doc = protocol::JsonValue::object();
        doc["level"] = full ? "full" : "short";
        doc["markdown"] = text;
        return print_json(pretty, doc);
    }
    // The text loses its trailing white space; print_line ends it with one line feed.
    return print_line(platform::trim_white_space_end(text));
}

}  // namespace tessarin::commands::guide
