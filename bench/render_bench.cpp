/*
 * Times how amounts, whole answers and bare derivations are turned into text. One generator builds
 * the steps either as a tree or as a single chain: the whole-answer case renders the tree at 100
 * and 10,000 steps, the deep case the chain at 100,000. Steps and options are built ahead of the
 * timed loops, so the time is that of rendering.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "assist/render/amounts.hpp"
#include "assist/render/query_text.hpp"

namespace {

using namespace tessarin;

protocol::Steps derivation(std::uint32_t count, bool chain) {
    protocol::Steps steps;
    steps.verified = true;
    steps.task = "integrate";
    const char* rules[] = {"integrate.substitution", "integrate.power", "integrate.simplify", "engine"};
    for (std::uint32_t i = 1; i <= count; ++i) {
        protocol::Step s;
        s.id = i;
        s.rule = rules[i % 4];
        // Step 1 stays without a parent and is the root. In the tree, steps 2 to 4 hang under 1,
        // since (4 - 1) / 4 + 1 = 1, and 5 to 8 under 2; a parent's id is always below its
        // child's.
        if (i > 1) s.parent = chain ? i - 1 : (i - 1) / 4 + 1;
        s.on.input = "x^" + std::to_string(i);
        s.to = protocol::Rendered{"y" + std::to_string(i), std::nullopt};
        s.bind["var"] = protocol::Rendered{"x", std::nullopt};
        steps.items.push_back(std::move(s));
    }
    return steps;
}

void BM_FormatAmount(benchmark::State& state) {
    double value = 12345.678;
    for (auto _ : state) {
        benchmark::DoNotOptimize(assist::format_credits(value));
        // The value moves on so that successive calls do not format the same number.
        value += 0.05;
    }
}
BENCHMARK(BM_FormatAmount);

void BM_RenderQueryText(benchmark::State& state) {
    protocol::QueryResponse response;
    response.status = protocol::Status::solved;
    response.result = protocol::Rendered{"x^2/2", "\\frac{x^2}{2}"};
    response.steps = derivation(static_cast<std::uint32_t>(state.range(0)), false);
    assist::RenderOptions options;
    using tessarin::protocol::ShowPart;
    options.sections = {ShowPart::result, ShowPart::tex, ShowPart::status, ShowPart::notes, ShowPart::steps};
    options.detail = assist::Detail::full;
    for (auto _ : state) benchmark::DoNotOptimize(assist::render_query_text(response, options));
    // Counts steps, so the reported rate is steps per second and the two sizes can be compared.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RenderQueryText)->Arg(100)->Arg(10000);

void BM_DeepChain(benchmark::State& state) {
    const protocol::Steps steps = derivation(100000, true);
    const assist::DerivationOptions options{
        .verbose = true, .why = false, .flat = false, .detail = assist::Detail::standard};
    for (auto _ : state) benchmark::DoNotOptimize(assist::render_derivation_lines(steps, options, false));
}
BENCHMARK(BM_DeepChain)->Unit(benchmark::kMillisecond);

}  // namespace
