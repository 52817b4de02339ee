// The terminal input decoder on arbitrary bytes, fed in pieces: every byte is
// consumed (nothing stays held once the input ends), the decoder never loops,
// the events are well-formed, and how the bytes were cut, with no time between
// the pieces, never changes what they decode to.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/utf8_text.hpp"
#include "term/input_decoder.hpp"
#include "tests/fuzz/fuzz_checks.hpp"

using fuzz::require;
using tessarin::term::Event;
using tessarin::term::InputDecoder;
using tessarin::term::KeyCode;
using tessarin::term::KeyEvent;
using tessarin::term::PasteEvent;

namespace {

using namespace std::chrono_literals;

void check(const Event& event) {
    if (const auto* key = std::get_if<KeyEvent>(&event)) {
        if (key->code == KeyCode::character) {
            require(key->ch <= 0x10FFFF && (key->ch < 0xD800 || key->ch > 0xDFFF));
        } else {
            require(key->ch == 0);
        }
        require((key->code == KeyCode::function) == (key->function != 0));
        require(key->function <= 20);
    } else if (const auto* paste = std::get_if<PasteEvent>(&event)) {
        require(tessarin::platform::is_valid_utf8(paste->text));
    }
}

/// The events of `input` cut into pieces of the lengths `cuts` gives in turn,
/// each piece fed `gap` after the one before.
std::vector<Event> decode(std::string_view input, std::string_view cuts, InputDecoder::Duration gap) {
    InputDecoder decoder;
    std::vector<Event> events;
    InputDecoder::TimePoint now{};
    std::size_t k = 0;
    while (!input.empty()) {
        const std::size_t piece =
            cuts.empty() ? input.size() : 1 + static_cast<unsigned char>(cuts[k++ % cuts.size()]) % 16;
        decoder.feed(input.substr(0, piece), now);
        input.remove_prefix(std::min(piece, input.size()));
        while (auto event = decoder.next(now)) events.push_back(std::move(*event));
        now += gap;
    }
    for (auto& event : decoder.finish()) events.push_back(std::move(event));
    require(decoder.held() == 0);
    require(!decoder.deadline());
    return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte says how many of the next bytes give the cuts.
    const std::size_t cut_bytes = std::min<std::size_t>(data[0] % 8, size - 1);
    const std::string_view cuts(reinterpret_cast<const char*>(data + 1), cut_bytes);
    const std::string_view input(reinterpret_cast<const char*>(data + 1 + cut_bytes), size - 1 - cut_bytes);

    const auto whole = decode(input, {}, 0ms);
    for (const auto& event : whole) check(event);
    require(whole.size() <= input.size());
    require(decode(input, cuts.empty() ? std::string_view("\x00", 1) : cuts, 0ms) == whole);

    // With time between the pieces an ESC may settle early: other events, the
    // same guarantees.
    for (const auto& event : decode(input, cuts, 40ms)) check(event);
    return 0;
}
