/*
 * Keeps a JSON value as text and answers questions about it by scanning that text. Looking up or
 * replacing a member walks the outermost object and skips over values as byte ranges. A tree is
 * built only for the member asked for, or for the whole text when `value` or a comparison with a
 * tree needs one.
 */
#include "protocol/json_text.hpp"

#include <utility>

#include "protocol/json_reader.hpp"
#include "protocol/json_value.hpp"
#include "protocol/json_writer.hpp"

namespace tessarin::protocol {

namespace {

// Calls `on_member(name, value_start, value_end)` for each member of the
// object the written text holds, until it returns false.
template <class F>
void each_member(std::string_view text, F&& on_member) {
    JsonReader r = JsonReader::from_str(text);
    if (r.peek_ws() != '{') return;
    std::string scratch;
    // The name stays valid until the next name is read: skipping a value
    // leaves `scratch` alone.
    (void)walk_object(r, scratch, [&](std::string_view name, JsonReader&) -> JsonResult<void> {
        if (auto e = r.read_colon(); !e) return e;
        r.peek_ws();
        // Taken after the white space, so the range handed on starts at the value's first byte.
        const std::size_t start = r.offset();
        if (auto e = r.skip_value(); !e) return e;
        if (!on_member(name, start, r.offset())) return std::unexpected(walk_stop());
        return {};
    });
}

}  // namespace

JsonText::JsonText() : text_("null") {}

JsonText::JsonText(const JsonValue& value) { write_json(text_, value); }

JsonText JsonText::from_written(std::string text) { return JsonText(std::move(text)); }

JsonValue JsonText::value() const {
    auto parsed = parse_json_str(text_);
    // A text that does not parse reads as null.
    return parsed ? std::move(*parsed) : JsonValue();
}

std::optional<JsonValue> JsonText::member(std::string_view name) const {
    std::optional<JsonValue> found;
    each_member(text_, [&](std::string_view key, std::size_t start, std::size_t end) {
        if (key != name) return true;
        if (auto parsed = parse_json_str(std::string_view(text_).substr(start, end - start)))
            found = std::move(*parsed);
        // Ends the walk at the match, leaving later members unread; a match that fails to parse
        // gives none.
        return false;
    });
    return found;
}

void JsonText::set_member(std::string_view name, const JsonValue& value) {
    if (!is_object()) return;
    std::string out;
    out.reserve(text_.size() + name.size() + 16);
    out.push_back('{');
    bool placed = false;
    bool first = true;
    const auto put_name = [&](std::string_view key) {
        if (!first) out.push_back(',');
        first = false;
        write_escaped_str(out, key);
        out.push_back(':');
    };
    each_member(text_, [&](std::string_view key, std::size_t start, std::size_t end) {
        put_name(key);
        if (key == name) {
            write_json(out, value);
            placed = true;
        } else {
            // Other values are copied byte for byte, unparsed: setting b to 3 in {"a":1,"b":2}
            // gives {"a":1,"b":3}.
            out.append(text_, start, end - start);
        }
        return true;
    });
    if (!placed) {
        put_name(name);
        write_json(out, value);
    }
    out.push_back('}');
    // Replaced only now, as the walk above reads `text_` and the names it gives may view it.
    text_ = std::move(out);
}

bool operator==(const JsonText& text, const JsonValue& value) { return text.value() == value; }

}  // namespace tessarin::protocol
