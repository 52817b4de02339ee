#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assist/signature_help.hpp"

namespace tessarin::assist {
namespace {

std::optional<SignatureHelp> help_en(std::string_view text, std::uint64_t cursor) {
    return signature_help(text, cursor, Language::English);
}

std::vector<std::string> signature_labels(const SignatureHelp& help) {
    std::vector<std::string> out;
    for (const auto& s : help.signatures) out.push_back(s.label);
    return out;
}

TEST(SignatureHelp, ActiveFormAndParameter) {
    constexpr std::uint64_t kEnd = ~std::uint64_t{0};  // past the end: at the end
    const struct {
        std::string_view text;
        std::uint64_t cursor;
        std::uint64_t form, param;
    } cases[] = {
        {"integrate(", kEnd, 0, 0},                  // every form takes part; the first wins ties
        {"integrate(x, ", kEnd, 0, 1},               // after one top-level comma
        {"integrate(x, x = 0..1", kEnd, 1, 1},       // a keyword argument where the form has one
        {"integrate(x, x = 0..1, a, ", kEnd, 2, 3},  // only the form ending in "..." takes part
        {"integrate(sin(x), x)", 10, 0, 0},          // the cursor in the call's first argument
        {"integrate(sin(x), x)", 14, 0, 0},          // sin takes the cursor: its only form
        {"log(", kEnd, 1, 0},                        // log's own form is its second
        {"ln(", kEnd, 0, 0},                         // the first form is written ln and scores its label
        {"series(x, order = ", kEnd, 0, 2},          // the keyword under the cursor names the parameter
        {"series(x, x = 0, side = ", kEnd, 1, 3},    // only the second form has side
        {"solve([x, ", kEnd, 0, 0},                  // inside a list within the call
        {"sin(x, y, ", kEnd, 0, 2},                  // no form is long enough: the last, with the argument index
        {"sin(\xcf\x80", 5, 0, 0},                   // inside π: before it
    };
    for (const auto& c : cases) {
        const auto help = help_en(c.text, c.cursor);
        ASSERT_TRUE(help) << c.text;
        EXPECT_EQ(help->active_signature, c.form) << c.text << " @" << c.cursor;
        EXPECT_EQ(help->active_parameter, c.param) << c.text << " @" << c.cursor;
    }
}

TEST(SignatureHelp, NoneOutsideADocumentedCall) {
    for (std::string_view text : {"", "x + 1", "f(", "sin (", "`my f`(", "sin(x) + "}) {
        EXPECT_EQ(help_en(text, text.size()), std::nullopt) << text;
    }
}

TEST(SignatureHelp, FormsInCatalogueOrderWithTheirTexts) {
    const auto help = help_en("series(", 7);
    ASSERT_TRUE(help);
    EXPECT_EQ(signature_labels(*help),
              (std::vector<std::string>{"series(f, x = a, order = n)", "series(f, x = a, order = n, side = left|right)",
                                        "series(f, x = a)"}));
    const SignatureInfo& first = help->signatures.front();
    EXPECT_EQ(first.summary, "Power series expansion of an expression around a point.");
    ASSERT_EQ(first.params.size(), 3u);
    EXPECT_EQ(first.params[1].label, "x = a");
    EXPECT_EQ(first.params[1].example, "x = 0");
    ASSERT_FALSE(first.params[1].accepts.empty());
    EXPECT_EQ(first.params[1].example, first.params[1].accepts.front().example);
    // A call written with an alias finds the function's entry.
    const auto ln = help_en("ln(", 3);
    ASSERT_TRUE(ln);
    EXPECT_EQ(signature_labels(*ln), (std::vector<std::string>{"ln(z)", "log(base, z)"}));
    // Languages whose tables lack these texts get the English ones.
    EXPECT_EQ(signature_help("series(", 7, Language::Japanese), help);
}

}  // namespace
}  // namespace tessarin::assist
