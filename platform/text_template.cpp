/*
 * Copies a template from left to right in one pass, swapping each well-formed placeholder for the
 * value of its argument and leaving the rest as written.
 */
#include "platform/text_template.hpp"

namespace tessarin::platform {
namespace {

bool is_name_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::string fill_template(std::string_view templ, std::span<const TemplateArg> args) {
    std::string out;
    out.reserve(templ.size() + 16);
    std::size_t pos = 0;
    while (pos < templ.size()) {
        const std::size_t open = templ.find("{{", pos);
        if (open == std::string_view::npos) break;
        out.append(templ, pos, open - pos);
        const std::size_t close = templ.find("}}", open + 2);
        // Without a closing pair the name is empty, so the test that turns away `{{}}` covers this
        // too.
        const std::string_view name =
            close == std::string_view::npos ? std::string_view{} : templ.substr(open + 2, close - open - 2);
        bool valid = !name.empty();
        for (char c : name) valid = valid && is_name_byte(c);
        if (!valid) {
            // Not a placeholder: keep the braces and look again just after them.
            out += "{{";
            // Moving on by two bytes alone lets `{{ {{id}}` work: the first pair is plain text,
            // the second still opens `id`.
            pos = open + 2;
            continue;
        }
        const TemplateArg* found = nullptr;
        for (const auto& a : args) {
            if (a.name == name) {
                found = &a;
                break;
            }
        }
        if (found != nullptr) {
            out += found->value;
        } else {
            out.append(templ, open, close + 2 - open);
        }
        pos = close + 2;
    }
    if (pos < templ.size()) out.append(templ, pos);
    return out;
}

}  // namespace tessarin::platform
