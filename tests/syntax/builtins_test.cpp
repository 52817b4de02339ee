/*
 * Checks the built-in functions, their arity rows and the vocabulary of names in three ways: the
 * tables against totals and lists written out here, the look-ups against chosen names, and the
 * look-ups against the entry that find_name returns. The tests share no fixture; what they have in
 * common is the tables and the name index, which must be built once per process. Names are
 * compared by exact bytes, so case counts throughout. A deliberate change to the data needs the
 * matching change to the expected values here.
 */
#include "syntax/builtins.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/needs.hpp"

namespace tessarin::syntax {
namespace {

// What the vocabulary's entry of `name` says; an unknown name has none.
std::optional<BuiltinConstant> constant_of(std::string_view name) {
    // An unknown name and a known name that is no constant both give nullopt, so a caller cannot
    // tell the two apart.
    const NameEntry* entry = find_name(name);
    return entry != nullptr ? entry->constant : std::nullopt;
}
// An unknown name has a null entry and counts as false; the null test must come before the field
// is read.
bool value_word(std::string_view name) {
    const NameEntry* entry = find_name(name);
    return entry != nullptr && entry->value_word;
}
bool grammar_keyword(std::string_view name) {
    const NameEntry* entry = find_name(name);
    return entry != nullptr && entry->grammar_keyword;
}

// --- the data itself --------------------------------------------------------

TEST(BuiltinData, CountsMatchTheVocabulary) {
    // The totals are fixed so that a row lost or added by accident shows up even when no other
    // test names it.
    const auto functions = builtin_functions();
    EXPECT_EQ(functions.size(), 895u);

    const auto rows = arity_table();
    EXPECT_EQ(rows.size(), 324u);
    // An upper bound without limit is stored as the marker kUnbounded in `most`, so these rows are
    // counted by comparing with it.
    const auto unbounded =
        std::count_if(rows.begin(), rows.end(), [](const ArityRow& r) { return r.most == kUnbounded; });
    EXPECT_EQ(unbounded, 8);

    // With 93 of the 895 functions unreserved, the other 802 names are reserved.
    EXPECT_EQ(std::count_if(functions.begin(), functions.end(), [](const BuiltinFunction& f) { return f.unreserved; }),
              93);

    std::set<int> families;
    // Family 0 means that the function belongs to none. A code seen twice makes insert return
    // false. Together with the checks below, 17 different codes with least 1 and greatest 17, this
    // proves that 1 to 17 are all taken, each by one function and without a gap.
    for (const BuiltinFunction& f : functions) {
        if (f.family != 0) {
            EXPECT_TRUE(families.insert(f.family).second) << "family repeated: " << f.name;
        }
    }
    EXPECT_EQ(families.size(), 17u);
    EXPECT_EQ(*families.begin(), 1);
    EXPECT_EQ(*families.rbegin(), 17);
}

// A unique name is what lets a look-up by name return one definite row; the order of the arity
// rows is what a search by name relies on.
TEST(BuiltinData, NamesAreUniqueAndRowsSortedWithoutDuplicates) {
    std::set<std::string_view> names;
    for (const BuiltinFunction& f : builtin_functions()) EXPECT_TRUE(names.insert(f.name).second) << f.name;

    const auto rows = arity_table();
    // The strict comparison covers order and duplicates at once, since two equal neighbours fail
    // it too. Starting at 1 keeps `i - 1` inside the table.
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_LT(rows[i - 1].name, rows[i].name) << rows[i].name;
    for (const ArityRow& r : rows) {
        EXPECT_LE(r.least, r.most) << r.name;
        // Rows are keyed by canonical name, not by each function's own name. A row called "ln"
        // would find a function but fail the last check, because the canonical name of ln is
        // "log".
        const BuiltinFunction* f = lookup_builtin(r.name);
        ASSERT_NE(f, nullptr) << "row without a function: " << r.name;
        EXPECT_EQ(f->canonical, r.name);
    }
}

TEST(BuiltinData, UnboundedRowsAllStartAtTwo) {
    // The names are gathered in row order, which is sorted, so the expected list has to be
    // alphabetical as well.
    std::vector<std::string_view> unbounded;
    for (const ArityRow& r : arity_table()) {
        if (r.most == kUnbounded) {
            unbounded.push_back(r.name);
            EXPECT_EQ(r.least, 2u) << r.name;
        }
    }
    EXPECT_EQ(unbounded, (std::vector<std::string_view>{"diff", "integrate", "numeric_product", "numeric_sum",
                                                        "product", "repeat", "sum", "table"}));
}

// A function normally is its own canonical name and carries no arity of its own. The exceptions
// are listed in full, so a new one fails here until it is added.
TEST(BuiltinData, OnlyTheSharedCanonicalNamesDiffer) {
    std::vector<std::pair<std::string_view, std::string_view>> renamed;
    std::vector<std::string_view> with_arity;
    for (const BuiltinFunction& f : builtin_functions()) {
        if (f.canonical != f.name) renamed.emplace_back(f.name, f.canonical);
        if (f.arity) with_arity.push_back(f.name);
    }
    EXPECT_EQ(renamed, (std::vector<std::pair<std::string_view, std::string_view>>{
                           {"ln", "log"}, {"solve_pde", "solve_ode"}, {"numeric_solve_pde", "numeric_solve_ode"}}));
    EXPECT_EQ(with_arity, (std::vector<std::string_view>{"ln", "log"}));
    // Both functions share the canonical name "log", so the argument count is what separates them:
    // one argument means ln, two mean log.
    EXPECT_EQ(lookup_builtin("ln")->arity, (ArityRange{1, 1}));
    EXPECT_EQ(lookup_builtin("log")->arity, (ArityRange{2, 2}));
}

// The rest slot gives the kind of the argument positions after the listed slots. Positional is the
// ordinary case and is left out, which leaves the functions that take further variables or
// iterators.
TEST(BuiltinData, RestSlots) {
    std::vector<std::pair<std::string_view, SlotKind::Tag>> rest;
    for (const BuiltinFunction& f : builtin_functions()) {
        if (f.rest_slot.tag != SlotKind::Positional) rest.emplace_back(f.name, f.rest_slot.tag);
    }
    // The table is not in order of name, so the pairs are sorted before they are compared with the
    // alphabetical list.
    std::sort(rest.begin(), rest.end());
    using S = SlotKind;
    EXPECT_EQ(rest, (std::vector<std::pair<std::string_view, SlotKind::Tag>>{{"diff", S::Variable},
                                                                             {"integrate", S::Iterator},
                                                                             {"numeric_integrate", S::Iterator},
                                                                             {"numeric_product", S::Iterator},
                                                                             {"numeric_sum", S::Iterator},
                                                                             {"product", S::Iterator},
                                                                             {"repeat", S::Iterator},
                                                                             {"sum", S::Iterator},
                                                                             {"table", S::Iterator},
                                                                             {"total_diff", S::Variable}}));
}

// The place of ln before log matters beyond this test: when no arity in a canonical group fits,
// the overload look-up gives the first of the group.
TEST(BuiltinData, FamiliesAndTableOrder) {
    const auto functions = builtin_functions();
    EXPECT_EQ(functions.front().name, "ln");
    EXPECT_EQ(functions[1].name, "log");
    EXPECT_EQ(functions.back().name, "right_ideal");
    const std::vector<std::pair<std::string_view, int>> families{
        {"set", 1},         {"set_delayed", 2}, {"function", 3},
        {"part", 4},        {"factorial", 5},   {"double_factorial", 6},
        {"conditional", 7}, {"element", 8},     {"span", 9},
        {"mod", 10},        {"piecewise", 11},  {"compound", 12},
        {"derivative", 13}, {"construct", 14},  {"sqrt", 15},
        {"exp", 16},        {"O", 17}};
    // The functions are found by name, so their rows may move without touching this list, while
    // the code of each family stays fixed.
    for (const auto& [name, code] : families) {
        const BuiltinFunction* f = lookup_builtin(name);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(f->family, code) << name;
    }
    EXPECT_EQ(lookup_builtin("sin")->family, family::kNone);
}

// Spot checks of the compact notation's conversion: names, kinds, keywords.
TEST(BuiltinData, ArgumentPositions) {
    using S = SlotKind;
    // An empty string in `params` stands for a position without a name. `slots` holds the kind of
    // each position and, for kinds that take one, the keyword that goes with it.
    struct Case {
        std::string_view name;
        std::vector<std::string_view> params;
        std::vector<SlotKind> slots;
    };
    // Name and keyword are separate: the second position of "series" has no name but the keyword
    // "order", while the third of "asymptotic" has "order" as both. "abs" shows that a function
    // may list neither names nor slots.
    const std::vector<Case> cases{
        {"series", {"f", "", "side"}, {S{}, S{S::PointWithKeyword, "order"}, S{S::Keyword, "side"}}},
        {"asymptotic", {"f", "", "order"}, {S{}, S{S::Point}, S{S::Keyword, "order"}}},
        {"find_root", {"equation", "x = x0"}, {S{}, S{S::Iterator}}},
        {"block", {"", "body"}, {S{S::VariableList}, S{}}},
        {"cole_hopf_burgers_data", {"", "nu", "x", "t"}, {S{S::Variables}, S{}, S{S::Variables}, S{S::Variables}}},
        {"numeric", {"", ""}, {S{}, S{S::Keyword, "digits"}}},
        {"process_random_function_data", {"process", "range", "option", "option"}, {S{}, S{}, S{}, S{}}},
        {"abs", {}, {}},
    };
    for (const Case& c : cases) {
        // The comparisons below print no name of their own, so the trace adds the case to their
        // failure messages. A missing function ends the whole test, since `f` is read right after.
        SCOPED_TRACE(c.name);
        const BuiltinFunction* f = lookup_builtin(c.name);
        ASSERT_NE(f, nullptr);
        // Both sides become vectors so that they are compared element by element, length included.
        EXPECT_EQ(std::vector<std::string_view>(f->param_names.begin(), f->param_names.end()), c.params);
        EXPECT_EQ(std::vector<SlotKind>(f->slots.begin(), f->slots.end()), c.slots);
    }

    // A trailing position of the rest kind lies beyond the slots but keeps its name.
    const BuiltinFunction* total_diff = lookup_builtin("total_diff");
    ASSERT_NE(total_diff, nullptr);
    // One slot is listed, so position 1 already takes its kind from the rest slot. Names run one
    // position further than slots here: position 1 is called "x", position 2 has no name.
    EXPECT_EQ(total_diff->slots.size(), 1u);
    EXPECT_EQ(total_diff->slot_at(1).tag, SlotKind::Variable);
    EXPECT_EQ(total_diff->param_name_at(1), "x");
    EXPECT_EQ(total_diff->param_name_at(2), std::nullopt);
    EXPECT_EQ(lookup_builtin("block")->param_name_at(0), std::nullopt);  // no name reads as none
    // A position far past the listed ones still gets the rest kind.
    EXPECT_EQ(lookup_builtin("sum")->slot_at(7).tag, SlotKind::Iterator);
}

TEST(BuiltinData, GeneratedSourceIsCurrent) {
    // The converter is not part of the build; this catches an input edited
    // without regenerating. Skipped where the tree or Python is unavailable.
    const std::string dir = std::string(TESSARIN_SOURCE_DIR) + "/syntax/";
    // The fresh copy goes to the build folder, so the test leaves the source tree as it was.
    const std::string out = std::string(TESSARIN_BINARY_DIR) + "/builtin_data_regenerated.cpp";
    // The comparison runs only when the generator succeeded, and cmp gives a non-zero status when
    // the files differ. Either failure therefore makes the whole command non-zero, with nothing
    // printed.
    const std::string cmd = "python3 " + dir + "gen_builtin_data.py " + dir + "builtin_data.in.txt " + out +
                            " >/dev/null 2>&1 && cmp -s " + out + " " + dir + "builtin_data.cpp";
    // This has to come before the real command: a shell also gives a non-zero status for a program
    // it cannot find, so a missing Python would look like outdated data.
    TESSARIN_NEEDS(std::system("python3 --version >/dev/null 2>&1") == 0, "python3 not installed");
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "regenerate syntax/builtin_data.cpp with gen_builtin_data.py";
}

// --- look-ups -----------------------------------------------------------------

TEST(LookupBuiltin, ByNameIsExactAndCaseSensitive) {
    const BuiltinFunction* ln = lookup_builtin("ln");
    ASSERT_NE(ln, nullptr);
    EXPECT_EQ(ln->name, "ln");
    EXPECT_EQ(ln->canonical, "log");
    using namespace std::string_view_literals;
    // "tg" and "infinity" are known to the vocabulary but are no functions. The last word needs
    // the `sv` suffix, which keeps its length of four with the zero byte; made from a plain
    // pointer it would end at that byte and be found as "sin".
    for (std::string_view miss : {"Sin"sv, "sin "sv, "si"sv, ""sv, "sinx"sv, "tg"sv, "infinity"sv, "sin\0"sv}) {
        EXPECT_EQ(lookup_builtin(miss), nullptr) << miss;
    }
    // Every entry is found under its own name and is the very table row.
    for (const BuiltinFunction& f : builtin_functions()) EXPECT_EQ(lookup_builtin(f.name), &f) << f.name;
}

// A function is chosen from its canonical group by argument count, as when a stored canonical call
// is turned back into a function name.
TEST(LookupBuiltin, OverloadByCanonicalNameAndCount) {
    struct Case {
        std::string_view canonical;
        std::uint64_t count;
        const char* expected;  // null: none
    };
    // For "log", count 2 fits log and count 1 fits ln; 0, 3, 5 and kUnbounded fit neither and fall
    // back to ln, the first of the group. A group of one ignores the count, as sin with 7 shows. A
    // name that is not canonical, such as "ln" or "solve_pde", finds nothing.
    const Case cases[] = {
        {"log", 0, "ln"},
        {"log", 1, "ln"},
        {"log", 2, "log"},
        {"log", 3, "ln"},
        {"log", 5, "ln"},
        {"log", kUnbounded, "ln"},
        {"ln", 1, nullptr},
        {"solve_ode", 3, "solve_ode"},
        {"solve_ode", 1, "solve_ode"},
        {"solve_pde", 3, nullptr},
        {"numeric_solve_ode", 3, "numeric_solve_ode"},
        {"numeric_solve_pde", 3, nullptr},
        {"sin", 7, "sin"},
        {"nope", 1, nullptr},
        {"tg", 1, nullptr},
        {"pi", 0, nullptr},
    };
    for (const Case& c : cases) {
        const BuiltinFunction* f = lookup_builtin_overload(c.canonical, c.count);
        if (!c.expected) {
            EXPECT_EQ(f, nullptr) << c.canonical << " " << c.count;
        } else {
            ASSERT_NE(f, nullptr) << c.canonical << " " << c.count;
            // One side is a string_view, so this compares the text and not the pointers.
            EXPECT_EQ(f->name, c.expected) << c.canonical << " " << c.count;
        }
    }
}

TEST(LookupBuiltin, CanonicalGroupsKeepTableOrder) {
    // The names are returned in the order the group gives them, so the comparisons below check the
    // order too.
    auto names = [](std::string_view canonical) {
        std::vector<std::string_view> out;
        for (const BuiltinFunction* f : builtins_with_canonical(canonical)) out.push_back(f->name);
        return out;
    };
    EXPECT_EQ(names("log"), (std::vector<std::string_view>{"ln", "log"}));
    EXPECT_EQ(names("solve_ode"), (std::vector<std::string_view>{"solve_ode", "solve_pde"}));
    EXPECT_EQ(names("numeric_solve_ode"), (std::vector<std::string_view>{"numeric_solve_ode", "numeric_solve_pde"}));
    EXPECT_EQ(names("integrate"), (std::vector<std::string_view>{"integrate"}));
    // "ln" is a function, but its canonical name is "log", so no group goes by this name.
    EXPECT_TRUE(names("ln").empty());
    EXPECT_TRUE(names("or").empty());  // indexed for other reasons, but no function

    std::size_t total = 0;
    // A set is used so that a shared canonical name is counted once. The 895 functions have 892
    // canonical names: 889 groups of one and three of two, and 889 + 6 = 895. A function left out
    // of its group or listed twice would change the sum.
    std::set<std::string_view> canonicals;
    for (const BuiltinFunction& f : builtin_functions()) canonicals.insert(f.canonical);
    for (std::string_view c : canonicals) total += builtins_with_canonical(c).size();
    EXPECT_EQ(total, 895u);
}

// The first and the last row are checked by name because a search over sorted rows goes wrong most
// easily at its ends.
TEST(ArityBounds, SearchesTheSortedRows) {
    EXPECT_EQ(arity_bounds("sum"), (ArityRange{2, kUnbounded}));
    EXPECT_EQ(arity_bounds("asymptotic"), (ArityRange{2, 3}));
    EXPECT_EQ(arity_bounds("sturm_liouville_robin_data"), (ArityRange{7, 7}));
    EXPECT_EQ(arity_bounds("affine_sde_moments"), (ArityRange{5, 5}));  // first row
    EXPECT_EQ(arity_bounds("zeilberger"), (ArityRange{3, 3}));          // last row
    EXPECT_EQ(arity_bounds("big_theta"), (ArityRange{1, 1}));
    // These miss for different reasons: ln and log keep their arity with the function and have no
    // row, "a" sorts before the first row, "zzz" after the last, and "sum_" directly follows an
    // existing name.
    for (std::string_view none : {"log", "ln", "sin", "", "a", "zzz", "Sum", "sum_"}) {
        EXPECT_EQ(arity_bounds(none), std::nullopt) << none;
    }
    for (const ArityRow& r : arity_table()) EXPECT_EQ(arity_bounds(r.name), (ArityRange{r.least, r.most})) << r.name;
}

TEST(Vocabulary, Constants) {
    using C = BuiltinConstant;
    // Two spellings, "inf" and "infinity", lead to the same constant, so eleven names give ten
    // constants.
    const std::pair<std::string_view, C> known[] = {
        {"pi", C::Pi},
        {"e", C::E},
        {"i", C::I},
        {"inf", C::Inf},
        {"infinity", C::Inf},
        {"neg_inf", C::NegInf},
        {"complex_inf", C::ComplexInf},
        {"undefined", C::Undefined},
        {"euler_gamma", C::EulerGamma},
        {"golden_ratio", C::GoldenRatio},
        {"catalan", C::Catalan},
    };
    for (const auto& [name, id] : known) EXPECT_EQ(constant_of(name), id) << name;
    for (std::string_view none : {"E", "Pi", "I", "ii", "", "gamma"}) EXPECT_EQ(constant_of(none), std::nullopt);
    // This fixes the number of the last constant in the list above, so that a constant put in
    // front of it is noticed.
    EXPECT_EQ(static_cast<int>(C::Catalan), 9);
    // The way back from constant to name gives one spelling: "infinity" is read as Inf and comes
    // back as "inf".
    EXPECT_EQ(constant_name(C::Inf), "inf");
    EXPECT_EQ(constant_name(C::Pi), "pi");
}

TEST(Vocabulary, WordClasses) {
    for (std::string_view w : {"method", "modulus", "assuming", "direction", "extension", "accuracy_goal",
                               "random_seeding", "monomial_order", "precision_goal", "max_iterations",
                               "principal_value", "process_estimator", "working_precision", "generate_conditions"}) {
        EXPECT_TRUE(option_keyword(w)) << w;
    }
    for (std::string_view w : {"all", "real", "left", "none", "null", "right", "integer", "complex", "boolean",
                               "rational", "algebraic", "automatic"}) {
        EXPECT_TRUE(value_word(w)) << w;
    }
    for (std::string_view w : {"or", "if", "in", "and", "not", "true", "false", "otherwise"}) {
        EXPECT_TRUE(grammar_keyword(w)) << w;
    }
    // "order" and "side" are keywords of single argument slots, as in "series", and not general
    // options, so they must not be taken for option keywords.
    for (std::string_view w : {"order", "side", "Method", "sin", "real_", ""}) EXPECT_FALSE(option_keyword(w)) << w;
    // "method" is an option keyword but no value word: belonging to one class does not bring a
    // word into another.
    for (std::string_view w : {"Real", "reals", "pi", "method"}) EXPECT_FALSE(value_word(w)) << w;
    for (std::string_view w : {"Or", "else", "xor"}) EXPECT_FALSE(grammar_keyword(w)) << w;
}

TEST(Vocabulary, ForeignAliases) {
    const std::pair<std::string_view, std::string_view> aliases[] = {
        {"sen", "sin"},         {"tg", "tan"},         {"ctg", "cot"},         {"cotg", "cot"},
        {"cotan", "cot"},       {"cosec", "csc"},      {"arcsen", "arcsin"},   {"arctg", "arctan"},
        {"arcctg", "arccot"},   {"arccotg", "arccot"}, {"arccosec", "arccsc"}, {"senh", "sinh"},
        {"tgh", "tanh"},        {"ctgh", "coth"},      {"cotgh", "coth"},      {"cosech", "csch"},
        {"arcsenh", "arcsinh"}, {"arctgh", "arctanh"},
    };
    // A foreign name is not itself a built-in, so looking it up gives null. Code that wants to
    // suggest the right name has to ask foreign_alias separately.
    for (const auto& [foreign, canonical] : aliases) {
        EXPECT_EQ(foreign_alias(foreign), canonical) << foreign;
        ASSERT_NE(lookup_builtin(canonical), nullptr) << canonical;  // every target is a real built-in
        EXPECT_EQ(lookup_builtin(foreign), nullptr) << foreign;
    }
    // A name that is already canonical has no alias, not even to itself.
    for (std::string_view none : {"tan", "Tg", "sin", ""}) EXPECT_EQ(foreign_alias(none), std::nullopt) << none;
}

TEST(Vocabulary, KeywordValueHints) {
    const std::pair<std::string_view, std::string_view> hints[] = {
        {"at", "at = a"},
        {"side", "side = left|right"},
        {"order", "order = n"},
        {"domain", "domain = real|complex"},
        {"digits", "digits = n"},
        {"distance", "distance = 1|2|inf"},
        {"direction", "direction = left|right"},
        {"method", "method = value"},
        {"Side", "Side = value"},
    };
    // The full hint is the keyword, " = " and the short hint, so "order" with "n" gives "order =
    // n". A word without a hint of its own gets "value", as "Side" does because of its capital.
    for (const auto& [keyword, text] : hints) EXPECT_EQ(keyword_value_hint(keyword), text);
    EXPECT_EQ(keyword_hint("order"), "n");
    EXPECT_EQ(keyword_hint("sin"), "value");
}

TEST(Vocabulary, ReservedNames) {
    // Reserved names come from several groups: grammar keywords, constants, value words and
    // built-in functions.
    for (std::string_view w :
         {"otherwise", "or",   "true",        "infinity",    "pi",        "e",         "i",        "catalan",
          "automatic", "none", "sin",         "integrate",   "ln",        "solve_pde", "bigfloat", "neg_inf_float",
          "add",       "mul",  "conjunction", "disjunction", "nan_float", "inf_float"}) {
        EXPECT_TRUE(is_reserved_name(w)) << w;
    }
    // Being known is not enough to be reserved: "method" is an option keyword, "tg" a foreign
    // alias, and "O" a built-in function with the unreserved flag, yet all three stay free.
    for (std::string_view w :
         {"beta", "gamma", "re", "im", "O", "mode", "right_ideal", "x", "Pi", "", "method", "tg", "order", "f"}) {
        EXPECT_FALSE(is_reserved_name(w)) << w;
    }
    // Exactly the unreserved flag separates reserved built-ins from free ones.
    for (const BuiltinFunction& f : builtin_functions()) EXPECT_EQ(is_reserved_name(f.name), !f.unreserved) << f.name;
}

TEST(NameIndex, ConcurrentFirstUseBuildsOnce) {
    std::vector<std::thread> threads;
    // The elements are int because a vector<bool> packs several flags into one byte, and threads
    // writing neighbouring flags would then race. Each thread writes its own element only.
    std::vector<int> ok(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &ok] {
            // Odd threads ask for ln and even ones for zeta, so different names are looked up at
            // the same time.
            const BuiltinFunction* f = lookup_builtin(t % 2 ? "ln" : "zeta");
            const BuiltinFunction* g = lookup_builtin_overload("log", 2);
            ok[t] = f && f->name == (t % 2 ? "ln" : "zeta") && g && g->name == "log" && is_reserved_name("sin");
        });
    }
    // The joins must come before the results are read; they make each thread's write visible here.
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_TRUE(ok[t]) << t;
    // The count covers the whole process, so it is 1 even when earlier tests have already used the
    // index.
    EXPECT_EQ(detail::name_index_builds(), 1);
}

