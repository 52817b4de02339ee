#pragma once

// The body of an ask, read as a stream of server-sent events: `EventStream`
// cuts the bytes into blocks in whatever pieces they arrive, `parse_event`
// reads the ask event that a block carries. Neither fails: a block without a
// readable event is passed over.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/ask_event.hpp"

namespace tessarin::ask {

/// The reader state of one response body. A block ends at the first LF LF,
/// CR LF CR LF or CR CR; nothing else ends one. The bytes of an unfinished
/// block stay buffered, without a limit of their own (the caller bounds the body).
class EventStream {
public:
    /// Appends `chunk` and returns the events of the blocks it completed, in order.
    std::vector<protocol::AskEvent> push(std::string_view chunk);

    /// The body has ended: what is left is read as one last block (no terminator
    /// is looked for), and the stream is left empty.
    std::vector<protocol::AskEvent> finish();

private:
    /// The unfinished block: the bytes after the last terminator.
    std::string buffer_;
    /// From here on a terminator may still begin in `buffer_`: earlier
    /// positions had all the bytes a terminator needs and matched none.
    std::size_t scan_ = 0;
};

/// The event that one block carries: its lower-case "data:" lines, joined with
/// LF, read as one JSON ask event with only JSON white space after it. Bytes
/// that are not UTF-8 read as U+FFFD; a lone CR stays inside its line.
std::optional<protocol::AskEvent> parse_event(std::string_view block);

}  // namespace tessarin::ask
