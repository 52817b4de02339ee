// The credential's mask on the largest answer the client takes: a body just
// under 16 MiB of about a million strings and member names, each masked as
// the JSON copy masks it, beside copying each string (what a text without
// the key should cost); the whole body copied as JSON with and without the
// mask, and read and written as `--json` does; and an ask's answer text of
// 12 MiB masked as it streams in pieces of 1 KiB and 64 KiB, beside copying
// the pieces. The mask's search is built once, as the program builds it; one
// row builds it for every string, for scale.
#include <benchmark/benchmark.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/secret_mask.hpp"
#include "protocol/answer_index.hpp"
#include "protocol/json_copy.hpp"
#include "protocol/json_reader.hpp"

namespace {

using namespace tessarin;

constexpr std::string_view kMaskKey = "tsk_bench_0123456789abcdefghijklmnop";
constexpr std::size_t kMaskBodyCap = std::size_t{16} << 20;

// An answer of small steps with short texts, the most strings per byte a
// derivation has, to just under the cap, written as the service writes one:
// fractions, text past ASCII, strings with escapes. The key stands in it
// nowhere, or (`keyed`) once, in the middle.
std::string service_body(bool keyed) {
    std::string s = R"({"id":"q_bench","status":"solved","result":{"input":"x^2/2","tex":"\\frac{x^{2}}{2}"},)"
                    R"("effort":{"level":"standard","cut":false},"steps":{"verified":true,"items":[)";
    const std::string tail = R"(]},"steps_available":true,"usage":{"credits":0.4,"balance":987.25}})";
    const char* const rules[] = {"power_rule", "integrate.parts", "chain", "sum", "sin_cos", "limit"};
    // Plain ASCII, text past ASCII, escapes.
    const char* const words[] = {"step ", "∫ dx, x ≠ 0, step ", R"(say \"u\"\nthen step )", "π/2 − step "};
    // Room for the key where it stands.
    const std::size_t cap = kMaskBodyCap - (keyed ? kMaskKey.size() + 1 : 0);
    std::string item;
    for (std::size_t i = 1;; ++i) {
        item = (i > 1 ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + R"(,"rule":")" + rules[i % 6] +
               R"(","on":{"input":"x^)" + std::to_string(i % 97) + R"( + 3*x","tex":"x^{)" + std::to_string(i % 89) +
               R"(}"},"explanation":{"text":")" + words[i % 4] + std::to_string(i) + R"("}})";
        if (s.size() + item.size() + tail.size() > cap) break;
        s += item;
    }
    if (keyed) s.insert(s.find(R"("text":")", s.size() / 2) + 8, std::string(kMaskKey) + " ");
    return s + tail;
}

const std::string& many_strings_body() {
    static const std::string body = service_body(false);
    return body;
}

// Every string and member name of the body, as the copy reads them.
const std::vector<std::string>& body_strings() {
    static const std::vector<std::string> strings = [] {
        std::vector<std::string> all;
        const protocol::JsonStringMap gather = [&all](std::string_view text) {
            all.emplace_back(text);
            return std::string(text);
        };
        (void)protocol::compact_json_copy(many_strings_body(), gather);
        (void)protocol::json_names_kept(many_strings_body(), gather);
        return all;
    }();
    return strings;
}

void count_strings(benchmark::State& state) {
    state.counters["strings"] = static_cast<double>(body_strings().size());
    std::size_t bytes = 0;
    for (const auto& text : body_strings()) bytes += text.size();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// Each string copied (Arg 0), masked with the search built once (1), or
// with a search built for each (2).
void BM_EveryString(benchmark::State& state) {
    const platform::SecretMask mask(kMaskKey);
    const auto way = state.range(0);
    const auto one = [&](const std::string& text) {
        if (way == 0) return std::string(text);
        return way == 1 ? mask(text) : platform::mask_secret(text, kMaskKey);
    };
    const std::vector<std::string>& strings = body_strings();
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const auto& text : strings) bytes += one(text).size();
        benchmark::DoNotOptimize(bytes);
    }
    count_strings(state);
}
BENCHMARK(BM_EveryString)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

