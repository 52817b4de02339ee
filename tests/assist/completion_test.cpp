#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "assist/completion.hpp"
#include "assist/names.hpp"

namespace tessarin::assist {
namespace {

std::vector<CompletionItem> complete_en(std::string_view text, std::uint64_t cursor) {
    return complete_input(text, cursor, Language::English);
}

std::vector<std::string> completion_labels(const std::vector<CompletionItem>& items, std::size_t first = 100000) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < items.size() && i < first; ++i) out.push_back(items[i].label);
    return out;
}

/// The index of the first item labelled `label` (the size when there is none).
std::ptrdiff_t label_position(const std::vector<CompletionItem>& items, std::string_view label) {
    return std::ranges::find(items, label, &CompletionItem::label) - items.begin();
}

const CompletionItem* find_completion(const std::vector<CompletionItem>& items, std::string_view label,
                                      CompletionKind kind) {
    auto it = std::ranges::find_if(items, [&](const auto& i) { return i.label == label && i.kind == kind; });
    return it == items.end() ? nullptr : &*it;
}

/// Checks the texts of the item labelled `label` of kind `kind`.
void expect_completion_texts(const std::vector<CompletionItem>& items, std::string_view label, CompletionKind kind,
                             std::string_view insert, std::string_view detail, std::string_view docs) {
    const CompletionItem* item = find_completion(items, label, kind);
    ASSERT_NE(item, nullptr) << label;
    EXPECT_EQ(item->insert_text, insert) << label;
    EXPECT_EQ(item->detail, detail) << label;
    EXPECT_EQ(item->documentation, docs) << label;
}

TEST(CompleteInput, ReplacedWordAndPrefix) {
    const struct {
        std::string_view text;
        std::uint64_t cursor;
        std::uint32_t start, end;
        std::string_view first;  // the best item, when it is of interest
    } cases[] = {
        {"sin", 99, 0, 3, "sin"},                 // past the end: at the end
        {"x + sin", 7, 4, 7, "sin"},              //
        {"integrate", 3, 0, 9, "integrate"},      // only "int" is matched; the whole name is replaced
        {"Int", 3, 0, 3, "integrate"},            // matched without regard to case, label as written
        {"x + ", 4, 4, 4, "integrate"},           // after white space: empty prefix
        {"x + ", 3, 3, 3, "integrate"},           //
        {"s\xc3\xa9", 2, 0, 1, "solve"},          // inside é: at its start, after "s"
        {"diff(x, y) + `my f`", 14, 13, 19, ""},  // a raw name is a word too
    };
    for (const auto& c : cases) {
        const auto items = complete_en(c.text, c.cursor);
        ASSERT_FALSE(items.empty()) << c.text;
        if (!c.first.empty()) {
            EXPECT_EQ(items.front().label, c.first) << c.text << " @" << c.cursor;
        }
        for (const auto& item : items) {
            ASSERT_EQ(item.replace_start, c.start) << c.text << " @" << c.cursor;
            ASSERT_EQ(item.replace_end, c.end) << c.text << " @" << c.cursor;
        }
    }
    EXPECT_EQ(complete_en("s\xc3\xa9", 2), complete_en("s\xc3\xa9", 1));
}

TEST(CompleteInput, EmptyPrefixOffersEveryCandidateByTieBreaks) {
    const auto items = complete_en("x + ", 4);
    EXPECT_EQ(items.size(), completion_names().size() + 11 + 1);  // functions, constants, x
    EXPECT_EQ(completion_labels(items, 6),
              (std::vector<std::string>{"integrate", "diff", "solve", "limit", "simplify", "expand"}));
    const auto pos = [&](std::string_view label) { return label_position(items, label); };
    EXPECT_LT(pos("sin"), pos("catalan"));                  // common names before other labels
    EXPECT_LT(pos("catalan"), pos("x"));                    // then labels bytewise
    EXPECT_LT(pos("x"), pos("sine_gordon_backlund_data"));  // an Advanced entry comes later
}

TEST(CompleteInput, FunctionItems) {
    const struct {
        std::string_view text, label, insert, detail;
    } cases[] = {
        {"integ", "integrate", "integrate(${1:f}, ${2:x})", "integrate(f, x)"},
        {"ln", "ln", "ln(${1:z})", "ln(z)"},                       // an alias with a form of its own
        {"log", "log", "log(${1:base}, ${2:z})", "log(base, z)"},  // its first form is not its own
        {"intersection", "intersection", "intersection(${1:list})", "intersection(list, ...)"},
        {"solve_all", "solve_all", "solve_all(${1:condition}, ${2:variables}, ${3:domain = real})",
         "solve_all(condition, variables, domain = real|complex)"},
        // An alias without a form of its own takes the entry's first form.
        {"numeric_solve_pde", "numeric_solve_pde", "numeric_solve_pde(${1:equations}, ${2:unknown}, ${3:x = a..b})",
         "numeric_solve_ode(equations, unknown, x = a..b)"},
    };
    for (const auto& c : cases) {
        const auto items = complete_en(c.text, c.text.size());
        const CompletionItem* item = find_completion(items, c.label, CompletionKind::Function);
        ASSERT_NE(item, nullptr) << c.text;
        EXPECT_EQ(item->insert_text, c.insert) << c.text;
        EXPECT_EQ(item->detail, c.detail) << c.text;
    }
    const auto sin = complete_en("sin", 3).front();
    EXPECT_EQ(sin.documentation, "Sine of an angle in radians.");
}

