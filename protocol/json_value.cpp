/*
 * Turns JSON text into a JsonValue tree and words a value's kind for messages. The whole-document
 * entry points make a reader, pass it to parse_value and then require the text to end; parse_value
 * alone leaves the reader just after the value. TreeBuilder picks a branch from the next byte and
 * recurses through walk_array and walk_object, whose callbacks call value() again, so the reader's
 * nesting budget bounds the recursion. The first error ends the parse and is handed up through
 * each level.
 */
#include "protocol/json_value.hpp"

#include <cstdint>
#include <functional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "protocol/json_reader.hpp"
#include "protocol/json_scalar_writer.hpp"
#include "protocol/value_excerpt.hpp"

namespace tessarin::protocol {

namespace {

// Objects up to this size find a repeated name by a linear scan; larger
// ones keep a set of name hashes so that building stays linear.
constexpr std::size_t linear_members = 16;

// A failed parse returns without shrinking the stacks; what is left on them is destroyed with the
// builder, which lives for one parse_value call.
class TreeBuilder {
public:
    explicit TreeBuilder(JsonReader& r) : r_(r) {}

    JsonResult<JsonValue> value() {
        const int c = r_.peek_ws();
        switch (c) {
            case '"': {
                auto s = r_.read_string(scratch_);
                if (!s) return std::unexpected(s.error());
                // Copied at once, because the view may point into scratch_, which a later string
                // can overwrite.
                return JsonValue(std::string(*s));
            }
            case '{':
                return object();
            case '[':
                return array();
            case 't':
                // The first letter was only peeked at, so it is taken here and read_ident checks
                // the rest of the word.
                r_.bump();
                if (auto e = r_.read_ident("rue"); !e) return std::unexpected(e.error());
                return JsonValue(true);
            case 'f':
                r_.bump();
                if (auto e = r_.read_ident("alse"); !e) return std::unexpected(e.error());
                return JsonValue(false);
            case 'n':
                r_.bump();
                if (auto e = r_.read_ident("ull"); !e) return std::unexpected(e.error());
                return JsonValue(nullptr);
            case -1:
                return std::unexpected(r_.peek_error("EOF while parsing a value"));
            default:
                // The sign or digit is still unread, so read_number sees the whole number. The
                // kind it reports picks the stored type, which describe_value and the JSON writer
                // switch on.
                if (c == '-' || (c >= '0' && c <= '9')) {
                    auto n = r_.read_number();
                    if (!n) return std::unexpected(n.error());
                    switch (n->kind) {
                        case JsonNumber::Kind::u64:
                            return JsonValue(n->u);
                        case JsonNumber::Kind::i64:
                            return JsonValue(n->i);
                        case JsonNumber::Kind::f64:
                            return JsonValue(n->f);
                    }
                }
                return std::unexpected(r_.peek_error("expected value"));
        }
    }

private:
    // Elements and members gather on stacks shared by all levels, so each
    // array or object is built once at its final size.
    JsonResult<JsonValue> array() {
        // An index, not an iterator, since nested arrays push onto the same vector and may
        // reallocate it. For [1,[2,3]] the outer array starts at 0 and the inner at 1; the inner
        // moves out slots 1 and 2, shrinks the stack back to 1, and is then pushed as the outer
        // array's second element.
        const std::size_t start = elements_.size();
        auto walked = walk_array(r_, [this](JsonReader&) -> JsonResult<void> {
            auto v = value();
            if (!v) return std::unexpected(std::move(v.error()));
            elements_.push_back(std::move(*v));
            return {};
        });
        if (!walked) return std::unexpected(std::move(walked.error()));
        JsonValue out = JsonValue::array();
        auto& items = out.get_ref<JsonValue::array_t&>();
        items.reserve(elements_.size() - start);
        for (std::size_t i = start; i < elements_.size(); ++i) items.push_back(std::move(elements_[i]));
        elements_.resize(start);
        return out;
    }

