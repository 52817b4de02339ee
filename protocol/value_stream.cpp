/*
 * Walks a value in the text once and builds a tree of bounded size from it, passing over what the
 * tree leaves out.
 */
#include "protocol/value_stream.hpp"

namespace tessarin::protocol::codec::value_stream {

namespace {

// How many elements or members of a container a sketch keeps: two tell one
// from more than one.
constexpr std::size_t sketch_width = 2;

JsonResult<JsonValue> sketch(JsonReader& r, bool nested) {
    const int c = r.peek_ws();
    if (c != '[' && c != '{') return parse_value(r);
    const bool array = c == '[';
    JsonValue out = array ? JsonValue::array() : JsonValue::object();
    // An inner container is skipped whole and stands as an empty one, so the recursion goes one
    // level deep at most.
    if (nested) {
        if (auto e = r.skip_value(); !e) return std::unexpected(std::move(e.error()));
        return out;
    }
    std::size_t kept = 0;
    auto keep = [&](JsonReader& reader, std::string key) -> JsonResult<void> {
        // Later entries are still walked, which leaves the reader after the container:
        // {"a":[1,2],"b":null,"c":5} gives {"a":[],"b":null}.
        if (kept == sketch_width) return reader.skip_value();
        auto value = sketch(reader, true);
        if (!value) return std::unexpected(std::move(value.error()));
        if (array) {
            out.push_back(std::move(*value));
        } else {
            // A repeated name would overwrite its member yet still raise `kept`, so names must be
            // unique.
            out[std::move(key)] = std::move(*value);
        }
        ++kept;
        return {};
    };
    auto read = array ? read_list_from_text(r, "", [&](JsonReader& reader) { return keep(reader, {}); })
                      : read_map_from_text(r, "", [&](std::string_view key, JsonReader& reader) {
                            return keep(reader, std::string(key));
                        });
    if (!read) return std::unexpected(std::move(read.error()));
    return out;
}

}  // namespace

JsonResult<JsonValue> parse_sketch(JsonReader& r) { return sketch(r, false); }

}  // namespace tessarin::protocol::codec::value_stream
