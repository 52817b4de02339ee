#include "protocol/json_value.hpp"

#include <cstdint>
#include <functional>
#include <unordered_set>

#include "protocol/json_reader.hpp"
#include "protocol/json_writer.hpp"

namespace tessarin::protocol {

namespace {

// Objects up to this size find a repeated name by a linear scan; larger
// ones keep a set of name hashes so that building stays linear.
constexpr std::size_t linear_members = 16;

class TreeBuilder {
public:
    explicit TreeBuilder(JsonReader& r) : r_(r) {}

    JsonResult<JsonValue> value() {
        const int c = r_.peek_ws();
        switch (c) {
            case '"': {
                auto s = r_.read_string(scratch_);
                if (!s) return std::unexpected(s.error());
                return JsonValue(std::string(*s));
            }
            case '{': return object();
            case '[': return array();
            case 't':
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
            case -1: return std::unexpected(r_.peek_error("EOF while parsing a value"));
            default:
                if (c == '-' || (c >= '0' && c <= '9')) {
                    auto n = r_.read_number();
                    if (!n) return std::unexpected(n.error());
                    switch (n->kind) {
                        case JsonNumber::Kind::u64: return JsonValue(n->u);
                        case JsonNumber::Kind::i64: return JsonValue(n->i);
                        case JsonNumber::Kind::f64: return JsonValue(n->f);
                    }
                }
                return std::unexpected(r_.peek_error("expected value"));
        }
    }

private:
    JsonResult<JsonValue> array() {
        if (auto e = r_.enter(); !e) return std::unexpected(e.error());
        r_.bump();
        JsonValue out = JsonValue::array();
        auto& items = out.get_ref<JsonValue::array_t&>();
        int c = r_.peek_ws();
        if (c == ']') {
            r_.bump();
            r_.leave();
            return out;
        }
        if (c < 0) return std::unexpected(r_.peek_error("EOF while parsing a list"));
        for (;;) {
            auto v = value();
            if (!v) return v;
            items.push_back(std::move(*v));
            c = r_.peek_ws();
            if (c == ']') break;
            if (c < 0) return std::unexpected(r_.peek_error("EOF while parsing a list"));
            if (c != ',') return std::unexpected(r_.peek_error("expected `,` or `]`"));
            r_.bump();
            c = r_.peek_ws();
            if (c == ']') return std::unexpected(r_.peek_error("trailing comma"));
            if (c < 0) return std::unexpected(r_.peek_error("EOF while parsing a value"));
        }
        r_.bump();
        r_.leave();
        return out;
    }

    JsonResult<JsonValue> object() {
        if (auto e = r_.enter(); !e) return std::unexpected(e.error());
        r_.bump();
        JsonValue out = JsonValue::object();
        auto& members = out.get_ref<JsonValue::object_t&>();
        std::unordered_set<std::size_t> hashes;
        int c = r_.peek_ws();
        if (c == '}') {
            r_.bump();
            r_.leave();
            return out;
        }
        if (c < 0) return std::unexpected(r_.peek_error("EOF while parsing an object"));
        for (;;) {
            if (c != '"') return std::unexpected(r_.peek_error("key must be a string"));
            auto k = r_.read_string(scratch_);
            if (!k) return std::unexpected(k.error());
            std::string key(*k);
            if (auto e = r_.read_colon(); !e) return std::unexpected(e.error());
            auto v = value();
            if (!v) return v;
            insert(members, hashes, std::move(key), std::move(*v));
            c = r_.peek_ws();
            if (c == '}') break;
            if (c < 0) return std::unexpected(r_.peek_error("EOF while parsing an object"));
            if (c != ',') return std::unexpected(r_.peek_error("expected `,` or `}`"));
            r_.bump();
            c = r_.peek_ws();
            if (c == '}') return std::unexpected(r_.peek_error("trailing comma"));
            if (c < 0) return std::unexpected(r_.peek_error("EOF while parsing a value"));
        }
        r_.bump();
        r_.leave();
        return out;
    }

    static void insert(JsonValue::object_t& members, std::unordered_set<std::size_t>& hashes, std::string key,
                       JsonValue v) {
        using Base = JsonValue::object_t::Container;
        auto replace_if_present = [&]() {
            for (auto& member : members) {
                if (member.first == key) {
                    member.second = std::move(v);
                    return true;
                }
            }
            return false;
        };
        if (members.size() < linear_members) {
            if (replace_if_present()) return;
            if (members.size() + 1 == linear_members) {
                for (const auto& member : members) hashes.insert(std::hash<std::string>{}(member.first));
                hashes.insert(std::hash<std::string>{}(key));
            }
        } else {
            const auto h = std::hash<std::string>{}(key);
            if (!hashes.insert(h).second && replace_if_present()) return;
        }
        members.Base::emplace_back(std::move(key), std::move(v));
    }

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
        case T::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case T::number_unsigned: return describe_number(JsonNumber::unsigned_(value.get<std::uint64_t>()));
        case T::number_integer: return describe_number(JsonNumber::signed_(value.get<std::int64_t>()));
        case T::number_float: return describe_number(JsonNumber::float_(value.get<double>()));
        case T::string: {
            std::string found = "string ";
            write_escaped_str(found, value.get_ref<const std::string&>());
            return found;
        }
        case T::array: return "sequence";
        case T::object: return "map";
        case T::binary: return "byte array";
        default: return "null";
    }
}

}  // namespace tessarin::protocol