TEST(NameRef, ResolvedOnceAgreesWithEveryLookup) {
    // The names mix functions, constants, value words, option keywords, an alias and unknown
    // words, so that each field of the entry is met both set and unset.
    for (std::string_view name : {"sin", "ln", "log", "pi", "infinity", "real", "add", "method", "sen", "true", "side",
                                  "Sin", "x", "", "a_name_longer_than_sixteen_bytes"}) {
        const NameEntry* entry = find_name(name);
        // A resolved reference keeps its result and ignores the name passed in. The unrelated text
        // shows this: if it were looked up, the entry for "sin" would not come back.
        EXPECT_EQ(NameRef::resolve(name).entry("not read"), entry) << name;
        EXPECT_EQ(NameRef().entry(name), entry) << name;  // not resolved yet: looked up now
        // A reference marked unknown gives null even for names that exist, without looking them
        // up.
        EXPECT_EQ(NameRef::unknown().entry(name), nullptr) << name;
        EXPECT_EQ(entry != nullptr ? entry->builtin : nullptr, lookup_builtin(name)) << name;
        EXPECT_EQ(entry != nullptr && entry->reserved, is_reserved_name(name)) << name;
        EXPECT_EQ(entry != nullptr && entry->option_keyword, option_keyword(name)) << name;
        // The entry marks a missing alias with an empty string, while foreign_alias returns
        // nullopt, so the first is turned into the second before comparing.
        const auto foreign = entry != nullptr && !entry->foreign_canonical.empty()
                                 ? std::optional<std::string_view>(entry->foreign_canonical)
                                 : std::nullopt;
        EXPECT_EQ(foreign, foreign_alias(name)) << name;
        if (entry != nullptr && entry->builtin != nullptr) {
            const auto bounds = arity_bounds(entry->builtin->canonical);
            // The row pointer must be set exactly when the canonical name has a row. For ln that
            // name is "log", which has none, so both sides are empty. ASSERT is needed because the
            // pointer is read next.
            ASSERT_EQ(bounds.has_value(), entry->builtin_arity != nullptr) << name;
            if (bounds) {
                EXPECT_EQ(*bounds, (ArityRange{entry->builtin_arity->least, entry->builtin_arity->most})) << name;
            }
        }
    }
}

}  // namespace
}  // namespace tessarin::syntax
