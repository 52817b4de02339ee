#include "protocol/json_copy.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <future>
#include <memory>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/cpu_features.hpp"
#include "protocol/json_form_blocks.hpp"
#include "protocol/json_pieces.hpp"
#include "protocol/json_reader.hpp"
#include "protocol/json_scalar_writer.hpp"
#include "protocol/json_string_blocks.hpp"
#include "protocol/json_writer.hpp"

namespace tessarin::protocol {

namespace {

constexpr bool is_digit(int c) noexcept { return c >= '0' && c <= '9'; }

// A number as the value writers write the one it reads as.
void write_number(std::string& out, const JsonNumber& n) {
    switch (n.kind) {
        case JsonNumber::Kind::u64:
            write_u64(out, n.u);
            break;
        case JsonNumber::Kind::i64:
            write_i64(out, n.i);
            break;
        case JsonNumber::Kind::f64:
            write_f64(out, n.f);
            break;
    }
}

// From this many bytes on, a text's search for the key has a thread of its own.
constexpr std::size_t kSearchBeside = std::size_t{1} << 20;

// The parse of `parse_value`, step for step with the same reader calls, so
// that it takes exactly the texts the tree builder takes and fails with the
// same errors; the member names of the objects still open are told to a
// watch, to find a repeated one.
class PlainCheck {
public:
    /// `piece`: the check of a piece of a long array, which cuts no array of
    /// its own; its reader has a watch for the piece.
    explicit PlainCheck(JsonReader& r, bool piece = false) : r_(&r), piece_(piece) {}

    /// The names go to a watch of the check's own, and a repeated one also
    /// to the reader's watch, if it has one.
    JsonResult<bool> one_value() {
        NameWatch own;
        NameWatch* outer = std::exchange(r_->names_watch, &own);
        auto e = value();
        r_->names_watch = outer;
        if (!e) return std::unexpected(std::move(e.error()));
        if (own.repeated() && outer != nullptr) outer->set_repeated();
        return !own.repeated();
    }

private:
    template <class T>
    static JsonResult<void> done(const JsonResult<T>& r) {
        if (!r) return std::unexpected(r.error());
        return {};
    }

    JsonResult<void> value() {
        const int c = r_->peek_ws();
        switch (c) {
            case '"':
                return done(r_->read_string(scratch_));
            case '{':
                return object();
            case '[':
                return array();
            case 't':
                r_->bump();
                return r_->read_ident("rue");
            case 'f':
                r_->bump();
                return r_->read_ident("alse");
            case 'n':
                r_->bump();
                return r_->read_ident("ull");
            case -1:
                return std::unexpected(r_->peek_error("EOF while parsing a value"));
            default:
                if (c == '-' || is_digit(c)) return done(r_->read_number());
                return std::unexpected(r_->peek_error("expected value"));
        }
    }

    JsonResult<void> array() {
        if (!piece_ && worth_pieces(*r_)) {
            // The caller's own piece is checked by this check, with the names
            // of the objects around the array; each other piece has a check of
            // its own, made on its thread for its reader. No piece cuts again.
            std::array<std::unique_ptr<PlainCheck>, kMostPieces> checks;
            const auto read = read_in_pieces(*r_, [this, &checks](std::size_t piece, JsonReader& reader) {
                if (piece == 0) {
                    struct Own {
                        PlainCheck& check;
                        JsonReader* reader;
                        ~Own() {
                            check.r_ = reader;
                            check.piece_ = false;
                        }
                    } own{*this, std::exchange(r_, &reader)};
                    piece_ = true;
                    return value();
                }
                if (!checks[piece]) checks[piece] = std::make_unique<PlainCheck>(reader, true);
                return checks[piece]->value();
            });
            if (read) return {};
        }
        return walk_array(*r_, [this](JsonReader&) { return value(); });
    }

    JsonResult<void> object() {
        return walk_object(*r_, scratch_, [this](std::string_view, JsonReader&) -> JsonResult<void> {
            if (auto e = r_->read_colon(); !e) return e;
            return value();
        });
    }

