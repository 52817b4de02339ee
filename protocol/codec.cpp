/*
 * Reads typed values from JSON held in three forms: a parsed tree, the reader's text and buffered
 * `Content`. Scalars are read straight from any of the three, while `ContentBuilder` buffers whole
 * values from text, and trees and `Content` convert into each other. The error helpers at the top
 * give the three routes the same wording, and a failure goes up through `JsonResult` to the
 * caller. Conversions that take an rvalue may move strings out of it, so a source is spent after
 * one call. `Content` made from text may point into the reader's input, which must then outlive
 * it.
 */
#include <cmath>
#include <limits>

#include "platform/utf8_text.hpp"
#include "protocol/codec_core.hpp"
#include "protocol/json_copy.hpp"
#include "protocol/json_writer.hpp"
#include "protocol/value_excerpt.hpp"

namespace tessarin::protocol::codec {

namespace {

// Copies the name whole, neither shortened nor escaped, which suits the short names a record
// declares. The unknown-name errors quote the received name through `backticked_excerpt` instead.
std::string backticked(std::string_view name) {
    std::string out = "`";
    out.append(name);
    out.push_back('`');
    return out;
}

// Two overloads, so that a number prints with its own signedness: 18446744073709551615 passed
// through the signed one would read as -1.
std::string integer_text(std::uint64_t u) { return "integer `" + std::to_string(u) + "`"; }
std::string integer_text(std::int64_t i) { return "integer `" + std::to_string(i) + "`"; }
std::string float_text(double f) { return "floating point `" + format_f64(f) + "`"; }

using platform::append_utf8;

}  // namespace

// ---- errors -------------------------------------------------------------

JsonError invalid_type(std::string_view found, std::string_view what) {
    // For input of the wrong kind, such as a string where a number belongs. A number of the right
    // kind but out of range goes to `invalid_value`.
    return JsonError::data("invalid type: " + std::string(found) + ", expected " + std::string(what));
}

// For input of an accepted kind whose value does not fit: 9223372036854775808 read as a signed
// 64-bit number gives "invalid value: integer `9223372036854775808`, expected i64".
JsonError invalid_value(std::string_view found, std::string_view what) {
    return JsonError::data("invalid value: " + std::string(found) + ", expected " + std::string(what));
}

// `what` is a full phrase, not a number: two elements where none may stand give "invalid length 2,
// expected 0 elements in sequence".
JsonError invalid_length_error(std::size_t n, std::string_view what) {
    return JsonError::data("invalid length " + std::to_string(n) + ", expected " + std::string(what));
}

JsonError missing_field_error(std::string_view name) { return JsonError::data("missing field " + backticked(name)); }

JsonError duplicate_field_error(std::string_view name) {
    return JsonError::data("duplicate field " + backticked(name));
}

// The wording depends on the count: none gives "no fields", two give "`a` or `b`", and three give
// "one of `a`, `b`, `c`". Names appear in the order of the span.
std::string format_names(std::span<const std::string_view> names) {
    if (names.empty()) return "no fields";
    if (names.size() == 1) return backticked(names[0]);
    if (names.size() == 2) return backticked(names[0]) + " or " + backticked(names[1]);
    std::string out = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out.append(", ");
        out.append(backticked(names[i]));
    }
    return out;
}

namespace {

// A name that came with the data, which may be of any length.
std::string backticked_excerpt(std::string_view name) {
    std::string out;
    write_quoted_excerpt(out, name, '`');
    return out;
}

}  // namespace

// A record that declares no fields passes an empty span, and the message then ends in "expected no
// fields".
JsonError unknown_field_error(std::string_view name, std::span<const std::string_view> expected) {
    return JsonError::data("unknown field " + backticked_excerpt(name) + ", expected " + format_names(expected));
}

JsonError unknown_variant_error(std::string_view name, std::span<const std::string_view> expected) {
    return JsonError::data("unknown variant " + backticked_excerpt(name) + ", expected " + format_names(expected));
}

