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
/// block stay buffered, without a limit of their own (the caller bounds the body),
/// but for a long text event: once an unfinished block of `kPassFrom` bytes or
/// more opens as `data: {"type":"text","delta":"`, its delta is passed on as it
/// arrives, as text events of the pieces read so far, and what follows the
/// delta's closing quote up to the block's end is not read. A long answer then
/// streams in the memory of one piece. A delta that a line break, a bad escape
/// or the body's end cuts short ends the event with what was passed on.
class EventStream {
public:
    /// Appends `chunk` and returns the events of the blocks it completed, in order.
    std::vector<protocol::AskEvent> push(std::string_view chunk);

    /// The body has ended: what is left is read as one last block (no terminator
    /// is looked for), and the stream is left empty.
    std::vector<protocol::AskEvent> finish();

    /// From this size on, an unfinished block of one text event is passed on.
    static constexpr std::size_t kPassFrom = 64 * 1024;

private:
    /// Takes what `chunk` holds of a passed-on block and returns what is left
    /// of the chunk after the block's end (nothing while the block goes on).
    std::string_view pass_on(std::string_view chunk, std::vector<protocol::AskEvent>& events);
    /// Starts passing on the buffered block when it is a long text event.
    void try_passing(std::vector<protocol::AskEvent>& events);
    /// Adds the text event of `bytes`, a piece of a delta that holds whole
    /// escapes; false when it does not read as a JSON string's content.
    bool pass_delta(std::string_view bytes, std::vector<protocol::AskEvent>& events);

    /// Where a passed-on block is: in its delta, or after it up to its end.
    enum class Passing { no, delta, rest };
    Passing passing_ = Passing::no;
    /// Of a passed-on block: the last bytes of the delta that may begin an
    /// escape or a character the next chunk completes; after the delta, the
    /// last bytes that may begin a terminator.
    std::string held_;
    /// A piece of a delta between quotes, and its escapes read: kept for the next piece.
    std::string quoted_, scratch_;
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