    JsonResult<JsonValue> object() {
        const std::size_t start = members_.size();
        std::unordered_set<std::size_t> hashes;
        auto walked = walk_object(r_, scratch_, [&](std::string_view name, JsonReader&) -> JsonResult<void> {
            // The name must be owned before value() runs: it may be a view of scratch_, which
            // strings inside the value reuse.
            std::string key(name);
            if (auto e = r_.read_colon(); !e) return e;
            auto v = value();
            if (!v) return std::unexpected(std::move(v.error()));
            insert(start, hashes, std::move(key), std::move(*v));
            return {};
        });
        if (!walked) return std::unexpected(std::move(walked.error()));
        using Base = JsonValue::object_t::Container;
        JsonValue out = JsonValue::object();
        auto& members = out.get_ref<JsonValue::object_t&>();
        members.reserve(members_.size() - start);
        for (std::size_t i = start; i < members_.size(); ++i) {
            // Calls the vector's own emplace_back, because ordered_map's emplace searches for the
            // key on each call and would make large objects quadratic. The names must already be
            // unique, which insert() ensures.
            members.Base::emplace_back(std::move(members_[i].first), std::move(members_[i].second));
        }
        members_.resize(start);
        return out;
    }

    // A repeated name keeps its first place and takes the last value.
    void insert(std::size_t start, std::unordered_set<std::size_t>& hashes, std::string key, JsonValue v) {
        // Counts only this object's members; those of enclosing objects lie below start and must
        // not be matched.
        const std::size_t count = members_.size() - start;
        auto replace_if_present = [&]() {
            for (std::size_t i = start; i < members_.size(); ++i) {
                if (members_[i].first == key) {
                    members_[i].second = std::move(v);
                    return true;
                }
            }
            return false;
        };
        if (count < linear_members) {
            if (replace_if_present()) return;
            // Runs when the 16th distinct name arrives: the 15 held names and the new one are
            // hashed, so the set is complete before the other branch first relies on it. A repeat
            // at 15 members has already returned, leaving the count at 15.
            if (count + 1 == linear_members) {
                for (std::size_t i = start; i < members_.size(); ++i) {
                    hashes.insert(std::hash<std::string>{}(members_[i].first));
                }
                hashes.insert(std::hash<std::string>{}(key));
            }
        } else if (!hashes.insert(std::hash<std::string>{}(key)).second && replace_if_present()) {
            return;
        }
        // Reached for new names, including one whose hash merely collides with another: the scan
        // then finds no equal name, and v has not been moved from.
        members_.emplace_back(std::move(key), std::move(v));
    }

    std::vector<JsonValue> elements_;
    // Plain pairs rather than object_t entries, whose keys are const and could not be moved out.
    std::vector<std::pair<std::string, JsonValue>> members_;
    JsonReader& r_;
    std::string scratch_;
};

JsonResult<JsonValue> parse_document(JsonReader reader) {
    auto v = parse_value(reader);
    if (!v) return v;
    if (auto e = reader.end(); !e) return std::unexpected(e.error());
    return v;
}

}  // namespace

JsonResult<JsonValue> parse_value(JsonReader& reader) { return TreeBuilder(reader).value(); }

JsonResult<JsonValue> parse_json_text(std::string_view bytes) { return parse_document(JsonReader::from_bytes(bytes)); }

JsonResult<JsonValue> parse_json_str(std::string_view text) { return parse_document(JsonReader::from_str(text)); }

std::string describe_value(const JsonValue& value) {
    using T = JsonValue::value_t;
    switch (value.type()) {
        case T::boolean:
            return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case T::number_unsigned:
            return describe_number(JsonNumber::unsigned_(value.get<std::uint64_t>()));
        // Chosen by stored type, not by sign: a value built in code from the int 5 lands here too.
        case T::number_integer:
            return describe_number(JsonNumber::signed_(value.get<std::int64_t>()));
        case T::number_float:
            return describe_number(JsonNumber::float_(value.get<double>()));
        case T::string: {
            std::string found = "string ";
            write_quoted_excerpt(found, value.get_ref<const std::string&>());
            return found;
        }
        case T::array:
            return "sequence";
        case T::object:
            return "map";
        case T::binary:
            return "byte array";
        default:
            return "null";
    }
}

}  // namespace tessarin::protocol
