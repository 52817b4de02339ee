#pragma once

// The figures that the guides and the help texts share with the service's
// rules (effort levels and credits, statuses, exit codes, the derivation
// notes), kept once and put into texts through "{name}" placeholders.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace tessarin::protocol {

using DocsVariable = std::pair<std::string, std::string>;

/// One exit code with its English meaning, in table order.
struct ExitCodeText {
    std::uint8_t code;
    std::string_view text;
};

/// The twelve exit codes and what each means.
std::span<const ExitCodeText> exit_code_texts();

/// The 13 docs variables in their fixed order, built once on first use.
std::span<const DocsVariable> docs_variables();

/// `text` with every "{name}" of a variable of `variables` replaced by its value,
/// variable by variable in list order, except `excepted`. Each variable's
/// occurrences are found left to right and its inserted values are not scanned
/// again; placeholders of other names stay as written.
std::string fill_variables(std::string_view text, std::span<const DocsVariable> variables,
                           std::optional<std::string_view> excepted = std::nullopt);

/// `fill_variables` with the docs variables.
std::string fill_guide_variables(std::string_view text, std::optional<std::string_view> excepted = std::nullopt);

/// The operations that have derivations, each in backticks, joined with ", ".
std::string stepped_operations();

}  // namespace tessarin::protocol