// One is the sole singular; zero takes the plural, as in "0 elements in sequence".
std::string elements_in_sequence(std::size_t n) {
    return n == 1 ? std::string("1 element in sequence") : std::to_string(n) + " elements in sequence";
}

// Gives the "found" half of an error message. Integer widths are not told apart, so a `u8` and a
// `u64` holding 5 both read "integer `5`". Lists and maps are named by kind alone, which is why an
// emptied one from `content_kind_from_text` describes just as well as a full one.
std::string describe_content(const Content& c) {
    using K = Content::Kind;
    switch (c.kind()) {
        case K::boolean:
            return c.as_bool() ? "boolean `true`" : "boolean `false`";
        case K::u8:
        case K::u16:
        case K::u32:
        case K::u64:
            return integer_text(c.as_unsigned());
        case K::i8:
        case K::i16:
        case K::i32:
        case K::i64:
            return integer_text(c.as_signed());
        case K::f32:
        case K::f64:
            return float_text(c.as_float());
        case K::character: {
            std::string out = "character `";
            append_utf8(out, c.as_char());
            out.push_back('`');
            return out;
        }
        case K::string:
        case K::str: {
            std::string out = "string ";
            write_quoted_excerpt(out, c.as_text());
            return out;
        }
        case K::byte_buf:
        case K::bytes:
            return "byte array";
        case K::none:
        case K::some:
            return "Option value";
        case K::unit:
            return "null";
        case K::newtype:
            return "newtype struct";
        case K::seq:
            return "sequence";
        case K::map:
            return "map";
    }
    // The switch has no default case, so this is reached just for a kind outside the ones listed
    // above.
    return "null";
}

// ---- whole numbers --------------------------------------------------------

namespace detail {

namespace {
// `max` is inclusive: with a `max` of 255, 255 passes and 256 is an invalid value. `word` is the
// type name shown after "expected".
JsonResult<std::uint64_t> check_unsigned(std::uint64_t u, std::uint64_t max, std::string_view word) {
    if (u > max) return std::unexpected(invalid_value(integer_text(u), word));
    return u;
}
}  // namespace

JsonResult<std::uint64_t> unsigned_from_value(const JsonValue& v, std::uint64_t max, std::string_view word) {
    // This test must come first: nlohmann's `is_number_integer` is true for unsigned numbers too,
    // and fetching a large one as signed would change its value.
    if (v.is_number_unsigned()) return check_unsigned(v.get<std::uint64_t>(), max, word);
    if (v.is_number_integer()) {
        // Trees built in code may hold a non-negative number as signed.
        const auto i = v.get<std::int64_t>();
        if (i >= 0) return check_unsigned(static_cast<std::uint64_t>(i), max, word);
        // A negative number is an invalid value rather than an invalid type, since it is a whole
        // number that is out of range. A float ends below as an invalid type, even 3.0.
        return std::unexpected(invalid_value(integer_text(i), word));
    }
    return std::unexpected(invalid_type(describe_value(v), word));
}

JsonResult<std::uint64_t> unsigned_from_text(JsonReader& r, std::uint64_t max, std::string_view word) {
    const int c = r.peek_ws();
    // The first byte is checked without consuming it, so that anything that cannot start a number,
    // the end of input (-1) included, is reported as a wrong type instead of a malformed number.
    if (c != '-' && !(c >= '0' && c <= '9')) return std::unexpected(r.invalid_type(word));
    auto n = r.read_number();
    if (!n) return std::unexpected(std::move(n.error()));
    switch (n->kind) {
        case JsonNumber::Kind::u64:
            if (n->u > max) return std::unexpected(r.data_error(invalid_value(integer_text(n->u), word).message));
            return n->u;
        case JsonNumber::Kind::i64:
            // Refused whatever its value, so this relies on the reader reporting non-negative
            // whole numbers as `u64` and keeping `i64` for negative ones.
            return std::unexpected(r.data_error(invalid_value(integer_text(n->i), word).message));
        case JsonNumber::Kind::f64:
            break;
    }
    // Reached by numbers the reader reports as floating point. They are refused even when they are
    // whole, as no conversion is tried.
    return std::unexpected(r.data_error(invalid_type(float_text(n->f), word).message));
}

JsonResult<std::uint64_t> unsigned_from_content(const Content& c, std::uint64_t max, std::string_view word) {
    if (c.is_unsigned()) return check_unsigned(c.as_unsigned(), max, word);
    if (c.is_signed()) {
        // The sign is checked before the cast, because -1 cast to unsigned would become
        // 18446744073709551615 and be reported as that number.
        if (c.as_signed() < 0) return std::unexpected(invalid_value(integer_text(c.as_signed()), word));
        return check_unsigned(static_cast<std::uint64_t>(c.as_signed()), max, word);
    }
    return std::unexpected(invalid_type(describe_content(c), word));
}

}  // namespace detail