    JsonReader* r_;
    bool piece_;
    std::string scratch_;
};

// Walks a document already known to be plain, writing it as the value
// writers do; or, with no output, only trying the member names.
class Copier {
public:
    Copier(std::string_view bytes, bool pretty, const JsonStringMap& map, std::string* out, std::size_t piece,
           const std::function<bool(std::string&)>* flush, bool map_names = true)
        : r_(JsonReader::from_checked(bytes)),
          pretty_(pretty),
          map_names_(map_names),
          map_(map),
          out_(out),
          piece_(piece),
          flush_(flush) {}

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
                if (const auto text = r_.read_string(scratch_)) string(*text, false);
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
        if (out_ != nullptr && n) write_number(*out_, *n);
    }

    void string(std::string_view text, bool name) {
        if (out_ == nullptr) {
            if (name && map_ && map_(text) != text) names_kept_ = false;
            return;
        }
        if (map_ && (map_names_ || !name)) {
            write_string(map_(text));
        } else {
            write_string(text);
        }
    }

    // A text longer than a piece goes out a piece at a time, so that the
    // buffer never holds the whole of it (nor twice, as it grows).
    void write_string(std::string_view text) {
        if (flush_ == nullptr || text.size() <= piece_) {
            write_escaped_str(*out_, text);
            return;
        }
        out_->push_back('"');
        while (!text.empty()) {
            std::size_t cut = std::min(text.size(), piece_);
            while (cut < text.size() && static_cast<unsigned char>(text[cut]) >= 0x80) ++cut;
            write_escaped_chars(*out_, text.substr(0, cut));
            text.remove_prefix(cut);
            if (out_->size() >= piece_ && !(*flush_)(*out_)) {
                stopped_ = true;
                return;
            }
        }
        out_->push_back('"');
    }

    void newline(std::size_t level) {
        if (out_ == nullptr || !pretty_) return;
        out_->push_back('\n');
        for (std::size_t i = 0; i < level; ++i) out_->append("  ");
    }

    void put(char c) {
        if (out_ != nullptr) out_->push_back(c);
    }

    // The walk stops at once when the output is refused or a name is changed.
    JsonResult<void> going_on() const {
        if (stopped_ || !names_kept_) return std::unexpected(walk_stop());
        return {};
    }

    void array(std::size_t level) {
        bool empty = true;
        const auto walked = walk_array(r_, [&](JsonReader&) {
            put(empty ? '[' : ',');
            empty = false;
            newline(level + 1);
            value(level + 1);
            return going_on();
        });
        close(walked, empty, level, "[]");
    }

    void object(std::size_t level) {
        bool empty = true;
        const auto walked = walk_object(r_, scratch_, [&](std::string_view name, JsonReader&) {
            put(empty ? '{' : ',');
            empty = false;
            newline(level + 1);
            string(name, true);
            if (out_ != nullptr) out_->append(pretty_ ? ": " : ":");
            (void)r_.read_colon();
            value(level + 1);
            return going_on();
        });
        close(walked, empty, level, "{}");
    }

    void close(const JsonResult<void>& walked, bool empty, std::size_t level, std::string_view brackets) {
        if (!walked) return;
        if (empty) {
            if (out_ != nullptr) out_->append(brackets);
            return;
        }
        newline(level);
        put(brackets[1]);
    }

    JsonReader r_;
    bool pretty_;
    bool map_names_;
    const JsonStringMap& map_;
    std::string* out_;
    std::size_t piece_;
    const std::function<bool(std::string&)>* flush_;
    std::string scratch_;
    bool stopped_ = false;
    bool names_kept_ = true;
};

// Writes a document that parses as a plain one: each object's members in
// the order of their first names, each with its last value, and (with a map
// of names) members whose mapped names are equal merged into the first.
// Every other token is copied as it stands, so the text grows only by names
// the map changes.
class PlainWriter {
public:
    PlainWriter(std::string_view bytes, const JsonStringMap& names, std::string& out)
        : input_(bytes), names_(names), out_(out) {}

