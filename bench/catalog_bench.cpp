// Cost of the function catalogue: building it from the records and the
// built-in table (done once per process), reading the documentation files,
// and looking single entries up.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "assist/catalog.hpp"
#include "assist/catalog_data.hpp"
#include "syntax/builtins.hpp"

namespace {

using namespace tessarin::assist;

// The whole catalogue, with the documentation files already read.
void BM_BuildCatalog(benchmark::State& state) {
    for (std::size_t c = 0; c < kCategoryCount; ++c) benchmark::DoNotOptimize(documentation(c).data());
    for (auto _ : state) {
        auto catalog = build_catalog(nullptr);
        benchmark::DoNotOptimize(catalog.data());
    }
}
BENCHMARK(BM_BuildCatalog)->Unit(benchmark::kMillisecond);

// Reading the shipped documentation files, as the first reader does.
void BM_ReadShippedDocumentation(benchmark::State& state) {
    for (auto _ : state) {
        for (std::size_t c = 0; c < kCategoryCount; ++c) {
            auto docs = read_function_docs(embedded_file(fmt::format("docs/{}.json", category_key(c))));
            benchmark::DoNotOptimize(docs);
        }
    }
}
BENCHMARK(BM_ReadShippedDocumentation)->Unit(benchmark::kMillisecond);

// Reading a documentation set the size of a complete one: a record for every
// canonical name, about half of them with a form of two arguments and examples.
void BM_ReadFullSizeDocumentation(benchmark::State& state) {
    std::string json = "[";
    std::size_t i = 0;
    std::string_view last;
    for (const auto& f : tessarin::syntax::builtin_functions()) {
        if (f.canonical == last) continue;
        last = f.canonical;
        if (i > 0) json += ",\n";
        json +=
            fmt::format(R"({{"name": "{}", "summary": "A summary of about this many words, written for the listing.")",
                        f.canonical);
        if (i % 5 < 3) {
            json += fmt::format(
                R"j(, "variants": [{{"about": "What this form does.", "params": [{{"name": "f", "shapes": ["expr"], "about": "The expression."}}, {{"name": "x", "shapes": ["variable"]}}], "examples": ["{0}(sin(x), x)", "{0}(x^2, x)"]}}])j",
                f.canonical);
        }
        json += "}";
        ++i;
    }
    json += "]";
    for (auto _ : state) {
        auto docs = read_function_docs(json);
        benchmark::DoNotOptimize(docs);
    }
    state.counters["bytes"] = static_cast<double>(json.size());
}
BENCHMARK(BM_ReadFullSizeDocumentation)->Unit(benchmark::kMillisecond);

void BM_CatalogEntry(benchmark::State& state) {
    benchmark::DoNotOptimize(function_catalog().data());
    for (auto _ : state) {
        for (std::string_view name : {"ln", "diff", "zeta", "no_such_name"}) {
            auto e = catalog_entry(name, Language::English);
            benchmark::DoNotOptimize(e);
        }
    }
}
BENCHMARK(BM_CatalogEntry);

}  // namespace
