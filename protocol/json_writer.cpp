/*
 * Writes a JsonValue tree as JSON text, either compact or indented. Both forms recurse over
 * objects and arrays, one call per nesting level, and share write_scalar for everything else. Text
 * is appended to the caller's string, which is never cleared; the to_ forms start from an empty
 * one.
 */
#include "protocol/json_writer.hpp"

namespace tessarin::protocol {

namespace {

// Expects containers to be handled by the caller: an object or array passed here would come out as
// null.
void write_scalar(std::string& out, const JsonValue& v) {
    using T = JsonValue::value_t;
    switch (v.type()) {
        case T::boolean:
            out.append(v.get_ref<const JsonValue::boolean_t&>() ? "true" : "false");
            break;
        case T::number_unsigned:
            // The stored number type selects the formatter, so a float holding a whole value still
            // goes through write_f64.
            write_u64(out, v.get_ref<const JsonValue::number_unsigned_t&>());
            break;
        case T::number_integer:
            write_i64(out, v.get_ref<const JsonValue::number_integer_t&>());
            break;
        case T::number_float:
            write_f64(out, v.get_ref<const JsonValue::number_float_t&>());
            break;
        case T::string:
            write_escaped_str(out, v.get_ref<const JsonValue::string_t&>());
            break;
        default:
            out.append("null");
            break;  // null, and kinds our reader never builds
    }
}

void write_compact(std::string& out, const JsonValue& v) {
    if (v.is_object()) {
        out.push_back('{');
        bool first = true;
        for (const auto& [key, member] : v.get_ref<const JsonValue::object_t&>()) {
            // The comma goes before each member but the first, so none trails the last one.
            if (!first) out.push_back(',');
            first = false;
            write_escaped_str(out, key);
            out.push_back(':');
            write_compact(out, member);
        }
        out.push_back('}');
    } else if (v.is_array()) {
        out.push_back('[');
        bool first = true;
        for (const auto& element : v.get_ref<const JsonValue::array_t&>()) {
            if (!first) out.push_back(',');
            first = false;
            write_compact(out, element);
        }
        out.push_back(']');
    } else {
        write_scalar(out, v);
    }
}

// Breaks the line and indents the new one. The very first line is never indented, since no newline
// precedes it.
void newline(std::string& out, std::string_view indent, std::size_t level) {
    out.push_back('\n');
    for (std::size_t i = 0; i < level; ++i) out.append(indent);
}

void write_pretty(std::string& out, const JsonValue& v, std::string_view indent, std::size_t level) {
    if (v.is_object()) {
        const auto& obj = v.get_ref<const JsonValue::object_t&>();
        // Without this early return an empty object would be split over two lines by the newline
        // before the closing brace.
        if (obj.empty()) {
            out.append("{}");
            return;
        }
        out.push_back('{');
        bool first = true;
        for (const auto& [key, member] : obj) {
            if (!first) out.push_back(',');
            first = false;
            // Children sit one level deeper than their brackets. With a two-space indent,
            // {"a":[1]} puts "a" after two spaces, 1 after four, the ] after two and the final }
            // at the margin.
            newline(out, indent, level + 1);
            write_escaped_str(out, key);
            out.append(": ");
            write_pretty(out, member, indent, level + 1);
        }
        newline(out, indent, level);
        out.push_back('}');
    } else if (v.is_array()) {
        const auto& arr = v.get_ref<const JsonValue::array_t&>();
        if (arr.empty()) {
            out.append("[]");
            return;
        }
        out.push_back('[');
        bool first = true;
        for (const auto& element : arr) {
            if (!first) out.push_back(',');
            first = false;
            newline(out, indent, level + 1);
            write_pretty(out, element, indent, level + 1);
        }
        newline(out, indent, level);
        out.push_back(']');
    } else {
        write_scalar(out, v);
    }
}

}  // namespace

void write_json(std::string& out, const JsonValue& value) { write_compact(out, value); }

std::string to_json_text(const JsonValue& value) {
    std::string out;
    write_compact(out, value);
    return out;
}

void write_json_pretty(std::string& out, const JsonValue& value, std::string_view indent) {
    // Level 0 means later lines are indented from the margin, whatever out already holds on its
    // current line. No newline follows the last bracket.
    write_pretty(out, value, indent, 0);
}

std::string to_json_pretty_text(const JsonValue& value, std::string_view indent) {
    std::string out;
    write_pretty(out, value, indent, 0);
    return out;
}

}  // namespace tessarin::protocol
