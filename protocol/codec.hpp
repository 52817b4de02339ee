#pragma once

// The wire codec's generic readers: every readable type (booleans, numbers,
// strings, optionals, lists, maps, any value, records declared by a field
// table, enumerations with name tables, tagged records) read the same way in
// the three forms, and written back by the writers of codec_writer.hpp. See
// codec_record.hpp for declaring a record.

#include <string_view>

#include "protocol/codec_core.hpp"
#include "protocol/codec_enum.hpp"
#include "protocol/codec_record.hpp"
#include "protocol/codec_tagged.hpp"
#include "protocol/codec_writer.hpp"

namespace tessarin::protocol::codec {

/// From a parsed JSON value (consumed). Errors carry no position.
template <Readable T>
JsonResult<T> read_from_value(JsonValue v) {
    return Codec<T>::from_value(std::move(v));
}

/// From buffered content (consumed). Errors carry no position.
template <Readable T>
JsonResult<T> read_from_content(Content c) {
    return Codec<T>::from_content(std::move(c));
}

/// One value at the reader's place; the reader is left just after it.
template <Readable T>
JsonResult<T> read_from_text(JsonReader& r) {
    return Codec<T>::from_text(r);
}
template <Readable T>
JsonResult<T> read_from_str(JsonReader& r) {
    return Codec<T>::from_text(r);
}

namespace detail {
template <Readable T>
JsonResult<T> read_document(JsonReader r) {
    auto v = Codec<T>::from_text(r);
    if (!v) return v;
    if (auto e = r.end(); !e) return std::unexpected(std::move(e.error()));
    return v;
}
}  // namespace detail

/// A whole document as bytes (every string read is checked for UTF-8); only
/// white space may follow the value ("trailing characters").
template <Readable T>
JsonResult<T> read_from_text(std::string_view bytes) {
    return detail::read_document<T>(JsonReader::from_bytes(bytes));
}

/// A whole document already held as a string (an event's data, a batch or
/// history line); strings are not checked for UTF-8.
template <Readable T>
JsonResult<T> read_from_str(std::string_view text) {
    return detail::read_document<T>(JsonReader::from_str(text));
}

}  // namespace tessarin::protocol::codec
