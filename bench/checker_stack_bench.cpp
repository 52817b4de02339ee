// The checker as the query command calls it: a typical text on the caller's
// stack, a text that may nest deep on a thread with the 64 MiB stack, and the
// stack that the deepest texts still checked on the caller's stack take
// (counter stack_KiB, the bytes touched of a stack filled with a pattern).
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sys/mman.h>

#include <cstring>
#include <string>
#include <string_view>

#include "assist/check.hpp"
#include "src/checker/check_bridge.hpp"

namespace {

using namespace tessarin::assist;
using tessarin::checker::run_checker;

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

void BM_RunCheckerTypical(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(run_checker("integrate(x*exp(x), x)"));
}
BENCHMARK(BM_RunCheckerTypical)->Unit(benchmark::kMicrosecond);

// Seventeen brackets: past the bound, so on the thread with the large stack.
void BM_RunCheckerOnBigStack(benchmark::State& state) {
    const std::string text = repeat("sin(", 17) + "x" + repeat(")", 17);
    for (auto _ : state) benchmark::DoNotOptimize(run_checker(text));
}
BENCHMARK(BM_RunCheckerOnBigStack)->Unit(benchmark::kMicrosecond);

struct Probe {
    std::string text;
};

void* check_probe(void* arg) {
    benchmark::DoNotOptimize(check_query(static_cast<Probe*>(arg)->text));
    return nullptr;
}

/// The bytes of stack that checking `text` touches.
std::size_t stack_used(const std::string& text) {
    constexpr std::size_t size = std::size_t{64} << 20;
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) return 0;
    auto* stack = static_cast<unsigned char*>(mapped);
    std::memset(stack, 0xA5, size);
    Probe probe{text};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack, size);
    pthread_t thread;
    std::size_t used = 0;
    if (pthread_create(&thread, &attr, check_probe, &probe) == 0) {
        pthread_join(thread, nullptr);
        std::size_t untouched = 0;
        while (untouched < size && stack[untouched] == 0xA5) ++untouched;
        used = size - untouched;
    }
    pthread_attr_destroy(&attr);
    ::munmap(mapped, size);
    return used;
}

// The deepest of a few shapes within the bounds: sixteen brackets, the rest
// of 256 bytes one chain of another nesting.
void BM_ShallowWorstCaseStack(benchmark::State& state) {
    const std::string open = repeat("sin(", 6) + repeat("[", 5) + repeat("{a: ", 5);
    const std::string close = repeat("}", 5) + repeat("]", 5) + repeat(")", 6);
    std::size_t worst = 0;
    for (auto _ : state) {
        for (std::string_view filler : {"x^", "\u221A", "not ", "-", "x -> ", "x := "}) {
            std::string text = open;
            while (text.size() + filler.size() + 1 + close.size() <= 256) text += filler;
            text += "x" + close;
            worst = std::max(worst, stack_used(text));
        }
    }
    state.counters["stack_KiB"] = static_cast<double>(worst) / 1024.0;
}
BENCHMARK(BM_ShallowWorstCaseStack)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
