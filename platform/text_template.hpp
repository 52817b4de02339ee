#pragma once

// Texts with `{{name}}` placeholders, filled from named arguments.

#include <span>
#include <string>
#include <string_view>

namespace tessarin::platform {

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

}  // namespace tessarin::platform
