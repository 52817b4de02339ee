// The shipped documentation records as a whole: their figures, their agreement
// with the built-in table, and examples that the checker accepts.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "assist/catalog.hpp"
#include "assist/check.hpp"
#include "syntax/builtins.hpp"

namespace tessarin::assist {
namespace {

using DocNames = std::set<std::string, std::less<>>;

// Calls `f` with the category's index and the record, category by category, so that the tests
// below share one walk over all the records.
template <class F>
void for_each_shipped_doc(F&& f) {
    for (std::size_t c = 0; c < kCategoryCount; ++c) {
        for (const FunctionDoc& doc : documentation(c)) f(c, doc);
    }
}

TEST(ShippedDocumentation, HasTheStatedFigures) {
    // One figure per category, in index order; together they make the 892 records expected below.
    const std::size_t per_category[kCategoryCount] = {22, 17, 15, 6,  188, 44, 53, 35, 28, 95, 15,
                                                      53, 55, 73, 45, 53,  4,  54, 12, 5,  7,  13};
    // A visibility that no record has is created as 0 when it is looked up, which is how the check
    // on Unclassified can read it.
    std::map<Visibility, std::size_t> visibility;
    std::size_t records = 0, summaries = 0, formless = 0, forms = 0, params = 0, examples = 0, rest = 0;
    std::size_t plain_is = 0, plain_data = 0;
    DocNames steps, overridden;
    for (std::size_t c = 0; c < kCategoryCount; ++c) {
        EXPECT_EQ(documentation(c).size(), per_category[c]) << category_name(c);
    }
    for_each_shipped_doc([&](std::size_t, const FunctionDoc& doc) {
        ++records;
        ++visibility[doc.visibility];
        // A bool adds 0 or 1, so this counts the records that have a summary; `formless` and
        // `rest` count the same way.
        summaries += doc.summary.has_value();
        formless += doc.variants.empty();
        forms += doc.variants.size();
        for (const VariantDoc& form : doc.variants) {
            params += form.params.size();
            examples += form.examples.size();
            rest += form.rest;
        }
        if (doc.steps) steps.emplace(doc.name);
        if (doc.arity_override) {
            overridden.emplace(doc.name);
            // Exactly one argument: both bounds of the range are 1.
            EXPECT_EQ(*doc.arity_override, (syntax::ArityRange{1, 1})) << doc.name;
            // the override stands alone: nothing else is documented for these
            EXPECT_TRUE(doc.variants.empty() && !doc.summary && !doc.steps) << doc.name;
            EXPECT_EQ(doc.visibility, Visibility::Advanced) << doc.name;
        }
        // Records without a summary are also tallied by name pattern. The two tallies are
        // independent, so a name that fits both patterns would count in each.
        if (!doc.summary && doc.name.starts_with("is_")) ++plain_is;
        if (!doc.summary && doc.name.ends_with("_data")) ++plain_data;
    });
    // The four visibility counts below must add up to this one: 75 + 786 + 31 + 0 = 892. A record
    // added to the documentation therefore changes its category's figure, this total and one
    // visibility at least.
    EXPECT_EQ(records, 892u);
    EXPECT_EQ(visibility[Visibility::Core], 75u);
    EXPECT_EQ(visibility[Visibility::Advanced], 786u);
    EXPECT_EQ(visibility[Visibility::Internal], 31u);
    EXPECT_EQ(visibility[Visibility::Unclassified], 0u);
    EXPECT_EQ(summaries, 473u);
    EXPECT_EQ(formless, 421u);
    EXPECT_EQ(forms, 523u);
    EXPECT_EQ(params, 945u);
    EXPECT_EQ(examples, 625u);
    EXPECT_EQ(rest, 22u);
    EXPECT_EQ(steps.size(), 18u);
    EXPECT_EQ(overridden, (DocNames{"clip", "haversine", "integer_length"}));
    EXPECT_EQ(plain_is, 94u);
    EXPECT_EQ(plain_data, 66u);
}

TEST(ShippedDocumentation, TextsThatSearchReliesOn) {
    // An unknown name and a record without a summary both give an empty string, in which no word
    // is found, so either one fails the expectation.
    const auto summary = [](std::string_view name) {
        std::string out;
        for_each_shipped_doc([&](std::size_t, const FunctionDoc& doc) {
            if (doc.name == name) out = doc.summary.value_or("");
        });
        return out;
    };
    EXPECT_NE(summary("integrate").find("antiderivative"), std::string::npos);
    EXPECT_NE(summary("power_mod").find("modulus"), std::string::npos);
    // The search test expects "modulus" to find `abs` and `power_mod` by their summaries and
    // `module` by its similar name; these lines pin the texts and the name it needs.
    EXPECT_NE(summary("abs").find("modulus"), std::string::npos);
    EXPECT_NE(syntax::lookup_builtin("module"), nullptr);
}

// The arguments a form's parameters make in a call: a point with its keyword
// (x = a, order = n) is one argument written as two parameters.
std::size_t documented_argument_count(const syntax::BuiltinFunction& b, std::size_t params) {
    std::size_t positions = 0;
    // Walks the argument positions until their slots account for all the parameters. With three
    // parameters, a plain first slot and a point with keyword second, `covered` goes 0, 1, 3 and
    // the result is 2 arguments.
    for (std::size_t covered = 0; covered < params; ++positions) {
        covered += b.slot_at(positions).tag == syntax::SlotKind::PointWithKeyword ? 2 : 1;
    }
    return positions;
}

TEST(ShippedDocumentation, AgreesWithTheBuiltinTable) {
    // Sets of names, so the comparison at the end works both ways: it fails for a built-in without
    // a record and for a record whose name is no canonical one.
    DocNames canonical, documented;
    for (const auto& f : syntax::builtin_functions()) canonical.insert(std::string(f.canonical));
    for_each_shipped_doc([&](std::size_t, const FunctionDoc& doc) {
        documented.emplace(doc.name);
        for (const VariantDoc& form : doc.variants) {
            const syntax::BuiltinFunction* b = syntax::lookup_builtin(form.name);
            // The assertion guards the uses of `b` below. It returns from the lambda only, so a
            // failure skips the remaining forms of this record and the walk goes on with the next
            // one.
            ASSERT_TRUE(b != nullptr && b->canonical == doc.name) << form.name << " is no name of " << doc.name;
            // the range of the name the form is written with: its own (ln, log), else the function's
            std::optional<syntax::ArityRange> range = b->arity;
            // The sources are tried from the most specific on, and the record's own override comes
            // last. If none gives a range, the form's argument count is not checked.
            if (!range) range = syntax::arity_bounds(doc.name);
            if (!range) range = doc.arity_override;
            const std::size_t count = documented_argument_count(*b, form.params.size());
            if (range) {
                EXPECT_TRUE(range->holds(count)) << form.name << " documents " << count << " arguments";
                // A form that takes further arguments needs room above those it lists: with two
                // documented, a maximum of 2 fails and 3 passes.
                EXPECT_TRUE(!form.rest || range->most > count) << form.name << " takes no further ones";
            }
        }
    });
    // every canonical built-in is documented, so building adds no bare record
    EXPECT_EQ(documented, canonical);
}

TEST(ShippedDocumentation, EveryExampleChecksWithoutAnError) {
    // Counted so that the test cannot pass by checking nothing, as it would if no form had an
    // example.
    std::size_t checked = 0;
    for_each_shipped_doc([&](std::size_t, const FunctionDoc& doc) {
        for (const VariantDoc& form : doc.variants) {
            for (const std::string_view example : form.examples) {
                ++checked;
                const CheckReport report = check_query(example);
                for (const auto& d : report.diagnostics) {
                    // Only errors fail; an example may draw diagnostics of other severities.
                    EXPECT_NE(d.severity, protocol::Severity::error)
                        << doc.name << ": " << example << ": " << d.code << " " << d.message;
                }
            }
        }
    });
    EXPECT_GT(checked, 0u);
}

}  // namespace
}  // namespace tessarin::assist
