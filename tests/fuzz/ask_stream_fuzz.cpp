// The body of an ask in arbitrary pieces: one byte at a time, and pieces of
// lengths drawn from the input itself (empty ones among them), give the same
// events as the whole body pushed at once; the end of the body leaves the
// stream empty.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "src/ask/event_stream.hpp"
#include "tests/fuzz/fuzz_checks.hpp"

using fuzz::require;
using tessarin::ask::EventStream;
using tessarin::protocol::AskEvent;

namespace {

void take(std::vector<AskEvent>& into, std::vector<AskEvent> events) {
    for (auto& e : events) into.push_back(std::move(e));
}

/// Pushes `body` in pieces whose lengths `next_length` gives, then ends it.
template <class Lengths>
std::vector<AskEvent> read_in_pieces(std::string_view body, Lengths next_length) {
    EventStream stream;
    std::vector<AskEvent> events;
    for (std::size_t at = 0; at < body.size();) {
        const std::size_t n = std::min(next_length(), body.size() - at);
        take(events, stream.push(body.substr(at, n)));
        at += n;
    }
    take(events, stream.finish());
    require(stream.finish().empty());
    return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto whole = read_in_pieces(body, [&] { return body.size(); });
    require(read_in_pieces(body, [] { return std::size_t{1}; }) == whole);

    // Piece lengths of 0 to 63 from a generator seeded by the body's bytes (FNV-1a).
    std::uint64_t state = 0xcbf29ce484222325u;
    for (const char c : body) state = (state ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    const auto random_length = [&] {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        return static_cast<std::size_t>(state % 64);
    };
    require(read_in_pieces(body, random_length) == whole);
    return 0;
}
