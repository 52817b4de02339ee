#pragma once

// Signature help for the query input line: the documented forms of the
// function whose argument list holds the cursor, the form that fits the
// arguments written so far and the parameter under the cursor.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assist/param_docs.hpp"
#include "assist/translations.hpp"

namespace tessarin::assist {

/// One parameter of a form.
struct SignatureParam {
    std::string label;
    std::string about;
    std::string example;  ///< the example of the first accepted value; may be empty
    std::vector<AcceptedValue> accepts;

    bool operator==(const SignatureParam&) const = default;
};

/// One documented form of the function.
struct SignatureInfo {
    std::string label;
    std::vector<SignatureParam> params;
    std::string summary;  ///< the function's summary
    std::string about;    ///< the form's description
    std::string example;  ///< the form's first example; may be empty

    bool operator==(const SignatureInfo&) const = default;
};

/// The forms of the called function, in catalogue order.
struct SignatureHelp {
    std::vector<SignatureInfo> signatures;
    std::uint64_t active_signature = 0;  ///< the form that fits best
    std::uint64_t active_parameter = 0;  ///< the parameter under the cursor, within that form

    bool operator==(const SignatureHelp&) const = default;
};

/// Help for the innermost call open at byte offset `cursor` of `text` (also
/// when the cursor is inside a list within it); none outside a call or for a
/// function the catalogue does not know.
std::optional<SignatureHelp> signature_help(std::string_view text, std::uint64_t cursor, Language language);

}  // namespace tessarin::assist