namespace {
constexpr std::string_view i64_word = "i64";
// Held as unsigned so that comparing it with a `u64` needs no sign conversion; a larger value
// would turn negative in the casts below.
constexpr auto i64_max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
}  // namespace

JsonResult<std::int64_t> Codec<std::int64_t>::from_value(JsonValue&& v) {
    // Unsigned numbers are taken first, as `is_number_integer` accepts them as well and would skip
    // the range check. 9223372036854775807 passes and the next number up is refused.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > i64_max) return std::unexpected(invalid_value(integer_text(u), i64_word));
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    return std::unexpected(invalid_type(describe_value(v), i64_word));
}

// Unlike the unsigned reader, this takes both integer kinds: `u64` after a range check and `i64`
// as it is. A floating point number leaves the switch and is refused as a wrong type.
JsonResult<std::int64_t> Codec<std::int64_t>::from_text(JsonReader& r) {
    const int c = r.peek_ws();
    if (c != '-' && !(c >= '0' && c <= '9')) return std::unexpected(r.invalid_type(i64_word));
    auto n = r.read_number();
    if (!n) return std::unexpected(std::move(n.error()));
    switch (n->kind) {
        case JsonNumber::Kind::u64:
            if (n->u > i64_max)
                return std::unexpected(r.data_error(invalid_value(integer_text(n->u), i64_word).message));
            return static_cast<std::int64_t>(n->u);
        case JsonNumber::Kind::i64:
            return n->i;
        case JsonNumber::Kind::f64:
            break;
    }
    return std::unexpected(r.data_error(invalid_type(float_text(n->f), i64_word).message));
}

// A signed value of whatever width fits as it stands, so the unsigned branch alone needs the range
// check.
JsonResult<std::int64_t> Codec<std::int64_t>::from_content(Content&& c) {
    if (c.is_signed()) return c.as_signed();
    if (c.is_unsigned()) {
        if (c.as_unsigned() > i64_max) return std::unexpected(invalid_value(integer_text(c.as_unsigned()), i64_word));
        return static_cast<std::int64_t>(c.as_unsigned());
    }
    return std::unexpected(invalid_type(describe_content(c), i64_word));
}

// ---- booleans, floats, strings ------------------------------------------

JsonResult<bool> Codec<bool>::from_value(JsonValue&& v) {
    // Nothing is coerced: 0, 1 and "true" as a string are all wrong types.
    if (v.is_boolean()) return v.get<bool>();
    return std::unexpected(invalid_type(describe_value(v), expecting));
}

JsonResult<bool> Codec<bool>::from_text(JsonReader& r) {
    const int c = r.peek_ws();
    if (c == 't' || c == 'f') {
        // The peeked letter is consumed here, so `read_ident` has to match just the rest: `t` then
        // "rue". `c` still holds the letter and gives the result.
        r.bump();
        if (auto e = r.read_ident(c == 't' ? "rue" : "alse"); !e) return std::unexpected(std::move(e.error()));
        return c == 't';
    }
    return std::unexpected(r.invalid_type(expecting));
}

JsonResult<bool> Codec<bool>::from_content(Content&& c) {
    if (c.kind() == Content::Kind::boolean) return c.as_bool();
    return std::unexpected(invalid_type(describe_content(c), expecting));
}

