#include "protocol/json_copy.hpp"

#include <unordered_set>
#include <vector>

#include "protocol/json_reader.hpp"
#include "protocol/json_writer.hpp"

namespace tessarin::protocol {

namespace {

constexpr bool is_digit(int c) noexcept { return c >= '0' && c <= '9'; }

// Objects up to this size find a repeated name by a linear scan.
constexpr std::size_t linear_names = 16;

// The parse of `parse_value`, step for step with the same reader calls, so
// that it takes exactly the texts the tree builder takes; it keeps only the
// member names of the objects still open, to find a repeated one.
class PlainCheck {
public:
    explicit PlainCheck(std::string_view bytes) : r_(JsonReader::from_bytes(bytes)) {}

    bool document() { return value() && r_.end().has_value(); }

private:
    bool value() {
        const int c = r_.peek_ws();
        switch (c) {
            case '"':
                return r_.read_string(scratch_).has_value();
            case '{':
                return object();
            case '[':
                return array();
            case 't':
                r_.bump();
                return r_.read_ident("rue").has_value();
            case 'f':
                r_.bump();
                return r_.read_ident("alse").has_value();
            case 'n':
                r_.bump();
                return r_.read_ident("ull").has_value();
            default:
                return (c == '-' || is_digit(c)) && r_.read_number().has_value();
        }
    }

    bool array() {
        if (!r_.enter()) return false;
        r_.bump();
        const int c = r_.peek_ws();
        if (c < 0) return false;
        if (c != ']') {
            for (;;) {
                if (!value()) return false;
                auto more = r_.after_element(']');
                if (!more) return false;
                if (!*more) break;
            }
        }
        r_.bump();
        r_.leave();
        return true;
    }

    bool object() {
        if (!r_.enter()) return false;
        r_.bump();
        const std::size_t start = names_.size();
        std::unordered_set<std::string> many;
        int c = r_.peek_ws();
        if (c < 0) return false;
        if (c != '}') {
            for (;;) {
                if (c != '"') return false;
                auto name = r_.read_string(scratch_);
                if (!name || !fresh(start, *name, many)) return false;
                if (!r_.read_colon() || !value()) return false;
                auto more = r_.after_element('}');
                if (!more) return false;
                if (!*more) break;
                c = r_.peek_ws();
            }
        }
        r_.bump();
        r_.leave();
        names_.resize(start);
        return true;
    }

    // Records a member name; false when the object has it already.
    bool fresh(std::size_t start, std::string_view name, std::unordered_set<std::string>& many) {
        if (!many.empty()) return many.emplace(name).second;
        for (std::size_t i = start; i < names_.size(); ++i) {
            if (names_[i] == name) return false;
        }
        names_.emplace_back(name);
        if (names_.size() - start == linear_names) {
            for (std::size_t i = start; i < names_.size(); ++i) many.emplace(std::move(names_[i]));
            names_.resize(start);
        }
        return true;
    }

    JsonReader r_;
    std::string scratch_;
    std::vector<std::string> names_;
};

// Walks a document already known to be plain, writing it as the value
// writers do; or, with no output, only trying the member names.
class Copier {
public:
    Copier(std::string_view bytes, bool pretty, const JsonStringMap& map, std::string* out, std::size_t piece,
           const std::function<bool(std::string&)>* flush)
        : r_(JsonReader::from_str(bytes)), pretty_(pretty), map_(map), out_(out), piece_(piece), flush_(flush) {}

    bool run() {
        value(0);
        return !stopped_;
    }

    bool names_kept() const noexcept { return names_kept_; }

private:
    void value(std::size_t level) {
        if (stopped_ || !names_kept_) return;
        const int c = r_.peek_ws();
        switch (c) {
            case '"':
                string(false);
                break;
            case '{':
                object(level);
                return;
            case '[':
                array(level);
                return;
            case 't':
                literal("true");
                break;
            case 'f':
                literal("false");
                break;
            case 'n':
                literal("null");
                break;
            default:
                number();
                break;
        }
        if (out_ != nullptr && out_->size() >= piece_ && !(*flush_)(*out_)) stopped_ = true;
    }

    void literal(std::string_view word) {
        r_.bump();
        (void)r_.read_ident(word.substr(1));
        if (out_ != nullptr) out_->append(word);
    }

    void number() {
        const auto n = r_.read_number();
        if (out_ == nullptr || !n) return;
        switch (n->kind) {
            case JsonNumber::Kind::u64:
                write_u64(*out_, n->u);
                break;
            case JsonNumber::Kind::i64:
                write_i64(*out_, n->i);
                break;
            case JsonNumber::Kind::f64:
                write_f64(*out_, n->f);
                break;
        }
    }

    void string(bool name) {
        const auto text = r_.read_string(scratch_);
        if (!text) return;
        if (out_ == nullptr) {
            if (name && map_ && map_(*text) != *text) names_kept_ = false;
            return;
        }
        if (map_) {
            write_escaped_str(*out_, map_(*text));
        } else {
            write_escaped_str(*out_, *text);
        }
    }

    void newline(std::size_t level) {
        if (out_ == nullptr || !pretty_) return;
        out_->push_back('\n');
        for (std::size_t i = 0; i < level; ++i) out_->append("  ");
    }

    void put(char c) {
        if (out_ != nullptr) out_->push_back(c);
    }

    void array(std::size_t level) {
        r_.bump();
        if (r_.peek_ws() == ']') {
            r_.bump();
            if (out_ != nullptr) out_->append("[]");
            return;
        }
        put('[');
        for (;;) {
            newline(level + 1);
            value(level + 1);
            if (stopped_ || !names_kept_) return;
            auto more = r_.after_element(']');
            if (!more || !*more) break;
            put(',');
        }
        r_.bump();
        newline(level);
        put(']');
    }

    void object(std::size_t level) {
        r_.bump();
        if (r_.peek_ws() == '}') {
            r_.bump();
            if (out_ != nullptr) out_->append("{}");
            return;
        }
        put('{');
        for (;;) {
            newline(level + 1);
            string(true);
            if (out_ != nullptr) out_->append(pretty_ ? ": " : ":");
            (void)r_.read_colon();
            value(level + 1);
            if (stopped_ || !names_kept_) return;
            auto more = r_.after_element('}');
            if (!more || !*more) break;
            put(',');
            r_.peek_ws();
        }
        r_.bump();
        newline(level);
        put('}');
    }

    JsonReader r_;
    bool pretty_;
    const JsonStringMap& map_;
    std::string* out_;
    std::size_t piece_;
    const std::function<bool(std::string&)>* flush_;
    std::string scratch_;
    bool stopped_ = false;
    bool names_kept_ = true;
};

}  // namespace

bool json_text_is_plain(std::string_view bytes) { return PlainCheck(bytes).document(); }

bool copy_json_text(std::string_view bytes, bool pretty, const JsonStringMap& map, std::string& out, std::size_t piece,
                    const std::function<bool(std::string&)>& flush) {
    return Copier(bytes, pretty, map, &out, piece, &flush).run();
}

bool json_names_kept(std::string_view bytes, const JsonStringMap& map) {
    if (!map) return true;
    Copier names(bytes, false, map, nullptr, 0, nullptr);
    names.run();
    return names.names_kept();
}

}  // namespace tessarin::protocol
