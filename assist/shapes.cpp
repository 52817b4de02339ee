// The shape table on its own, so that the documentation reader, which the
// build runs, needs nothing else of the catalogue.

#include <array>

#include "assist/param_docs.hpp"

namespace tessarin::assist {

namespace {

// The views point at string literals, which last as long as the program, so the functions below
// return them without copying.
struct ShapeRow {
    std::string_view key;
    std::string_view text;
    std::string_view example;
};

// Rows stand in the order of the Shape enumerators: look-ups index by the enum's value and
// shape_from_key casts the index back, so a new shape needs its row at the matching place. A
// missing row still compiles and leaves empty texts at the end.
constexpr std::array<ShapeRow, kShapeCount> kShapes{{
    {"expr", "an expression", "x^2 + 1"},
    {"number", "a number", "2.5"},
    {"integer", "a whole number", "12"},
    {"equation", "an equation", "x^2 - 4 = 0"},
    {"equation_list", "a list of equations in brackets", "[x + y = 3, x - y = 1]"},
    {"condition", "a condition, true or false", "x > 0"},
    {"function", "a function", "x => x^2"},
    {"list", "a list", "[1, 2, 3]"},
    {"matrix", "a matrix, written as a list of rows", "[[1, 2], [3, 4]]"},
    {"polynomial", "a polynomial", "x^2 - 2"},
    {"rule", "a rule", "x -> 2"},
    {"rule_list", "a list of rules", "[x -> 1, y -> 2]"},
    {"text", "a string", "\"text\""},
    {"word", "one of the words it lists", "deep"},
    {"case", "a value with its condition", "x if x > 0"},
    {"variable", "a variable", "x"},
    {"variable_list", "a list of variables", "[x, y]"},
    {"range", "a variable with its range", "x = 0..1"},
    {"bound", "a variable set to a value", "x = 0"},
    {"keyword", "a keyword argument", "order = 6"},
    {"locals", "a list of local variables", "[x, y]"},
}};

}  // namespace

// The remainder keeps a value outside the enumeration within the array: one equal to kShapeCount
// reads row 0.
std::string_view shape_key(Shape shape) { return kShapes[static_cast<std::size_t>(shape) % kShapeCount].key; }

// The match is exact and case-sensitive: "equation" sits in row 3 and gives the Shape of value 3,
// "Equation" gives none.
std::optional<Shape> shape_from_key(std::string_view key) {
    for (std::size_t i = 0; i < kShapes.size(); ++i) {
        if (kShapes[i].key == key) return static_cast<Shape>(i);
    }
    return std::nullopt;
}

std::string_view shape_example(Shape shape) { return kShapes[static_cast<std::size_t>(shape) % kShapeCount].example; }

std::string_view shape_english(Shape shape) { return kShapes[static_cast<std::size_t>(shape) % kShapeCount].text; }

}  // namespace tessarin::assist