const std::string& keyed_body() {
    static const std::string body = service_body(true);
    return body;
}

// The body copied with the mask on every string (Arg 1) or with none (0),
// or as `--json` writes it (2): the text asked first whether its masked copy
// is itself, which it is for the body without the key (second Arg 0) and
// not for the one that echoes it (1).
void BM_JsonCopyOfTheBody(benchmark::State& state) {
    const std::string& body = state.range(1) != 0 ? keyed_body() : many_strings_body();
    const platform::SecretMask mask(kMaskKey);
    protocol::JsonStringMap map;
    if (state.range(0) != 0) map = [&mask](std::string_view text) { return mask(text); };
    for (auto _ : state) {
        std::size_t bytes = 0;
        std::string out;
        if (state.range(0) == 2 && protocol::masked_copy(body, false, mask) == protocol::MaskedCopy::as_it_stands) {
            benchmark::DoNotOptimize(bytes += body.size());
            continue;
        }
        if (protocol::json_names_kept(body, map)) {
            protocol::copy_json_text(body, false, map, out, 64 * 1024, [&bytes](std::string& piece) {
                bytes += piece.size();
                piece.clear();
                return true;
            });
        }
        benchmark::DoNotOptimize(bytes += out.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_JsonCopyOfTheBody)->Args({0, 0})->Args({1, 0})->Args({2, 0})->Args({2, 1})->Unit(benchmark::kMillisecond);

// What `--json --steps` does with the body once it has come, the key echoed
// nowhere (Arg 0) or once (1): the answer read with its lists left in the
// text, how its masked copy comes out told beside, and the copy written.
void BM_JsonOfTheAnswer(benchmark::State& state) {
    const std::string& body = state.range(0) != 0 ? keyed_body() : many_strings_body();
    const platform::SecretMask mask(kMaskKey);
    const protocol::JsonStringMap map = [&mask](std::string_view text) { return mask(text); };
    for (auto _ : state) {
        std::string text = body;
        std::optional<protocol::MaskedCopy> copy;
        const protocol::TextWork beside = [&copy, &mask](std::string_view whole) {
            const protocol::MaskedCopy found = protocol::masked_copy(whole, false, mask);
            return std::function<void()>([&copy, found] { copy = found; });
        };
        auto indexed = protocol::read_indexed_answer(text, false, beside);
        std::size_t bytes = 0;
        if (copy == protocol::MaskedCopy::as_it_stands) {
            bytes = indexed->index->text.size();
        } else {
            std::string merged, out;
            const std::string_view named = protocol::json_names_mapped(indexed->index->text, map, merged);
            protocol::copy_json_text(named, false, map, out, 64 * 1024, [&bytes](std::string& piece) {
                bytes += piece.size();
                piece.clear();
                return true;
            });
            bytes += out.size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_JsonOfTheAnswer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// An ask's answer text of 12 MiB, words and formulas without the key.
const std::string& answer_text() {
    static const std::string text = [] {
        const std::string words = "The integral of x^2 + 3*x is x^3/3 + 3*x^2/2 + C; check it by differentiating. ";
        std::string s;
        while (s.size() < (std::size_t{12} << 20)) s += words;
        return s;
    }();
    return text;
}

// Masked as it streams, in pieces of Arg bytes (Arg 1 of the second: with the
// mask, else copied).
void BM_StreamedAnswerText(benchmark::State& state) {
    const std::string& text = answer_text();
    const auto piece = static_cast<std::size_t>(state.range(0));
    const bool masked = state.range(1) != 0;
    const platform::SecretMask secret(kMaskKey);
    for (auto _ : state) {
        platform::StreamMask mask(secret);
        std::string kept;
        for (std::size_t at = 0; at < text.size(); at += piece) {
            const std::string_view part = std::string_view(text).substr(at, piece);
            kept += masked ? mask.push(part) : std::string(part);
        }
        kept += mask.finish();
        benchmark::DoNotOptimize(kept.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_StreamedAnswerText)
    ->Args({1024, 0})
    ->Args({1024, 1})
    ->Args({64 * 1024, 0})
    ->Args({64 * 1024, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