// Whole numbers are accepted where a double is expected. Above 2^53 they may be rounded:
// 9007199254740993 becomes 9007199254740992.
JsonResult<double> Codec<double>::from_value(JsonValue&& v) {
    if (v.is_number_float()) return v.get<double>();
    if (v.is_number_unsigned()) return static_cast<double>(v.get<std::uint64_t>());
    if (v.is_number_integer()) return static_cast<double>(v.get<std::int64_t>());
    return std::unexpected(invalid_type(describe_value(v), expecting));
}

// Accepts each of the reader's number kinds, so `2` and `2.0` both give 2.0. What cannot start a
// number is turned away before the reader consumes it.
JsonResult<double> Codec<double>::from_text(JsonReader& r) {
    const int c = r.peek_ws();
    if (c != '-' && !(c >= '0' && c <= '9')) return std::unexpected(r.invalid_type(expecting));
    auto n = r.read_number();
    if (!n) return std::unexpected(std::move(n.error()));
    switch (n->kind) {
        case JsonNumber::Kind::u64:
            return static_cast<double>(n->u);
        case JsonNumber::Kind::i64:
            return static_cast<double>(n->i);
        case JsonNumber::Kind::f64:
            break;
    }
    return n->f;
}

JsonResult<double> Codec<double>::from_content(Content&& c) {
    if (c.is_float()) return c.as_float();
    if (c.is_unsigned()) return static_cast<double>(c.as_unsigned());
    if (c.is_signed()) return static_cast<double>(c.as_signed());
    return std::unexpected(invalid_type(describe_content(c), expecting));
}

JsonResult<std::string> Codec<std::string>::from_value(JsonValue&& v) {
    // Moves the string out of the tree instead of copying it, which leaves the tree's own string
    // unspecified.
    if (v.is_string()) return std::move(v.get_ref<std::string&>());
    return std::unexpected(invalid_type(describe_value(v), expecting));
}

JsonResult<std::string> Codec<std::string>::from_text(JsonReader& r) {
    if (r.peek_ws() != '"') return std::unexpected(r.invalid_type(expecting));
    std::string scratch;
    auto s = r.read_string(scratch);
    if (!s) return std::unexpected(std::move(s.error()));
    // `read_string` returns a view either of the input or of `scratch`. In the second case the
    // buffer itself is returned, which spares a copy and relies on the view covering all of it. A
    // view of the input has to be copied.
    if (s->data() == scratch.data()) return scratch;
    return std::string(*s);
}

JsonResult<std::string> Codec<std::string>::from_content(Content&& c) { return content_to_string(std::move(c)); }

// Also reads map keys for `value_from_content`. Besides text it takes a single character, encoded
// as UTF-8, and bytes; numbers and booleans are not turned into text.
JsonResult<std::string> content_to_string(Content&& c) {
    if (c.is_text()) return c.take_text();
    if (c.is_bytes()) {
        // Bytes may hold anything, so they are checked before they become a string. Failing that
        // is an invalid value, because the kind itself is accepted.
        if (!platform::is_valid_utf8(c.as_text())) return std::unexpected(invalid_value("byte array", "a string"));
        return c.take_text();
    }
    if (c.kind() == Content::Kind::character) {
        std::string out;
        append_utf8(out, c.as_char());
        return out;
    }
    return std::unexpected(invalid_type(describe_content(c), "a string"));
}

// ---- any value ----------------------------------------------------------

JsonResult<JsonValue> Codec<JsonValue>::from_content(Content&& c) { return value_from_content(std::move(c)); }

JsonResult<JsonText> Codec<JsonText>::from_text(JsonReader& r) {
    // Skips white space first so that `start` falls on the value itself. For the input `  [1, 2]`,
    // `start` is 2, the reader stops at 8 and the slice is the six bytes `[1, 2]`.
    r.peek_ws();
    const std::size_t start = r.offset();
    auto plain = check_json_value(r);
    if (!plain) return std::unexpected(std::move(plain.error()));
    const std::string_view text = r.input().substr(start, r.offset() - start);
    // The check has already moved the reader past the value, so both ways work on the slice alone.
    // One that is not plain is rewritten by `plain_json_copy` before it is compacted.
    if (*plain) return JsonText::from_written(compact_json_copy(text, {}));
    return JsonText::from_written(compact_json_copy(plain_json_copy(text, {}), {}));
}

