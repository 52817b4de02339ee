#pragma once

// The decoder of what terminals send: bytes in, key, mouse, paste and focus
// events out. It does no I/O and reads no clock: the caller passes the time
// with every call, so the wait that tells a lone Esc from an Alt-key is tested
// without sleeping.
//
//     InputDecoder decoder;
//     decoder.feed(bytes, clock.now());
//     while (auto event = decoder.next(clock.now())) handle(*event);
//     // nothing more: poll the terminal until decoder.deadline() at the latest
//
// Bytes that may still start a longer sequence (ESC, ESC [, a partial CSI or
// UTF-8 character) stay held until more bytes come or `escape_wait` has passed
// since the last feed. A bracketed paste is held until its end marker, however
// long and however split, and is never decoded as keys. Bytes that form no
// event (unknown sequences, stray continuation bytes) are consumed and dropped.

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "term/event.hpp"

namespace tessarin::term {

class InputDecoder {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    /// How long an ESC (or ESC [, ESC O) waits for the rest of a sequence:
    /// terminals send a sequence in one write, a person types slower.
    static constexpr Duration escape_wait = std::chrono::milliseconds(30);

    /// Appends bytes read from the terminal at `now`.
    void feed(std::string_view bytes, TimePoint now);

    /// The next decided event, or none while the held bytes may still grow.
    std::optional<Event> next(TimePoint now);

    /// When `next` will settle the held bytes without further input; none when
    /// nothing is held (or an open paste waits for its end marker).
    std::optional<TimePoint> deadline() const;

    /// Settles every held byte as if the input had ended: an open paste is
    /// delivered with what it has. Leaves the decoder empty.
    std::vector<Event> finish();

    /// Bytes not yet turned into an event (an open paste's text included).
    std::size_t held() const { return buffer_.size() - pos_ + paste_.size(); }

private:
    std::optional<Event> take(bool settle, bool finishing);
    std::optional<Event> take_paste(bool finishing);

    std::deque<Event> ready_;
    std::string buffer_;
    std::size_t pos_ = 0;
    TimePoint last_feed_{};
    bool in_paste_ = false;
    std::string paste_;
};

}  // namespace tessarin::term
