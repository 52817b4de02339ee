#pragma once

// The strict reader of the documentation files (docs/<category key>.json, the
// format catalog_docs.hpp describes). The build runs it over every shipped
// file to make the program's static records, so that a bad record fails the
// build; the program itself never reads the files.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assist/catalog_docs.hpp"

namespace tessarin::assist {

/// One documented argument of a form, as read.
struct ParamRecord {
    std::string name;
    std::vector<Shape> shapes;
    std::string about;
};

/// One documented form of a function, as read.
struct VariantRecord {
    std::string name;  ///< the function's own name when the file gives none
    std::vector<ParamRecord> params;
    std::string about;
    std::vector<std::string> examples;
    bool rest = false;
};

/// The documentation record of one canonical built-in name, as read.
struct FunctionRecord {
    std::string name;
    std::optional<syntax::ArityRange> arity_override;
    std::vector<VariantRecord> variants;
    std::optional<std::string> summary;
    bool steps = false;
    Visibility visibility = Visibility::Advanced;
};

/// Reads the records of one category file; the error names the record and
/// the member at fault.
std::expected<std::vector<FunctionRecord>, std::string> read_function_docs(std::string_view json);

}  // namespace tessarin::assist