// Goes through a tree, so it fails where `value_from_content` does, for instance on a byte array.
JsonResult<JsonText> Codec<JsonText>::from_content(Content&& c) {
    auto value = value_from_content(std::move(c));
    if (!value) return std::unexpected(std::move(value.error()));
    return JsonText(*value);
}

JsonResult<Content> Codec<Content>::from_value(JsonValue&& v) { return content_from_value(std::move(v)); }

JsonResult<Content> Codec<Content>::from_text(JsonReader& r) { return content_from_text(r); }

// Spends the tree: strings are moved out, while binary data is copied. Lists and objects recurse
// through the helpers below, and kinds without a case, null among them, become a unit.
Content content_from_value(JsonValue&& v) {
    using T = JsonValue::value_t;
    switch (v.type()) {
        case T::boolean:
            return Content::boolean(v.get<bool>());
        case T::number_unsigned:
            return Content::u64(v.get<std::uint64_t>());
        case T::number_integer: {
            const auto i = v.get<std::int64_t>();
            // Non-negative numbers are stored as `u64` even when the tree held them as signed: 5
            // becomes `u64` and -5 stays `i64`. Equal numbers thus get the same kind however the
            // tree was built.
            return i < 0 ? Content::i64(i) : Content::u64(static_cast<std::uint64_t>(i));
        }
        case T::number_float:
            return Content::f64(v.get<double>());
        case T::string:
            return Content::string(std::move(v.get_ref<std::string&>()));
        case T::array:
            return list_from_value(std::move(v));
        case T::object:
            return content_from_value_object(std::move(v));
        case T::binary: {
            const auto& b = v.get_binary();
            return Content::byte_buf(std::string(b.begin(), b.end()));
        }
        default:
            return Content::unit();
    }
}

// The value must be an object, as `get_ref` throws on another kind. Members keep their order.
Content content_from_value_object(JsonValue&& object) {
    auto& members = object.get_ref<JsonValue::object_t&>();
    Content::Map pairs;
    // The reservation just saves regrowth; the vector can grow past it, so the limit does not
    // change the result.
    pairs.reserve(reserve_limit(members.size(), sizeof(Content::Map::value_type)));
    for (auto& member : members) {
        // The key of an ordered map member is const: copy it.
        pairs.emplace_back(Content::string(member.first), content_from_value(std::move(member.second)));
    }
    return Content::map(std::move(pairs));
}

Content::Seq content_list_from_value(JsonValue::array_t&& items) {
    Content::Seq out;
    out.reserve(reserve_limit(items.size(), sizeof(Content)));
    for (auto& item : items) out.push_back(content_from_value(std::move(item)));
    return out;
}

// The value must be an array, for the same reason as with objects above.
Content list_from_value(JsonValue&& array) {
    return Content::seq(content_list_from_value(std::move(array.get_ref<JsonValue::array_t&>())));
}

Content content_from_string(const JsonReader& r, std::string_view s) {
    // Unescaped strings are views of the input: keep them borrowed.
    const auto in = r.input();
    // The pointer range tells where the text lies. Text outside the input sits in a scratch buffer
    // that the next string read may overwrite, so it is copied. In `{"a":"b\n"}`, the name is
    // borrowed and the value, which has an escape, is owned.
    if (s.data() >= in.data() && s.data() + s.size() <= in.data() + in.size()) return Content::str(s);
    return Content::string(std::string(s));
}

namespace {

// Reads one value into content, or, when `keep` is false, walks it with the
// same reader calls (the same errors and nesting budget) and keeps nothing.
class ContentBuilder {
public:
    ContentBuilder(JsonReader& r, bool keep = true) : r_(r), keep_(keep) {}

