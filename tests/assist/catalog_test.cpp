#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "assist/catalog.hpp"
#include "assist/catalog_data.hpp"
#include "assist/catalog_docs_read.hpp"
#include "syntax/builtins.hpp"
#include "tests/support/needs.hpp"

namespace tessarin::assist {
namespace {

using Strings = std::vector<std::string>;

const FunctionInfo& entry(std::string_view name) {
    const auto& catalog = function_catalog();
    const auto it = std::find_if(catalog.begin(), catalog.end(), [&](const FunctionInfo& f) { return f.name == name; });
    if (it == catalog.end()) throw std::runtime_error("no catalogue entry " + std::string(name));
    return *it;
}

std::string shipped_file(std::string_view name) {
    std::ifstream in(std::string(TESSARIN_SOURCE_DIR) + "/assist/docs/" + std::string(name), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The compiled-in records say exactly what the file says.
void expect_same_records(const FunctionRecord& read, const FunctionDoc& compiled) {
    EXPECT_EQ(compiled.name, read.name);
    EXPECT_EQ(compiled.arity_override, read.arity_override) << read.name;
    EXPECT_EQ(compiled.summary, read.summary) << read.name;
    EXPECT_EQ(compiled.steps, read.steps) << read.name;
    EXPECT_EQ(compiled.visibility, read.visibility) << read.name;
    ASSERT_EQ(compiled.variants.size(), read.variants.size()) << read.name;
    for (std::size_t i = 0; i < read.variants.size(); ++i) {
        const VariantRecord& r = read.variants[i];
        const VariantDoc& c = compiled.variants[i];
        EXPECT_EQ(c.name, r.name) << read.name;
        EXPECT_EQ(c.about, r.about) << read.name;
        EXPECT_EQ(c.rest, r.rest) << read.name;
        EXPECT_EQ(Strings(c.examples.begin(), c.examples.end()), r.examples) << read.name;
        ASSERT_EQ(c.params.size(), r.params.size()) << read.name;
        for (std::size_t j = 0; j < r.params.size(); ++j) {
            EXPECT_EQ(c.params[j].name, r.params[j].name) << read.name;
            EXPECT_EQ(c.params[j].about, r.params[j].about) << read.name;
            EXPECT_EQ(std::vector<Shape>(c.params[j].shapes.begin(), c.params[j].shapes.end()), r.params[j].shapes)
                << read.name;
        }
    }
}

TEST(DocumentationFiles, EveryCategoryFileReadsStrictlyAsCompiledWithCanonicalNamesOnce) {
    std::set<std::string> seen, files;
    for (std::size_t c = 0; c < kCategoryCount; ++c) {
        const std::string name = std::string(category_key(c)) + ".json";
        files.insert(name);
        const std::string text = shipped_file(name);
        ASSERT_FALSE(text.empty()) << name;
        auto docs = read_function_docs(text);
        ASSERT_TRUE(docs.has_value()) << name << ": " << docs.error();
        ASSERT_EQ(docs->size(), documentation(c).size()) << name;
        for (std::size_t i = 0; i < docs->size(); ++i) expect_same_records((*docs)[i], documentation(c)[i]);
        for (const FunctionRecord& doc : *docs) {
            EXPECT_TRUE(seen.insert(doc.name).second) << doc.name << " documented twice";
            const auto* b = syntax::lookup_builtin(doc.name);
            EXPECT_TRUE(b != nullptr && b->canonical == doc.name) << doc.name << " is no canonical built-in name";
            for (const VariantRecord& form : doc.variants) {
                const auto* f = syntax::lookup_builtin(form.name);
                EXPECT_TRUE(f != nullptr && f->canonical == doc.name) << form.name << " is no name of " << doc.name;
            }
        }
    }
    EXPECT_TRUE(documentation(kCategoryCount).empty());
    // every shipped file belongs to a category, and only translation tables are embedded
    for (const auto& f : std::filesystem::directory_iterator(std::string(TESSARIN_SOURCE_DIR) + "/assist/docs")) {
        EXPECT_TRUE(files.contains(f.path().filename().string())) << f.path();
    }
    for (const EmbeddedFile& f : embedded_files()) EXPECT_TRUE(f.path.starts_with("translations/")) << f.path;
}

TEST(DocumentationFiles, TheBuildRefusesABadRecordNamingItsFile) {
    // The records are compiled in by a build tool that reads them strictly: a
    // bad record stops the build with the reader's error.
    const std::string tool = std::string(TESSARIN_BINARY_DIR) + "/assist/tessarin_embed_docs";
    const std::string dir = std::string(TESSARIN_BINARY_DIR) + "/embed_docs_refused";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    for (std::size_t c = 0; c < kCategoryCount; ++c) {
        std::ofstream(dir + "/" + std::string(category_key(c)) + ".json")
            << (c == 1 ? R"([{"name": "sum", "sumary": "x"}])" : "[]");
    }
    const std::string out = dir + "/out.cpp";
    const std::string cmd = tool + " " + dir + " " + out + " 2>" + dir + "/err";
    EXPECT_NE(std::system(cmd.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(out));
    const std::string err = [&] {
        std::ifstream in(dir + "/err");
        std::ostringstream b;
        b << in.rdbuf();
        return b.str();
    }();
    EXPECT_NE(err.find("series_and_sums.json: record 0 (sum): unknown member `sumary`"), std::string::npos) << err;
}

TEST(DocumentationFiles, GeneratedFilesAreCurrent) {
    // The generator is not part of the build; this catches an input edited
    // without regenerating the files.
    const std::string dir = std::string(TESSARIN_SOURCE_DIR) + "/assist/";
    const std::string out = std::string(TESSARIN_BINARY_DIR) + "/catalog_docs_regenerated";
    TESSARIN_NEEDS(std::system("python3 --version >/dev/null 2>&1") == 0, "python3 not installed");
    const std::string cmd = "rm -rf " + out + " && python3 " + dir + "gen_catalog_docs.py " + dir +
                            "catalog_docs.in.txt " + out + " >/dev/null && diff -r " + out + " " + dir + "docs >&2";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "regenerate assist/docs with gen_catalog_docs.py";
}

TEST(DocumentationFiles, ReaderRefusesMalformedRecords) {
    const std::pair<const char*, const char*> cases[] = {
        {"{}", "not a list"},
        {"[{\"summary\": \"x\"}]", "record 0: `name` is missing"},
        {"[{\"name\": \"abs\", \"sumary\": \"x\"}]", "record 0 (abs): unknown member `sumary`"},
        {"[{\"name\": \"abs\", \"visibility\": \"hidden\"}]", "unknown visibility `hidden`"},
        {"[{\"name\": \"abs\", \"steps\": 1}]", "`steps` is not a boolean"},
        {"[{\"name\": \"abs\", \"arity_override\": [2, 1]}]", "most below least"},
        {"[{\"name\": \"abs\", \"arity_override\": [1]}]", "`arity_override` is not"},
        {"[{\"name\": \"abs\", \"variants\": [{\"params\": [{\"name\": \"x\", \"shapes\": [\"blob\"]}]}]}]",
         "record 0 (abs), form 0: parameter 0: unknown shape `blob`"},
        {"[{\"name\": \"abs\", \"variants\": [{\"params\": [{\"about\": \"x\"}]}]}]", "parameter 0: `name` is missing"},
        {"[{\"name\": \"abs\"},", "EOF"},
    };
    for (const auto& [json, message] : cases) {
        auto docs = read_function_docs(json);
        ASSERT_FALSE(docs.has_value()) << json;
        EXPECT_NE(docs.error().find(message), std::string::npos) << json << " gave: " << docs.error();
    }
    auto ok = read_function_docs(
        R"([{"name": "sum", "arity_override": [2, null], "visibility": "unknown", "variants": [{"rest": true}]}])");
    ASSERT_TRUE(ok.has_value()) << ok.error();
    EXPECT_EQ(ok->at(0).arity_override, (syntax::ArityRange{2, syntax::kUnbounded}));
    EXPECT_EQ(ok->at(0).visibility, Visibility::Unclassified);
    EXPECT_EQ(ok->at(0).variants.at(0).name, "sum");  // a form is written with the function's name by default
    EXPECT_TRUE(ok->at(0).variants.at(0).rest);
}

TEST(FunctionCatalog, HasOneSortedEntryPerCanonicalName) {
    std::set<std::string_view> canonical;
    for (const auto& f : syntax::builtin_functions()) canonical.insert(f.canonical);
    const auto& catalog = function_catalog();
    ASSERT_EQ(catalog.size(), canonical.size());
    for (std::size_t i = 0; i < catalog.size(); ++i) {
        EXPECT_TRUE(canonical.contains(catalog[i].name)) << catalog[i].name;
        if (i > 0) {
            EXPECT_LT(catalog[i - 1].name, catalog[i].name);
        }
        EXPECT_EQ(catalog[i].signatures.size(), catalog[i].variants.size());
    }
    EXPECT_EQ(&function_catalog(), &catalog);
}

TEST(FunctionCatalog, ConcurrentFirstReadersShareOneBuild) {
    std::vector<const std::vector<FunctionInfo>*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = &function_catalog(); });
    for (auto& t : threads) t.join();
    for (const auto* s : seen) EXPECT_EQ(s, seen[0]);
}

TEST(FunctionCatalog, GivenRecordsComeOutExactly) {
    const FunctionInfo& abs = entry("abs");
    EXPECT_EQ(abs.category, "Elementary functions");
    EXPECT_EQ(abs.summary, "Absolute value of a number, or modulus of a complex one.");
    EXPECT_TRUE(abs.described);
    EXPECT_EQ(abs.visibility, Visibility::Core);
    EXPECT_EQ(abs.signatures, Strings{"abs(x)"});
    EXPECT_EQ(abs.examples, (Strings{"abs(-3)", "abs(3 - 5i)"}));
    ASSERT_EQ(abs.variants.size(), 1u);
    EXPECT_EQ(abs.variants[0].params.at(0),
              (ParamInfo{"x", "The number or expression.", {{"an expression", "x^2 + 1"}}}));

    const FunctionInfo& diff = entry("diff");
    EXPECT_EQ(diff.category, "Calculus");
    EXPECT_TRUE(diff.steps);
    EXPECT_EQ(diff.summary, "Derivative of an expression with respect to one or more variables.");
    EXPECT_EQ(diff.signatures, (Strings{"diff(f, x)", "diff(f, x, n)", "diff(f, x, y)"}));
    ASSERT_EQ(diff.variants.size(), 3u);
    const VariantInfo& first = diff.variants[0];
    EXPECT_EQ(first.about, "The first derivative.");
    EXPECT_EQ(first.examples, Strings{"diff(sin(x^2), x)"});
    EXPECT_EQ(first.params.at(0),
              (ParamInfo{"f", "The expression or function to work on.", {{"an expression", "sin(x)"}}}));
    EXPECT_EQ(first.params.at(1), (ParamInfo{"x", "The variable to differentiate by.", {{"a variable", "x"}}}));
    EXPECT_EQ(diff.variants[1].about, "The derivative of order n.");
    EXPECT_EQ(diff.variants[1].params.at(2).about, "The order: how many times to differentiate.");
    EXPECT_EQ(diff.variants[2].about, "A mixed partial derivative.");
    EXPECT_EQ(diff.variants[2].params.at(1).about, "The first variable.");
    EXPECT_EQ(diff.variants[2].params.at(2).about, "The second variable.");

    const FunctionInfo& log = entry("log");
    EXPECT_EQ(log.aliases, Strings{"ln"});
    EXPECT_EQ(log.variants.at(0).about, "The natural logarithm, to base e.");
    EXPECT_TRUE(log.signatures.at(0).starts_with("ln("));

    const FunctionInfo& is_prime = entry("is_prime");
    EXPECT_EQ(is_prime.summary, "Test whether a whole number is prime.");
    EXPECT_TRUE(is_prime.described);
    EXPECT_EQ(is_prime.signatures, Strings{"is_prime(expr)"});
    EXPECT_EQ(is_prime.examples, Strings{"is_prime(x)"});

    EXPECT_EQ(entry("solve_ode").aliases, Strings{"solve_pde"});
    EXPECT_EQ(entry("numeric_solve_ode").aliases, Strings{"numeric_solve_pde"});
    EXPECT_TRUE(entry("integrate").aliases.empty());
}

TEST(FunctionCatalog, StepsAndInternalRecordsAreTheGivenOnes) {
    const std::set<std::string> steps{"diff",      "integrate", "limit",  "series",  "solve",       "linear_solve",
                                      "solve_all", "solve_ode", "det",    "inverse", "eigenvalues", "eigenvectors",
                                      "simplify",  "expand",    "factor", "apart",   "cancel",      "together"};
    const std::set<std::string> internal{"discrete_limit",
                                         "painleve_template",
                                         "cancel_together",
                                         "abs_square",
                                         "span",
                                         "compound",
                                         "condition",
                                         "hold_form",
                                         "optional",
                                         "pattern",
                                         "pattern_test",
                                         "repeated",
                                         "repeated_null",
                                         "rule",
                                         "rule_delayed",
                                         "subtract_to",
                                         "element",
                                         "inequality",
                                         "array_symbol",
                                         "at_point",
                                         "backlund_carries",
                                         "backlund_listed_shift",
                                         "backlund_omitted_shift",
                                         "blank",
                                         "blank_null_sequence",
                                         "blank_sequence",
                                         "canonical",
                                         "function_sqrt",
                                         "out",
                                         "slot_sequence",
                                         "vector_symbol"};
    std::set<std::string> got_steps, got_internal;
    for (const FunctionInfo& f : function_catalog()) {
        if (f.steps) got_steps.insert(f.name);
        if (f.visibility == Visibility::Internal) got_internal.insert(f.name);
    }
    EXPECT_EQ(got_steps, steps);
    EXPECT_EQ(got_internal, internal);
}

TEST(FunctionCatalog, FormsMadeFromTheBuiltinTable) {
    // a shipped record without summary or forms: a templated summary, forms from the entry's positions
    const FunctionInfo& data = entry("chebyshev_binomial_data");
    EXPECT_EQ(data.category, "Differential and difference equations");
    EXPECT_EQ(data.visibility, Visibility::Advanced);
    EXPECT_FALSE(data.described);
    EXPECT_EQ(data.summary, "Return the chebyshev binomial theorem record, including its stated validity conditions.");
    EXPECT_EQ(data.signatures, Strings{"chebyshev_binomial_data(integrand, integration_variable)"});
    EXPECT_EQ(data.examples, Strings{"chebyshev_binomial_data(x, x)"});
    EXPECT_EQ(entry("is_chebyshev_certificate").summary, "Test whether the argument satisfies chebyshev certificate.");

    const auto bare = [](std::string_view name) {
        FunctionDoc doc;
        doc.name = name;
        return document_function(kFallbackCategory, doc);
    };
    // an unbounded count: one form for the least count, ending in the rest argument
    const FunctionInfo sum = bare("sum");
    EXPECT_EQ(sum.category, "Language");
    EXPECT_EQ(sum.signatures, Strings{"sum(f, x = a..b, ...)"});
    EXPECT_EQ(sum.examples, Strings{"sum(x, x = 1..3)"});

    // a bounded range: one form per count, an example only for the least
    const FunctionInfo series = bare("series");
    EXPECT_EQ(series.signatures,
              (Strings{"series(f, x = a, order = n)", "series(f, x = a, order = n, side = left|right)"}));
    EXPECT_EQ(series.variants.at(0).examples, Strings{"series(x, x = 0, order = 3)"});
    EXPECT_TRUE(series.variants.at(1).examples.empty());

    // the count override of a record that the arity table does not know
    const FunctionInfo& clip = entry("clip");
    EXPECT_EQ(clip.signatures, Strings{"clip(expr)"});
    EXPECT_EQ(clip.examples, Strings{"clip(x)"});
    EXPECT_EQ(clip.summary, "");
    EXPECT_FALSE(clip.described);
    EXPECT_EQ(entry("haversine").signatures, Strings{"haversine(expr)"});
    EXPECT_EQ(entry("integer_length").signatures, Strings{"integer_length(expr)"});

    // counted from the entry's positions when neither table gives a count; unnamed ones are "expr"
    const FunctionInfo numeric = bare("numeric");
    EXPECT_EQ(numeric.signatures, Strings{"numeric(expr, digits = n)"});
    EXPECT_EQ(numeric.examples, Strings{"numeric(x, digits = 30)"});
}

TEST(DocumentFunction, GeneratesExamplesAndKeepsEachOnce) {
    static constexpr Shape bound[] = {Shape::Bound};
    static constexpr ParamDoc bound_x[] = {{"f", {}, {}}, {"x", bound, {}}};
    static constexpr ParamDoc plain_x[] = {{"f", {}, {}}, {"x", {}, {}}};
    static constexpr ParamDoc f_only[] = {{"f", {}, {}}};
    static constexpr std::string_view given[] = {"limit(x)", "limit(1/x, x = 0)"};
    static constexpr VariantDoc forms[] = {
        {"limit", bound_x, {}, {}, false}, {"limit", plain_x, "Again.", {}, false}, {"limit", f_only, {}, given, true}};
    FunctionDoc doc;
    doc.name = "limit";
    doc.variants = forms;
    const FunctionInfo info = document_function(0, doc);
    EXPECT_EQ(info.signatures, (Strings{"limit(f, x = a)", "limit(f, x = a)", "limit(f, ...)"}));
    EXPECT_EQ(info.variants[0].examples, Strings{"limit(x, x = 0)"});
    EXPECT_EQ(info.variants[2].params.at(1).label, "...");
    EXPECT_EQ(info.examples, (Strings{"limit(x, x = 0)", "limit(x)", "limit(1/x, x = 0)"}));
    EXPECT_EQ(info.summary, "");
    EXPECT_FALSE(info.described);
    EXPECT_EQ(info.category, "Calculus");

    // a form name that is no built-in: every argument plain, the example from the function's entry
    static constexpr ParamDoc two[] = {{"a", {}, {}}, {"b", {}, {}}};
    static constexpr VariantDoc odd_forms[] = {{"absolutely", two, {}, {}, false}};
    FunctionDoc odd;
    odd.name = "abs";
    odd.variants = odd_forms;
    const FunctionInfo o = document_function(7, odd);
    EXPECT_EQ(o.signatures, Strings{"absolutely(a, b)"});
    EXPECT_EQ(o.examples, Strings{"abs(x, x)"});
}

TEST(DocumentFunction, TranslatedEntryKeepsEnglishWhereTheTableIsSilent) {
    const TranslationTable table = load_translations(R"({
  "fn.diff": {"source": "0000000000000000", "variant.0.about": "La primera.", "variant.0.param.1.about": "La variable.",
              "variant.0.param.0.about": "ignored: f has no English about"},
  "fn.is_chebyshev_certificate": {"source": "0000000000000000", "summary": "¿Certificado?"}
})");
    const FunctionDoc* diff = nullptr;
    for (std::size_t c = 0; c < kCategoryCount && diff == nullptr; ++c) {
        for (const FunctionDoc& d : documentation(c)) {
            if (d.name == "diff") diff = &d;
        }
    }
    ASSERT_NE(diff, nullptr);
    const FunctionInfo t = document_function(0, *diff, &table);
    EXPECT_EQ(t.category, "Calculus");
    EXPECT_EQ(t.summary, "Derivative of an expression with respect to one or more variables.");
    EXPECT_TRUE(t.described);
    EXPECT_EQ(t.variants[0].about, "La primera.");
    EXPECT_EQ(t.variants[0].params[1].about, "La variable.");
    EXPECT_EQ(t.variants[0].params[0].about, "The expression or function to work on.");
    EXPECT_EQ(t.variants[1].about, "The derivative of order n.");

    const std::vector<FunctionInfo> all = build_catalog(&table);
    const auto it = std::find_if(all.begin(), all.end(),
                                 [](const FunctionInfo& f) { return f.name == "is_chebyshev_certificate"; });
    ASSERT_NE(it, all.end());
    EXPECT_EQ(it->summary, "¿Certificado?");
    EXPECT_FALSE(it->described);
    EXPECT_EQ(all.size(), function_catalog().size());
}

TEST(CatalogEntry, FindsNamesThroughTheirCanonicalName) {
    const auto ln = catalog_entry("ln", Language::English);
    ASSERT_TRUE(ln.has_value());
    EXPECT_EQ((*ln)->name, "log");
    EXPECT_EQ((*ln)->aliases, Strings{"ln"});
    EXPECT_TRUE((*ln)->signatures.at(0).starts_with("ln("));
    EXPECT_TRUE(ln->is_shared());
    EXPECT_EQ(&**ln, &entry("log"));
    // the embedded tables are empty, so every language gives the shared English entry
    const auto es = catalog_entry("solve_pde", Language::Spanish);
    ASSERT_TRUE(es.has_value());
    EXPECT_EQ((*es)->name, "solve_ode");
    EXPECT_TRUE(es->is_shared());
    EXPECT_FALSE(catalog_entry("no_such_function", Language::English).has_value());
    EXPECT_FALSE(catalog_entry("Sin", Language::English).has_value());
    EXPECT_FALSE(catalog_entry("", Language::English).has_value());
}

TEST(CatalogTexts, TemplatedSummariesKeywordExamplesAndGeneratedCalls) {
    const std::pair<const char*, const char*> summaries[] = {
        {"is_chebyshev_certificate", "Test whether the argument satisfies chebyshev certificate."},
        {"chebyshev_binomial_data",
         "Return the chebyshev binomial theorem record, including its stated validity conditions."},
        {"is_", "Test whether the argument satisfies ."},
        {"_data", "Return the  theorem record, including its stated validity conditions."},
        {"island", ""},
        {"is_x_data", "Test whether the argument satisfies x data."},
        {"data", ""},
        {"", ""},
    };
    for (const auto& [name, summary] : summaries) EXPECT_EQ(summary_from_template(name), summary) << name;

    const std::pair<const char*, const char*> keywords[] = {
        {"at", "0"},           {"side", "right"},      {"order", "6"},    {"domain", "real"},  {"digits", "30"},
        {"assuming", "x > 0"}, {"direction", "right"}, {"Side", "value"}, {"method", "value"},
    };
    for (const auto& [keyword, example] : keywords) EXPECT_EQ(keyword_example(keyword), example) << keyword;

    const std::pair<const char*, std::pair<std::size_t, const char*>> calls[] = {
        {"series", {2, "series(x, x = 0, order = 3)"}},
        {"series", {3, "series(x, x = 0, order = 3, side = right)"}},
        {"block", {2, "block([x], x)"}},
        {"find_root", {2, "find_root(x, x = 1..3)"}},
        {"limit", {2, "limit(x, x = 0)"}},
        {"diff", {4, "diff(x, x, x, x)"}},
        {"abs", {0, "abs()"}},
    };
    for (const auto& [name, call] : calls) {
        const auto* b = syntax::lookup_builtin(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_EQ(generated_example(*b, call.first), call.second) << name;
    }
}

}  // namespace
}  // namespace tessarin::assist