    void value(std::size_t at) {
        JsonReader r = JsonReader::from_str(input_.substr(at));
        const int c = r.peek_ws();
        if (c == '{') return object(at + r.offset());
        if (c == '[') return array(at + r.offset());
        const std::size_t start = r.offset();
        (void)r.skip_value();
        out_.append(input_.substr(at + start, r.offset() - start));
    }

private:
    // Where a member's name and value lie; a name read with escapes lies in
    // the object's decoded names. A few words a member, whatever the name.
    struct Member {
        std::uint32_t name_at = 0;
        std::uint32_t name_size = 0;
        std::uint32_t value_at = 0;
        std::uint32_t token_at = 0;  // the name as written, quotes included
        std::uint32_t token_size = 0;
        bool decoded = false;
    };

    std::string_view name_of(const Member& m, const std::string& decoded) const {
        return m.decoded ? std::string_view(decoded).substr(m.name_at, m.name_size)
                         : input_.substr(m.name_at, m.name_size);
    }

    void array(std::size_t at) {
        JsonReader r = JsonReader::from_str(input_.substr(at));
        out_.push_back('[');
        bool first = true;
        (void)walk_array(r, [&](JsonReader&) {
            if (!first) out_.push_back(',');
            first = false;
            value(at + r.offset());
            return r.skip_value();
        });
        out_.push_back(']');
    }

    void object(std::size_t at) {
        JsonReader r = JsonReader::from_str(input_.substr(at));
        std::vector<Member> members;
        std::string decoded;
        // Only white space and a comma stand between a value and the next name.
        std::size_t name_from = at;
        const auto walked = walk_object(r, scratch_, [&](std::string_view name, JsonReader&) -> JsonResult<void> {
            Member m;
            m.token_at = static_cast<std::uint32_t>(input_.find('"', name_from));
            m.token_size = static_cast<std::uint32_t>(at + r.offset() - m.token_at);
            m.decoded = name.data() < input_.data() || name.data() >= input_.data() + input_.size();
            if (m.decoded) {
                m.name_at = static_cast<std::uint32_t>(decoded.size());
                decoded.append(name);
            } else {
                m.name_at = static_cast<std::uint32_t>(name.data() - input_.data());
            }
            m.name_size = static_cast<std::uint32_t>(name.size());
            (void)r.read_colon();
            r.peek_ws();
            m.value_at = static_cast<std::uint32_t>(at + r.offset());
            if (auto e = r.skip_value(); !e) return e;
            name_from = at + r.offset();
            members.push_back(m);
            return {};
        });
        if (!walked) return;
        // A repeated name keeps its first place and takes the last value.
        std::vector<std::uint32_t> order(members.size());
        for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return name_of(members[a], decoded) < name_of(members[b], decoded);
        });
        std::vector<bool> dropped(members.size(), false);
        for (std::size_t i = 0; i < order.size();) {
            std::size_t j = i + 1;
            while (j < order.size() && name_of(members[order[j]], decoded) == name_of(members[order[i]], decoded)) {
                dropped[order[j]] = true;
                ++j;
            }
            members[order[i]].value_at = members[order[j - 1]].value_at;
            i = j;
        }
        std::vector<std::uint32_t>().swap(order);
        // Names the map changes: a name it makes equal to one before is dropped.
        std::unordered_set<std::string> mapped;
        bool any_mapped = false;
        if (names_) {
            for (std::size_t i = 0; i < members.size() && !any_mapped; ++i) {
                if (dropped[i]) continue;
                const std::string_view name = name_of(members[i], decoded);
                any_mapped = names_(name) != name;
            }
        }
        out_.push_back('{');
        bool first = true;
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (dropped[i]) continue;
            const Member& m = members[i];
            const std::string_view name = name_of(m, decoded);
            std::string changed;
            bool kept_as_written = true;
            if (any_mapped) {
                changed = names_(name);
                if (!mapped.insert(changed).second) continue;
                kept_as_written = changed == name;
            }
            if (!first) out_.push_back(',');
            first = false;
            if (kept_as_written) {
                out_.append(input_.substr(m.token_at, m.token_size));
            } else {
                write_escaped_str(out_, changed);
            }
            out_.push_back(':');
            value(m.value_at);
        }
        out_.push_back('}');
    }

    std::string_view input_;
    const JsonStringMap& names_;
    std::string& out_;
    std::string scratch_;
};

}  // namespace