    // The next byte alone decides which kind is read, and lists and objects come back here for
    // their elements. The end of input has its own message, so that cut-off text is told from a
    // wrong character.
    JsonResult<Content> value() {
        const int c = r_.peek_ws();
        switch (c) {
            case '"':
                return string();
            case '[':
                return array();
            case '{':
                return object();
            case 't':
            case 'f':
            case 'n': {
                r_.bump();
                const std::string_view rest_of = c == 't' ? "rue" : c == 'f' ? "alse" : "ull";
                if (auto e = r_.read_ident(rest_of); !e) return std::unexpected(std::move(e.error()));
                return c == 'n' ? Content::unit() : Content::boolean(c == 't');
            }
            case -1:
                return std::unexpected(r_.peek_error("EOF while parsing a value"));
            default:
                if (c == '-' || (c >= '0' && c <= '9')) {
                    auto n = r_.read_number();
                    if (!n) return std::unexpected(std::move(n.error()));
                    switch (n->kind) {
                        case JsonNumber::Kind::u64:
                            return Content::u64(n->u);
                        case JsonNumber::Kind::i64:
                            return Content::i64(n->i);
                        case JsonNumber::Kind::f64:
                            return Content::f64(n->f);
                    }
                }
                return std::unexpected(r_.peek_error("expected value"));
        }
    }

    JsonResult<Content> array() {
        Content::Seq items;
        auto walked = walk_array(r_, [&](JsonReader&) -> JsonResult<void> {
            auto v = value();
            if (!v) return std::unexpected(std::move(v.error()));
            // Without `keep_` the element has still been read in full and its errors returned; the
            // list merely stays empty.
            if (keep_) items.push_back(std::move(*v));
            return {};
        });
        if (!walked) return std::unexpected(std::move(walked.error()));
        return Content::seq(std::move(items));
    }

private:
    JsonResult<Content> string() {
        auto s = r_.read_string(scratch_);
        if (!s) return std::unexpected(std::move(s.error()));
        // The string was read before this, so a malformed one fails even when nothing is kept. The
        // unit is a filler that the callers drop.
        if (!keep_) return Content::unit();
        return content_from_string(r_, *s);
    }

    // The callback must read the colon itself, between taking the name and reading the value.
    // Repeated names are not merged: `{"a":1,"a":2}` gives two pairs, in order of appearance.
    JsonResult<Content> object() {
        Content::Map pairs;
        auto walked = walk_object(r_, scratch_, [&](std::string_view name, JsonReader&) -> JsonResult<void> {
            // The key is kept before the value is read, which may reuse the scratch.
            std::optional<Content> key;
            if (keep_) key = content_from_string(r_, name);
            if (auto e = r_.read_colon(); !e) return e;
            auto v = value();
            if (!v) return std::unexpected(std::move(v.error()));
            if (keep_) pairs.emplace_back(std::move(*key), std::move(*v));
            return {};
        });
        if (!walked) return std::unexpected(std::move(walked.error()));
        return Content::map(std::move(pairs));
    }

    JsonReader& r_;
    bool keep_;
    // Shared by the names and strings at every depth, so a view into it holds just until the next
    // string is read.
    std::string scratch_;
};

}  // namespace

JsonResult<Content> content_from_text(JsonReader& r) { return ContentBuilder(r).value(); }

// Leaves the reader after the value, or gives the error that building it would have given, without
// storing the elements.
JsonResult<void> walk_content_in_text(JsonReader& r) {
    auto walked = ContentBuilder(r, false).value();
    if (!walked) return std::unexpected(std::move(walked.error()));
    return {};
}

// For callers that need a list's or object's kind but not its contents. `[1,2]` is checked to its
// end and comes back as an empty sequence, so its size says nothing about the text. Other values
// come back complete.
JsonResult<Content> content_kind_from_text(JsonReader& r) {
    const int c = r.peek_ws();
    if (c != '[' && c != '{') return content_from_text(r);
    if (auto e = walk_content_in_text(r); !e) return std::unexpected(std::move(e.error()));
    return c == '[' ? Content::seq({}) : Content::map({});
}

