#pragma once

// Argument descriptions of catalogue forms: the text an argument shows in a
// signature line, its one-sentence description and the kinds of value it
// accepts, each with an example. Missing descriptions are found by the
// argument's label in a table of common argument words, by its keyword name,
// or by the way it is written.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assist/translations.hpp"

namespace tessarin::assist {

/// How an argument is written in a documented form.
enum class ParamStyle : std::uint8_t {
    Plain = 0,            ///< an ordinary value
    Keyword = 1,          ///< name = value
    Iterator = 2,         ///< a variable with its range, x = a..b
    Bound = 3,            ///< a variable set to a point, x = a
    Variables = 4,        ///< a variable or a list of variables
    Locals = 5,           ///< a list of local variables
    VariableOrCount = 6,  ///< a variable or a whole number
};

/// The kind of value an argument accepts.
enum class Shape : std::uint8_t {
    Expr = 0,
    Number = 1,
    Integer = 2,
    Equation = 3,
    EquationList = 4,
    Condition = 5,
    Function = 6,
    List = 7,
    Matrix = 8,
    Polynomial = 9,
    Rule = 10,
    RuleList = 11,
    Text = 12,
    Word = 13,
    Case = 14,
    Variable = 15,
    VariableList = 16,
    Range = 17,
    Bound = 18,
    Keyword = 19,
    Locals = 20,
};

inline constexpr std::size_t kShapeCount = 21;

/// The key of a shape ("expr", "equation_list", ...), as the "shape." translation
/// entries and the documentation records write it.
std::string_view shape_key(Shape shape);

/// The shape of a key, or none.
std::optional<Shape> shape_from_key(std::string_view key);

/// The default example of a shape ("x^2 + 1" for `Expr`).
std::string_view shape_example(Shape shape);

/// The English text of a shape ("an expression").
std::string_view shape_english(Shape shape);

/// The shape's text ("an expression"), translated when `table` has it.
std::string shape_text(Shape shape, const TranslationTable* table = nullptr);

/// How one argument of a form is written, as input to `resolve_slot_docs`.
struct ParamSpec {
    ParamStyle style = ParamStyle::Plain;
    std::string keyword;  ///< the keyword name of a `Keyword` argument, else empty
    std::string label;    ///< the argument as written: "f", "x", "[x, ...]"
    std::vector<Shape> shapes;
    std::string about;
};

/// One kind of value an argument accepts, with an example.
struct AcceptedValue {
    std::string text;
    std::string example;
    bool operator==(const AcceptedValue&) const = default;
};

/// One argument as presented.
struct ParamInfo {
    std::string label;  ///< the argument as shown in the signature line
    std::string about;  ///< may be empty
    std::vector<AcceptedValue> accepts;
    bool operator==(const ParamInfo&) const = default;
};

/// One form as presented.
struct VariantInfo {
    std::string label;  ///< the signature line, "diff(f, x)"
    std::string about;
    std::vector<ParamInfo> params;
    std::vector<std::string> examples;
    bool operator==(const VariantInfo&) const = default;
};

/// The presentation of form `name` with arguments `params`: labels, descriptions
/// and accepted values, completed from the word and keyword tables, then a
/// last "..." argument when `rest` is set. `about` and `examples` are passed
/// through. Texts are translated where `table` has them.
VariantInfo resolve_slot_docs(std::string_view name, std::span<const ParamSpec> params, bool rest, std::string about,
                              std::vector<std::string> examples, const TranslationTable* table = nullptr);

}  // namespace tessarin::assist
