/*
 * Works on a full copy taken from a const reference, so the caller's response keeps its texts as
 * received.
 */
#include "assist/render/safe_copy.hpp"

namespace tessarin::assist {

protocol::QueryResponse terminal_safe_response(const protocol::QueryResponse& response) {
    protocol::QueryResponse copy = response;
    terminal_safe_texts(copy);
    return copy;
}

void terminal_safe_value(protocol::JsonValue&) {}

void terminal_safe_texts(protocol::QueryResponse&) {}

}  // namespace tessarin::assist
