/*
 * Rejects an end of input with its own message, then lets the event's tag choose which variant
 * alternative to read.
 */
#include "protocol/ask_event.hpp"

namespace tessarin::protocol {

JsonResult<AskEvent> AskEvent::read_from_text(JsonReader& r) {
    if (r.peek_ws() < 0) return std::unexpected(r.peek_error("EOF while parsing a value"));
    auto v = codec::read_tagged_from_text<Variant>(r);
    if (!v) return std::unexpected(std::move(v.error()));
    return AskEvent{std::move(*v)};
}

}  // namespace tessarin::protocol