// The reverse of `content_from_value`, and it spends its argument too. It can fail, since bytes
// have no JSON form and map keys must be readable as text.
JsonResult<JsonValue> value_from_content(Content&& c) {
    using K = Content::Kind;
    switch (c.kind()) {
        case K::boolean:
            return JsonValue(c.as_bool());
        case K::u8:
        case K::u16:
        case K::u32:
        case K::u64:
            return JsonValue(c.as_unsigned());
        case K::i8:
        case K::i16:
        case K::i32:
        case K::i64: {
            const auto i = c.as_signed();
            if (i < 0) return JsonValue(i);
            // Mirrors the rule of `content_from_value`: a signed number that is not negative is
            // stored as unsigned.
            return JsonValue(static_cast<std::uint64_t>(i));
        }
        case K::f32:
        case K::f64: {
            const double f = c.as_float();
            // JSON has no infinity or NaN, so these become null instead of an error.
            if (!std::isfinite(f)) return JsonValue(nullptr);
            return JsonValue(f);
        }
        case K::character: {
            std::string s;
            append_utf8(s, c.as_char());
            return JsonValue(std::move(s));
        }
        case K::string:
        case K::str:
            return JsonValue(c.take_text());
        case K::byte_buf:
        case K::bytes:
            return std::unexpected(invalid_type("byte array", "any valid JSON value"));
        case K::none:
        case K::unit:
            return JsonValue(nullptr);
        case K::some:
        case K::newtype:
            // Wrappers leave no trace in the tree: an option that holds 5 gives plain 5, and an
            // empty option gives null, as a unit does.
            return value_from_content(std::move(c.inner()));
        case K::seq: {
            JsonValue out = JsonValue::array();
            auto& items = out.get_ref<JsonValue::array_t&>();
            items.reserve(reserve_limit(c.as_seq().size(), sizeof(JsonValue)));
            for (auto& item : c.as_seq()) {
                auto v = value_from_content(std::move(item));
                // The first element that fails ends the conversion, and the part built so far is
                // dropped.
                if (!v) return v;
                items.push_back(std::move(*v));
            }
            return out;
        }
        case K::map: {
            JsonValue out = JsonValue::object();
            for (auto& [key, value] : c.as_map()) {
                // The key is converted before its value, so if both are bad the error is the
                // key's. A number as key fails here.
                auto name = content_to_string(std::move(key));
                if (!name) return std::unexpected(std::move(name.error()));
                auto v = value_from_content(std::move(value));
                if (!v) return v;
                // The pairs a=1, b=2, a=3 thus give `{"a":3,"b":2}`.
                out[*name] = std::move(*v);  // first place, last value
            }
            return out;
        }
    }
    return JsonValue(nullptr);
}

// ---- units ----------------------------------------------------------------

JsonResult<void> read_unit_from_text(JsonReader& r) {
    // Null is the one text accepted; `{}` is refused here although `unit_from_content` takes an
    // empty map.
    if (r.peek_ws() == 'n') {
        r.bump();
        return r.read_ident("ull");
    }
    return std::unexpected(r.invalid_type("unit"));
}

// A null pointer stands for content that is absent and passes like a null value. An empty map
// passes as well, but an empty list is a wrong type.
JsonResult<void> unit_from_content(Content* value) {
    if (value == nullptr || value->kind() == Content::Kind::unit) return {};
    if (value->kind() == Content::Kind::map && value->as_map().empty()) return {};
    return std::unexpected(invalid_type(describe_content(*value), "unit"));
}

// Checks what is left beside the tag of a variant without data. A map passes whatever members it
// has, as they are ignored, while a list must be empty. Other kinds are refused with the variant
// named as `record::variant`.
JsonResult<void> read_unit_variant_from_content(Content&& rest, std::string_view record, std::string_view variant) {
    if (rest.kind() == Content::Kind::map) return {};
    if (rest.kind() == Content::Kind::seq) {
        if (rest.as_seq().empty()) return {};
        return std::unexpected(invalid_length_error(rest.as_seq().size(), elements_in_sequence(0)));
    }
    return std::unexpected(
        invalid_type(describe_content(rest), "unit variant " + std::string(record) + "::" + std::string(variant)));
}

}  // namespace tessarin::protocol::codec