TEST(CompleteInput, SnippetsFromUsageLines) {
    const struct {
        std::string_view usage, insert;
    } cases[] = {
        {"f(a, b)", "f(${1:a}, ${2:b})"},
        {"f(a, ..., b)", "f(${1:a}, ${2:b})"},  // "..." takes no number
        {"f(x = a|b, c)", "f(${1:x = a}, ${2:c})"},
        {"f([a, b], g(c, d))", "f(${1:[a, b]}, ${2:g(c, d)})"},
        {"f(a}, $b)", "f(${1:a\\}}, ${2:\\$b})"},
        {"f( , a, )", "f(${1:}, ${2:a})"},  // an empty middle piece stays, an empty last one goes
        {"f()", "f()"},
        {"f", "f()"},
        {"f(a, b]), c)", "f(${1:a}, ${2:b])}, ${3:c})"},  // depth never below zero
    };
    for (const auto& c : cases) EXPECT_EQ(call_snippet("f", c.usage), c.insert) << c.usage;
}

TEST(CompleteInput, ConstantItems) {
    const auto items = complete_en("golden", 6);
    expect_completion_texts(items, "golden_ratio", CompletionKind::Constant, "golden_ratio", "Mathematical constant",
                            "The golden ratio.");
    ASSERT_NE(find_completion(complete_en("infin", 5), "infinity", CompletionKind::Constant), nullptr);
}

TEST(CompleteInput, KeywordsOfTheCallAtTheCursor) {
    const auto items = complete_en("solve(x^2 = 1, ", 15);
    EXPECT_EQ(completion_labels(items, 15),
              (std::vector<std::string>{"accuracy_goal", "assuming", "direction", "domain", "extension",
                                        "generate_conditions", "max_iterations", "method", "modulus", "monomial_order",
                                        "precision_goal", "principal_value", "process_estimator", "random_seeding",
                                        "working_precision"}));
    EXPECT_EQ(items[15].kind, CompletionKind::Function);
    expect_completion_texts(items, "domain", CompletionKind::Keyword, "domain = ${1:real}", "Keyword of solve",
                            "solve accepts `domain = value`.");

    const struct {
        std::string_view text;
        std::size_t keywords;
    } cases[] = {
        {"solve(x, domain = real, ", 14},  // given already
        {"solve(x, meth", 1},              // matched against the prefix
        {"solve([x, ", 0},                 // the innermost bracket is a list
        {"f(x, ", 0},                      // not a built-in
        {"solve (x, ", 0},                 // not a call
        {"solve(x)", 0},                   // the cursor is past the call
        {"ln(x, ", 14},                    // an alias is a built-in of its own
    };
    for (const auto& c : cases) {
        const auto found = complete_en(c.text, c.text == "solve(x)" ? 8 : c.text.size());
        const auto n = std::ranges::count(found, CompletionKind::Keyword, &CompletionItem::kind);
        EXPECT_EQ(static_cast<std::size_t>(n), c.keywords) << c.text;
    }
    EXPECT_EQ(find_completion(complete_en("ln(x, ", 6), "method", CompletionKind::Keyword)->detail, "Keyword of ln");
}

TEST(CompleteInput, VariablesOfTheInput) {
    const auto items = complete_en("x + x*y + sin(z) + beta + pi + Q", 0);
    std::vector<std::string> variables;
    for (const auto& i : items) {
        if (i.kind == CompletionKind::Variable) variables.push_back(i.label);
    }
    // Once each, bytewise; reserved names never, an unreserved built-in both ways.
    EXPECT_EQ(variables, (std::vector<std::string>{"Q", "beta", "x", "y", "z"}));
    EXPECT_NE(find_completion(items, "beta", CompletionKind::Function), nullptr);
    expect_completion_texts(items, "x", CompletionKind::Variable, "x", "Variable in this input", "");
    // The word being typed is offered too.
    EXPECT_NE(find_completion(complete_en("alph", 4), "alph", CompletionKind::Variable), nullptr);
}

TEST(CompleteInput, SortTieBreaks) {
    // Same score: keyword first, then tier (Core before Advanced), then the common names, then bytewise.
    const auto m = complete_en("solve(x, m", 10);
    EXPECT_EQ(m.front().kind, CompletionKind::Keyword);
    const auto in = complete_en("in", 2);
    const auto at = [&](std::string_view label) { return label_position(in, label); };
    EXPECT_EQ(in.front().label, "integrate");
    EXPECT_LT(at("inverse"), at("inf"));             // priority 20 before 24
    EXPECT_LT(at("inf"), at("integer_partitions"));  // tier 0 before the Advanced tier, bytewise among equals
    const auto s = complete_en("s", 1);
    EXPECT_LT(label_position(s, "solve"), label_position(s, "simplify"));
}

TEST(CompleteInput, LanguagesWithoutTextsFallBackToEnglish) {
    for (std::string_view text : {"solve(x, ", "x + golden", "s"}) {
        EXPECT_EQ(complete_input(text, text.size(), Language::Spanish), complete_en(text, text.size())) << text;
    }
}

TEST(FunctionNamePriority, FixedRanks) {
    const std::pair<std::string_view, int> cases[] = {
        {"integrate", 0}, {"diff", 1}, {"ln", 16}, {"steps", 23}, {"Integrate", 24}, {"", 24}, {"zeta", 24},
    };
    for (const auto& [label, rank] : cases) EXPECT_EQ(function_name_priority(label), rank) << label;
}

}  // namespace
}  // namespace tessarin::assist