std::string plain_json_copy(std::string_view bytes, const JsonStringMap& names) {
    std::string out;
    out.reserve(bytes.size());
    PlainWriter(bytes, names, out).value(0);
    return out;
}

bool json_text_is_plain(std::string_view bytes) {
    const auto plain = check_json_text(bytes);
    return plain && *plain;
}

JsonResult<bool> check_json_text(std::string_view bytes) {
    JsonReader r = JsonReader::from_bytes(bytes);
    auto plain = PlainCheck(r).one_value();
    if (!plain) return plain;
    if (auto e = r.end(); !e) return std::unexpected(std::move(e.error()));
    return plain;
}

JsonResult<bool> check_json_value(JsonReader& reader) { return PlainCheck(reader).one_value(); }

std::string compact_json_copy(std::string_view bytes, const JsonStringMap& values) {
    std::string out;
    out.reserve(bytes.size());
    // Never flushed: the piece is as large as a text can be.
    Copier(bytes, false, values, &out, std::string::npos, nullptr, false).run();
    return out;
}

std::string_view json_names_mapped(std::string_view bytes, const JsonStringMap& map, std::string& merged) {
    if (json_names_kept(bytes, map)) return bytes;
    merged = plain_json_copy(bytes, map);
    return merged;
}

bool copy_json_text(std::string_view bytes, bool pretty, const JsonStringMap& map, std::string& out, std::size_t piece,
                    const std::function<bool(std::string&)>& flush) {
    return Copier(bytes, pretty, map, &out, piece, &flush).run();
}

namespace {

/// Whether a plain document is already what `write_json` (compact) writes
/// for its parsed value, and whether `kept` holds for every string (member
/// names included) that it writes with an escape or with the introducer of a
/// control string, read. Either is false where that is not sure at a glance:
/// white space between tokens, say.
struct WrittenForm {
    bool written = true;
    bool escaped_kept = true;

