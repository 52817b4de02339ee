// Cost of the function catalogue: building it from the records and the
// built-in table (done once per process), reading the documentation files,
// and looking single entries up; and what the first check of a misspelt name
// pays for it.

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "assist/catalog.hpp"
#include "assist/catalog_docs_read.hpp"
#include "assist/check.hpp"
#include "syntax/builtins.hpp"

namespace {

using namespace tessarin::assist;
using Clock = std::chrono::steady_clock;

// The first check in a process that meets an unknown name builds the catalogue
// for its suggestions. Each iteration forks a child that has built nothing yet
// and checks one query there; the spelt query is the same work without the
// catalogue, so the difference of the two is what the misspelling costs. These
// two run first, before anything in this process has touched the catalogue.
void first_check_in_a_child(benchmark::State& state, std::string_view query) {
    for (auto _ : state) {
        const pid_t child = fork();
        if (child == 0) {
            const CheckReport report = check_query(query);
            _exit(report.diagnostics.empty() ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status)) state.SkipWithError("the child did not finish");
    }
}
void BM_FirstCheckMisspeltName(benchmark::State& state) { first_check_in_a_child(state, "integrat(x, x)"); }
BENCHMARK(BM_FirstCheckMisspeltName)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_FirstCheckSpeltName(benchmark::State& state) { first_check_in_a_child(state, "integrate(x, x)"); }
BENCHMARK(BM_FirstCheckSpeltName)->Unit(benchmark::kMillisecond)->UseRealTime();

// The catalogue as every bare record would make it: one entry per canonical
// name, all from the built-in table, sorted as build_catalog sorts.
std::vector<FunctionInfo> build_bare_catalog() {
    std::vector<FunctionInfo> out;
    for (const auto& f : tessarin::syntax::builtin_functions()) {
        if (f.canonical != f.name) continue;  // an alias: its function has its own entry
        FunctionDoc bare;
        bare.name = f.canonical;
        out.push_back(document_function(kFallbackCategory, bare));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const FunctionInfo& a, const FunctionInfo& b) { return a.name < b.name; });
    return out;
}

// Building from the full records against building from bare records only, in
// the same run: the iteration time is the full build; "ratio" is full / bare.
void BM_BuildFullOverBare(benchmark::State& state) {
    for (std::size_t c = 0; c < kCategoryCount; ++c) benchmark::DoNotOptimize(documentation(c).data());
    double full = 0, bare = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto catalog = build_catalog(nullptr);
        const auto t1 = Clock::now();
        auto plain = build_bare_catalog();
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(catalog.data());
        benchmark::DoNotOptimize(plain.data());
        const double f = std::chrono::duration<double>(t1 - t0).count();
        full += f;
        bare += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(f);
    }
    state.counters["bare_ms"] = benchmark::Counter(bare * 1e3 / static_cast<double>(state.iterations()));
    state.counters["ratio"] = benchmark::Counter(bare > 0 ? full / bare : 0);
}
BENCHMARK(BM_BuildFullOverBare)->Unit(benchmark::kMillisecond)->UseManualTime();

// The whole catalogue, with the documentation files already read.
void BM_BuildCatalog(benchmark::State& state) {
    for (std::size_t c = 0; c < kCategoryCount; ++c) benchmark::DoNotOptimize(documentation(c).data());
    for (auto _ : state) {
        auto catalog = build_catalog(nullptr);
        benchmark::DoNotOptimize(catalog.data());
    }
}
BENCHMARK(BM_BuildCatalog)->Unit(benchmark::kMillisecond);

// Reading the shipped documentation files strictly, as the build does.
void BM_ReadShippedDocumentation(benchmark::State& state) {
    std::vector<std::string> files;
    for (std::size_t c = 0; c < kCategoryCount; ++c) {
        std::ifstream in(fmt::format("{}/assist/docs/{}.json", TESSARIN_SOURCE_DIR, category_key(c)), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files.push_back(bytes.str());
    }
    for (auto _ : state) {
        for (const std::string& json : files) {
            auto docs = read_function_docs(json);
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
