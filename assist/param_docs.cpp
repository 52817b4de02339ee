/*
 * Completes the argument descriptions of a form and joins them into one signature line.
 * resolve_slot_docs passes each ParamSpec to resolve_param, which settles a label, a description
 * and the accepted values; the signature is then put together from those labels. What the form
 * states itself comes first for plain arguments, and gaps are filled from the keyword table, the
 * writing style or the word table. Descriptions from the tables go through translated_or, so a
 * null table gives the English text. The tables are constant and no state is kept between calls.
 */
#include "assist/param_docs.hpp"

#include <algorithm>
#include <array>

#include "syntax/builtins.hpp"

namespace tessarin::assist {

namespace {

// A common argument word: a label equal to one of `names` takes its shapes,
// example and description when the form gives none.
struct WordRow {
    std::array<std::string_view, 2> names;  // the second may be empty
    std::array<Shape, 2> shapes;
    // How many entries of shapes count. An unused entry is value-initialised to Shape 0, which is
    // Expr, so reading past this count would list an expression the row never named.
    std::size_t shape_count;
    std::string_view example;  // may be empty
    std::string_view about;
};

using S = Shape;
// The first name of a row is also its translation key: the label "function" finds the row of "f"
// and looks up "word.f", so swapping the two names changes the key. The array size must equal the
// number of rows, since a spare row would have empty names and match an empty label.
constexpr std::array<WordRow, 30> kWords{{
    {{"expr", "expression"}, {S::Expr}, 1, "x^2 + 1", "Any expression: a number, a formula, a list or a matrix."},
    {{"f", "function"}, {S::Expr}, 1, "sin(x)", "The expression or function to work on."},
    {{"integrand"}, {S::Expr}, 1, "x^2", "The expression to integrate."},
    {{"body"}, {S::Expr}, 1, "x + 1", "The expression to evaluate."},
    {{"x"}, {S::Variable}, 1, "", "A variable: a name such as x."},
    {{"t"}, {S::Variable}, 1, "t", "A variable standing for time."},
    {{"variable"}, {S::Variable}, 1, "", "The variable to work with, a name such as x."},
    {{"integration_variable"}, {S::Variable}, 1, "", "The variable of integration, a name such as x."},
    {{"independent_variable"}, {S::Variable}, 1, "t", "The variable the others depend on, such as t."},
    {{"summation_index"}, {S::Variable}, 1, "k", "The index of the sum, a variable such as k."},
    {{"unknown"}, {S::Variable}, 1, "y", "The unknown to solve for, such as y."},
    {{"variables"}, {S::Variable, S::VariableList}, 2, "", "A variable, or a list of variables such as [x, y]."},
    {{"unknowns"}, {S::VariableList}, 1, "", "The unknowns to solve for, as a list such as [x, y]."},
    {{"dependent_variables"},
     {S::VariableList},
     1,
     "[u, v]",
     "The variables that depend on the independent one, as a list."},
    {{"equation", "equality"}, {S::Equation}, 1, "", "An equation: the two sides joined by =."},
    {{"equations", "equalities"}, {S::Equation, S::EquationList}, 2, "", "One equation, or a list of equations."},
    {{"condition", "test"}, {S::Condition}, 1, "", "A condition that is true or false, such as x > 0."},
    {{"then"}, {S::Expr}, 1, "1", "The result when the test is true."},
    {{"else"}, {S::Expr}, 1, "0", "The result when the test is false."},
    {{"matrix"}, {S::Matrix}, 1, "", "A matrix, written as a list of rows."},
    {{"polynomial"}, {S::Polynomial}, 1, "", "A polynomial, such as x^2 - 2."},
    {{"polynomials"}, {S::List}, 1, "[x^2 - 2, x + y]", "A list of polynomials."},
    {{"positive_integer"}, {S::Integer}, 1, "3", "A whole number greater than zero."},
    {{"nonnegative_integer"}, {S::Integer}, 1, "3", "A whole number, zero or more."},
    {{"degree"}, {S::Integer}, 1, "2", "A degree: a whole number such as 2."},
    {{"base"}, {S::Number}, 1, "2", "The base of the logarithm."},
    {{"z"}, {S::Number}, 1, "1 + i", "A number or expression, possibly complex."},
    {{"x0"}, {S::Number}, 1, "0", "A point or initial value."},
    {{"center"}, {S::Number}, 1, "0", "The point to expand around."},
    {{"effort"}, {S::Word}, 1, "deep", "How hard to search: quick, standard, deep or exhaustive."},
}};

// A documented keyword: it accepts either one shape with `example`, or the
// listed words, each shown as "name = word".
struct KeywordRow {
    std::string_view name;
    std::string_view about;
    // When set, words is not read. When absent, both words are listed, so a row without a shape
    // needs two non-empty words or the list would show a blank choice.
    std::optional<Shape> shape;
    std::array<std::string_view, 2> words;
    std::string_view example;
};

constexpr std::array<KeywordRow, 7> kKeywords{{
    {"order", "The order of the expansion: a whole number.", S::Integer, {}, "order = 6"},
    {"digits", "How many digits to compute.", S::Integer, {}, "digits = 30"},
    {"domain", "Where to work: the real or the complex numbers.", std::nullopt, {"real", "complex"}, "domain = real"},
    {"direction", "Which side to approach from: left or right.", std::nullopt, {"left", "right"}, "direction = right"},
    {"side", "Which side of the point to expand on: left or right.", std::nullopt, {"left", "right"}, "side = right"},
    {"at", "The point at which to evaluate.", S::Number, {}, "at = 10"},
    {"assuming", "What to assume about the variables, such as x > 0.", S::Condition, {}, "assuming = x > 0"},
}};

constexpr std::string_view kKeywordDefault = "A keyword argument, written name = value.";
constexpr std::string_view kSlotIter = "A variable and the range it runs over.";
constexpr std::string_view kSlotBound = "A variable and the point to work at, as in x = 0.";
constexpr std::string_view kSlotLocals = "The local variables of the body, as a list.";
constexpr std::string_view kRest = "Optional further arguments, as many as needed.";

// The text of `field` in entry `key` when the table has it, else `english`.
std::string translated_or(const TranslationTable* table, std::string_view key, std::string_view field,
                          std::string_view english) {
    if (table != nullptr) {
        if (auto text = translated_text(table, key, field)) return std::string(*text);
    }
    return std::string(english);
}

// The same for entry `prefix` + `name`, which is put together only when there is
// a table to look it up in.
std::string translated_or(const TranslationTable* table, std::string_view prefix, std::string_view name,
                          std::string_view field, std::string_view english) {
    if (table == nullptr) return std::string(english);
    std::string key;
    key.reserve(prefix.size() + name.size());
    key.append(prefix).append(name);
    return translated_or(table, key, field, english);
}

// Returns the first row with label as one of its names, or null. The second name is compared only
// when it is filled in; otherwise an empty label would match the row of "integrand", the first one
// with a single name.
const WordRow* find_word(std::string_view label) {
    for (const WordRow& row : kWords) {
        if (row.names[0] == label || (!row.names[1].empty() && row.names[1] == label)) return &row;
    }
    return nullptr;
}

const KeywordRow* find_keyword(std::string_view name) {
    for (const KeywordRow& row : kKeywords) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

bool has_shape(std::span<const Shape> shapes, Shape s) {
    return std::find(shapes.begin(), shapes.end(), s) != shapes.end();
}

// Builds the text an argument shows in the signature line. For iterators and bounds a label that
// already holds "=" is kept, so "x = 0" does not turn into "x = 0 = a". Locals give a fixed text
// whatever the label is.
std::string shown_label(const ParamSpec& p) {
    const bool has_equals = p.label.find('=') != std::string::npos;
    switch (p.style) {
        case ParamStyle::Plain:
            // A plain argument whose label is an option keyword is shown like a keyword.
            // resolve_param makes the same test to choose the description and values, so the two
            // must agree.
            return syntax::option_keyword(p.label) ? syntax::keyword_value_hint(p.label) : p.label;
        case ParamStyle::Keyword:
            return syntax::keyword_value_hint(p.keyword);
        case ParamStyle::Iterator:
            if (has_equals) return p.label;
            // No shapes counts as a range, because style_shapes then supplies one. The label "k"
            // gives "k = a..b" without shapes, "k = a" with Bound alone, and stays "k" with
            // Variable and Bound.
            if (p.shapes.empty() || has_shape(p.shapes, Shape::Range)) return p.label + " = a..b";
            if (has_shape(p.shapes, Shape::Bound) && !has_shape(p.shapes, Shape::Variable)) return p.label + " = a";
            return p.label;
        case ParamStyle::Bound:
            return has_equals ? p.label : p.label + " = a";
        case ParamStyle::Locals:
            return "[x, ...]";
        case ParamStyle::Variables:
        case ParamStyle::VariableOrCount:
            break;
    }
    return p.label;
}

// Supplies the shapes for an argument that lists none. The style is tried before the word row, so
// an iterator labelled "x" gets the three iterator shapes and not the single Variable of its row.
// The arrays are static because the returned span only refers to them; the shapes of a row live in
// kWords, so that span stays valid as well.
std::span<const Shape> style_shapes(ParamStyle style, const WordRow* word) {
    static constexpr std::array<Shape, 3> kIterator{S::Variable, S::Range, S::Bound};
    static constexpr std::array<Shape, 1> kBound{S::Bound};
    static constexpr std::array<Shape, 2> kVariables{S::Variable, S::VariableList};
    static constexpr std::array<Shape, 1> kLocals{S::Locals};
    static constexpr std::array<Shape, 2> kVariableOrCount{S::Variable, S::Integer};
    switch (style) {
        case ParamStyle::Iterator:
            return kIterator;
        case ParamStyle::Bound:
            return kBound;
        case ParamStyle::Variables:
            return kVariables;
        case ParamStyle::Locals:
            return kLocals;
        case ParamStyle::VariableOrCount:
            return kVariableOrCount;
        case ParamStyle::Plain:
        case ParamStyle::Keyword:
            break;
    }
    // Cut to shape_count so that an unused second entry stays out of the list.
    if (word != nullptr) return std::span<const Shape>(word->shapes.data(), word->shape_count);
    return {};
}

// Lists what a keyword takes; an unknown keyword gives an empty list. A row with a shape gives one
// entry. A row with words gives one entry per word: "domain" yields "real" with the example
// "domain = real", then "complex" with "domain = complex". The words are not looked up in the
// translation table, unlike the shape text.
std::vector<AcceptedValue> keyword_accepts(std::string_view keyword, const TranslationTable* table) {
    std::vector<AcceptedValue> out;
    const KeywordRow* row = find_keyword(keyword);
    if (row == nullptr) return out;
    if (row->shape) {
        out.push_back({shape_text(*row->shape, table), std::string(row->example)});
        return out;
    }
    for (std::string_view word : row->words) {
        std::string example;
        example.append(keyword).append(" = ").append(word);
        out.push_back({std::string(word), std::move(example)});
    }
    return out;
}

// Settles the description and the accepted values separately, so a form that brings its own
// description can still take its values from the tables, and the other way round.
ParamInfo resolve_param(const ParamSpec& p, const TranslationTable* table) {
    ParamInfo info;
    info.label = shown_label(p);

    // Set when the argument is a keyword, either by style or by its plain label. From here on it
    // takes precedence over the style. The view refers to text inside p and is used only during
    // this call.
    std::optional<std::string_view> keyword;
    if (p.style == ParamStyle::Keyword) {
        keyword = p.keyword;
    } else if (p.style == ParamStyle::Plain && syntax::option_keyword(p.label)) {
        keyword = p.label;
    }
    const WordRow* word = find_word(p.label);

    // The form's own description is taken as it stands, with no lookup in the translation table.
    if (!p.about.empty()) {
        info.about = p.about;
    } else if (keyword) {
        if (const KeywordRow* row = find_keyword(*keyword)) {
            info.about = translated_or(table, "keyword.", row->name, "about", row->about);
        } else {
            info.about = translated_or(table, "keyword.default", "about", kKeywordDefault);
        }
    } else {
        switch (p.style) {
            case ParamStyle::Iterator:
                info.about = translated_or(table, "slot.iter", "about", kSlotIter);
                break;
            case ParamStyle::Bound:
                info.about = translated_or(table, "slot.bound", "about", kSlotBound);
                break;
            case ParamStyle::Locals:
                info.about = translated_or(table, "slot.locals", "about", kSlotLocals);
                break;
            case ParamStyle::Plain:
            case ParamStyle::Keyword:
            case ParamStyle::Variables:
            case ParamStyle::VariableOrCount:
                // These styles have no general sentence of their own, so without a word row the
                // description stays empty.
                if (word != nullptr) info.about = translated_or(table, "word.", word->names[0], "about", word->about);
                break;
        }
    }

    // Shapes listed in the spec are not consulted for a keyword; its values come from kKeywords
    // alone.
    if (keyword) {
        info.accepts = keyword_accepts(*keyword, table);
    } else {
        const bool own = !p.shapes.empty();
        const std::span<const Shape> shapes = own ? std::span<const Shape>(p.shapes) : style_shapes(p.style, word);
        info.accepts.reserve(shapes.size());
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            // The example of a word row is used for the first shape only, and not when the form
            // lists its own shapes. An iterator labelled "t" shows "t" for Variable and the
            // default examples for Range and Bound; the row of "x" has no example, so that label
            // takes the defaults throughout.
            const bool word_example = i == 0 && !own && word != nullptr && !word->example.empty();
            info.accepts.push_back(
                {shape_text(shapes[i], table), std::string(word_example ? word->example : shape_example(shapes[i]))});
        }
    }
    return info;
}

}  // namespace

std::string shape_text(Shape shape, const TranslationTable* table) {
    return translated_or(table, "shape.", shape_key(shape), "text", shape_english(shape));
}

VariantInfo resolve_slot_docs(std::string_view name, std::span<const ParamSpec> params, bool rest, std::string about,
                              std::vector<std::string> examples, const TranslationTable* table) {
    VariantInfo out;
    out.params.reserve(params.size() + (rest ? 1 : 0));
    for (const ParamSpec& p : params) out.params.push_back(resolve_param(p, table));
    // This entry stands for any number of further arguments, so its list of accepted values is
    // empty.
    if (rest) out.params.push_back({"...", translated_or(table, "rest", "about", kRest), {}});

    // Joined after the "..." entry is added, so that the signature shows it too. For a form "sum",
    // the labels "f" and "k = a..b" give "sum(f, k = a..b)"; with no arguments the result is
    // "sum()".
    out.label.append(name).push_back('(');
    for (std::size_t i = 0; i < out.params.size(); ++i) {
        if (i > 0) out.label.append(", ");
        out.label.append(out.params[i].label);
    }
    out.label.push_back(')');
    out.about = std::move(about);
    out.examples = std::move(examples);
    return out;
}

}  // namespace tessarin::assist