    /// The form of a text made of this one's part and `part`.
    WrittenForm& operator&=(const WrittenForm& part) noexcept {
        written = written && part.written;
        escaped_kept = escaped_kept && part.escaped_kept;
        return *this;
    }
};

// The bytes between a document's values that its written form holds.
constexpr auto kPunctuation = [] {
    std::array<bool, 256> punctuation{};
    for (const char c : std::string_view("{}[],:")) punctuation[static_cast<unsigned char>(c)] = true;
    return punctuation;
}();

// What may stand in a number after its first digits.
constexpr auto kNumberTail = [] {
    std::array<bool, 256> tail{};
    for (const char c : std::string_view("0123456789.eE+-")) tail[static_cast<unsigned char>(c)] = true;
    return tail;
}();

// Whether a number of a plain text is written as the writer writes the value
// it reads as; `scratch` holds that form.
bool written_as_read(std::string_view number, std::string& scratch) {
    JsonReader r = JsonReader::from_checked(number);
    const auto n = r.read_number();
    if (!n) return false;
    scratch.clear();
    write_number(scratch, *n);
    return scratch == number;
}

// The form of the tokens of `bytes` from `from` (a token's start, outside
// any string) on, up to the first token that starts at or past `to`, where
// `stop` is left; at an early end (`written` and `escaped_kept` both false,
// or a string that does not end) `stop` is past the text.
WrittenForm written_form_tokens(std::string_view bytes, std::size_t from, std::size_t to,
                                const std::function<bool(std::string_view)>& kept, std::size_t& stop) {
    WrittenForm form;
    std::string scratch;
    std::string written;
    std::size_t i = from;
    const std::size_t size = bytes.size();
    stop = size + 1;
    while (i < size) {
        if (i >= to) {
            stop = i;
            return form;
        }
        const char c = bytes[i];
        if (c == '"') {
            // A short string of printable ASCII without escapes (most of them)
            // is written as it stands.
            if (const std::size_t at = json_blocks::short_plain_end(bytes, i + 1); at != std::string_view::npos) {
                i = at + 1;
                continue;
            }
            std::size_t end = i + 1;
            bool escaped = false;
            bool ascii = true;
            // A control string's introducer (DCS, SOS, OSC, PM, APC, raw in the
            // text) makes what stands after it hidden up to a terminator, which
            // may lie in another string: the text's search and the string's own
            // may then differ, and the string is tried alone.
            bool alone = false;
            for (;;) {
                // Runs of printable ASCII but for the quote and the backslash are passed whole.
                end = platform::byte_blocks::pass(bytes, end, json_blocks::string_stops);
                while (end < size && bytes[end] >= 0x20 && bytes[end] != '"' && bytes[end] != '\\') ++end;
                if (end >= size || bytes[end] == '"') break;
                const auto b = static_cast<unsigned char>(bytes[end]);
                if (b == '\\') {
                    escaped = true;
                    ++end;
                } else if (b >= 0x80) {
                    ascii = false;
                    if (b == 0xC2 && end + 1 < size) {
                        const auto next = static_cast<unsigned char>(bytes[end + 1]);
                        alone = alone || next == 0x90 || next == 0x98 || (next >= 0x9D && next <= 0x9F);
                    }
                }
                ++end;
            }
            if (end >= size) return {false, false};
            // Printable ASCII but for the quote and the backslash is written as
            // it stands; any other string is read and written again to tell.
            const bool rewrite = form.written && (escaped || !ascii);
            if (rewrite || ((escaped || alone) && kept && form.escaped_kept)) {
                JsonReader r = JsonReader::from_checked(bytes.substr(i, end + 1 - i));
                const auto text = r.read_string(scratch);
                if (rewrite) {
                    written.clear();
                    if (text) write_escaped_chars(written, *text);
                    form.written = text && written == bytes.substr(i + 1, end - i - 1);
                }
                if ((escaped || alone) && kept && form.escaped_kept) form.escaped_kept = text && kept(*text);
            }
            if (!form.written && !form.escaped_kept) return form;
            i = end + 1;
            continue;
        }
        if (!form.written) {
            // Only the strings are of interest now.
            i = bytes.find('"', i);
            if (i == std::string_view::npos) break;
            continue;
        }
        if (kPunctuation[static_cast<unsigned char>(c)]) {
            // Brackets, commas and colons come in runs between the values.
            do {
                ++i;
            } while (i < size && kPunctuation[static_cast<unsigned char>(bytes[i])]);
            continue;
        }
        switch (c) {
            case 't':
            case 'n':
                i += 4;
                break;
            case 'f':
                i += 5;
                break;
            default: {
                // A whole number that a 64-bit integer holds is written as it
                // came; one with a fraction or an exponent where it is what the
                // writer writes for the value it reads as (the shortest form
                // that reads back the same: 0.4, 987.25, 1e-7). The writer lays
                // out any other number its own way. White space is no token.
                const bool negative = c == '-';
                std::size_t end = i + (negative ? 1 : 0);
                const std::size_t digits = end;
                while (end < size && is_digit(bytes[end])) ++end;
                const std::size_t count = end - digits;
                if (count != 0 && end < size && (bytes[end] == '.' || bytes[end] == 'e' || bytes[end] == 'E')) {
                    while (end < size && kNumberTail[static_cast<unsigned char>(bytes[end])]) ++end;
                    form.written = written_as_read(bytes.substr(i, end - i), written);
                } else if (count == 0 || count > (negative ? 18 : 19) || (negative && bytes[digits] == '0')) {
                    form.written = false;
                }
                i = count == 0 ? i + 1 : end;
            }
        }
    }
    stop = std::max(i, size);
    return form;
}

// Whether a run of 16 digits may end in a block: such a run holds a whole
// byte of `digits`, or the block before ends in one.
constexpr bool may_run_16(std::uint64_t digits, std::uint64_t digits_before) noexcept {
    const std::uint64_t gaps = ~digits;
    constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    return ((gaps - ones) & ~gaps & highs) != 0 || (digits_before >> 56) == 0xFF;
}

// The form of the tokens as `written_form_tokens` tells it, most of a long
// text passed over 64 bytes at a time. A block is passed when it holds no
// backslash, no control and no byte past ASCII (so its quotes alone open and
// close its strings, and every string in it is written as it stands), and,
// outside its strings, nothing the written form may lack: white space, a
// sign, a fraction or an exponent, or a run of 16 digits (which may be one
// too long). Any other block, and the end, are told token by token from the
// last token start before them (a string's quote or a comma) on.
template <json_blocks::BlockMarks (*kMarks)(const char*) noexcept>
WrittenForm written_form_blocks(std::string_view bytes, std::size_t from, std::size_t to,
                                const std::function<bool(std::string_view)>& kept, std::size_t& stop) {
    const std::size_t end = std::min(to, bytes.size());
    WrittenForm form;
    std::size_t at = from;
    std::size_t start = from;         // a token's start, before `at`, outside any string
    std::uint64_t in_string = 0;      // all ones where `at` is within a string
    std::uint64_t digits_before = 0;  // the digits outside strings of the block before
    // How many blocks the next token scan takes: twice as many after one,
    // half as many after a block passed, so that a text full of escapes
    // costs little more than its token scan.
    std::size_t told = 1;
    while (at + 64 <= end) {
        const json_blocks::BlockMarks m = kMarks(bytes.data() + at);
        const std::uint64_t within = m.parity ^ in_string;
        const std::uint64_t outside = ~(within | m.quotes);
        const std::uint64_t digits = m.digits & outside;
        std::uint64_t odd = (m.loose & outside) | (m.small_e & ((digits << 1) | (digits_before >> 63)));
        if (odd == 0 && may_run_16(digits, digits_before)) {
            // A run of 16 digits ending at a byte, counted into the block before.
            std::uint64_t run = digits, run_before = digits_before;
            for (unsigned shift = 1; shift < 16; shift <<= 1) {
                run &= (run << shift) | (run_before >> (64 - shift));
                run_before &= run_before << shift;
            }
            odd = run;
        }
        if (m.unusual == 0 && odd == 0) {
            if (const std::uint64_t starts = (m.quotes & within) | (m.commas & outside); starts != 0)
                start = at + 63 - static_cast<std::size_t>(__builtin_clzll(starts));
            in_string = static_cast<std::uint64_t>(static_cast<std::int64_t>(within) >> 63);
            digits_before = digits;
            at += 64;
            told = std::max<std::size_t>(told / 2, 1);
            continue;
        }
        form &= written_form_tokens(bytes, start, std::min(end, at + 64 * told), kept, stop);
        told = std::min<std::size_t>(told * 2, 64);
        if (stop >= to || stop > bytes.size()) return form;
        if (stop >= end || !form.written) {
            // Only the strings count now, which the token scan finds on its own.
            start = stop;
            break;
        }
        at = start = stop;
        in_string = 0;
        digits_before = 0;
    }
    form &= written_form_tokens(bytes, start, to, kept, stop);
    return form;
}

WrittenForm written_form_part(std::string_view bytes, std::size_t from, std::size_t to,
                              const std::function<bool(std::string_view)>& kept, std::size_t& stop) {
#if defined(__x86_64__)
    if (platform::has_wide_vectors())
        return written_form_blocks<json_blocks::wide_block_marks>(bytes, from, to, kept, stop);
#endif
    return written_form_blocks<json_blocks::block_marks>(bytes, from, to, kept, stop);
}

// From this many bytes on, a text is checked in parts side by side.
constexpr std::size_t kTextInParts = std::size_t{2} << 20;
constexpr std::size_t kMostTextParts = 8;

// A text's form, and whether the key stands in it.
struct Checked {
    WrittenForm form;
    bool found = false;
};

// The form of `bytes` and the search for the key, a long text's in parts
// side by side: each part searches its range of the text as well. The search
// stops at the first occurrence, which makes the form moot.
Checked checked_text(std::string_view bytes, const platform::SecretMask& mask,
                     const std::function<bool(std::string_view)>& kept) {
    const std::size_t size = bytes.size();
    std::size_t stop = 0;
    Checked checked;
    const std::size_t processors = std::max(1U, std::thread::hardware_concurrency());
    const std::size_t parts = std::min(kMostTextParts, processors);
    if (size < kTextInParts || parts < 2) {
        if (size < kSearchBeside || parts < 2 || mask.empty()) {
            checked.found = mask.finds(bytes);
            if (!checked.found) checked.form = written_form_part(bytes, 0, size, kept, stop);
            return checked;
        }
        std::future<bool> found = run_beside([&mask, bytes] { return mask.finds(bytes); });
        checked.form = written_form_part(bytes, 0, size, kept, stop);
        checked.found = found.get();
        return checked;
    }
    // Each part after the first starts where an element of an array of
    // objects seems to: at the quote of `},{"`, where the scan of the part
    // before stops if that is no string's end. A part's form counts only
    // where the part before it stopped just there; elsewhere the text is
    // scanned on from where that part stopped. Its search counts wherever.
    std::vector<std::size_t> cuts{0};
    for (std::size_t p = 1; p < parts; ++p) {
        const std::size_t found = bytes.find("},{\"", std::max(p * (size / parts), cuts.back() + 1));
        if (found == std::string_view::npos) break;
        cuts.push_back(found + 3);
    }
    cuts.push_back(size);
    struct Part {
        Checked checked;
        std::size_t stop = 0;
    };
    const auto check = [&bytes, &mask, &kept](std::size_t from, std::size_t to) {
        Part part;
        part.checked.found = mask.finds_in(bytes, from, to);
        if (!part.checked.found) part.checked.form = written_form_part(bytes, from, to, kept, part.stop);
        return part;
    };
    std::vector<std::future<Part>> later;
    for (std::size_t p = 1; p + 1 < cuts.size(); ++p)
        later.push_back(run_beside([&check, from = cuts[p], to = cuts[p + 1]] { return check(from, to); }));
    Part first = check(0, cuts[1]);
    checked = first.checked;
    stop = first.stop;
    for (std::size_t p = 1; p + 1 < cuts.size(); ++p) {
        Part part = later[p - 1].get();
        checked.found = checked.found || part.checked.found;
        if (checked.found || stop >= size || (!checked.form.written && !checked.form.escaped_kept)) continue;
        if (stop != cuts[p]) part.checked.form = written_form_part(bytes, stop, cuts[p + 1], kept, part.stop);
        checked.form &= part.checked.form;
        stop = part.stop;
    }
    return checked;
}

}  // namespace

MaskedCopy masked_copy(std::string_view bytes, bool pretty, const platform::SecretMask& mask) {
    // A string written without escapes stands in the text as it is, so where
    // the text holds no occurrence of the key none of those holds one: one in
    // such a string would be one in the text, for the quote after it is at
    // most one character that shows, and no run of the key goes on past the
    // two quotes between strings. Those written with escapes are read and
    // tried one by one, and so are those holding what hides the text up to a
    // terminator, which the search of the text may find in another string.
    if (!mask.empty() && mask.secret().find_first_of("\"\\") != std::string_view::npos) return MaskedCopy::masked;
    std::function<bool(std::string_view)> kept;
    if (!mask.empty()) kept = [&mask](std::string_view text) { return !mask.finds(text); };
    const Checked checked = checked_text(bytes, mask, kept);
    if (checked.found || !checked.form.escaped_kept) return MaskedCopy::masked;
    return checked.form.written && !pretty ? MaskedCopy::as_it_stands : MaskedCopy::unmasked;
}

bool json_names_kept(std::string_view bytes, const JsonStringMap& map) {
    if (!map) return true;
    Copier names(bytes, false, map, nullptr, 0, nullptr);
    names.run();
    return names.names_kept();
}

}  // namespace tessarin::protocol
