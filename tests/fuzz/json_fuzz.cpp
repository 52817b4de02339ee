// Feeds arbitrary bytes to the JSON scanner, the tree builder, the content
// buffer and the record readers, and checks that they agree: the skipper
// accepts what the tree builder accepts (but for the checks only building
// makes), buffering gives the same tree, errors stay inside the input, a
// record read from text reads the same from the tree and from the buffer,
// and written values read back equal.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/codec.hpp"

using namespace tessarin::protocol;

namespace {

// Small enough to sit inside Item, as list element and as map value, and also read on its own as
// the element of a top-level array.
struct Part {
    std::string text;
    std::optional<std::string> tex;
    static constexpr std::string_view json_name = "Part";
    static constexpr auto json_fields() {
        return std::tuple{codec::field("text", &Part::text), codec::field("tex", &Part::tex, codec::optional)};
    }
};

// Mixes the field kinds the codec offers: unmarked, optional and defaulted, over integers of two
// widths, a double, nested records, a map and a raw JSON value, so one type drives many reading
// paths.
struct Item {
    std::uint32_t id = 0;
    std::optional<std::uint8_t> level;
    double score = 0;
    bool flag = false;
    std::vector<Part> parts;
    std::map<std::string, Part> bind;
    std::optional<JsonValue> details;
    static constexpr std::string_view json_name = "Item";
    static constexpr auto json_fields() {
        return std::tuple{codec::field("id", &Item::id),
                          codec::field("level", &Item::level, codec::optional),
                          codec::field("score", &Item::score),
                          codec::field("flag", &Item::flag, codec::defaulted),
                          codec::field("parts", &Item::parts, codec::defaulted),
                          codec::field("bind", &Item::bind, codec::defaulted),
                          codec::field("details", &Item::details, codec::optional)};
    }
};

struct Gone {
    std::string url;
    static constexpr std::string_view json_name = "Event::Gone";
    static constexpr bool json_struct_variant = true;
    static constexpr auto json_fields() { return std::tuple{codec::field("url", &Gone::url)}; }
};
// Has no fields and no entry in the tag names below, which list two names for the three
// alternatives of TaggedEvent.
struct Other {};
using TaggedEvent = std::variant<Item, Gone, Other>;

}  // namespace

// A specialization must stand in a namespace enclosing its template, so the unnamed namespace
// closes before it and opens again after. The names follow the order of the variant: "item" beside
// Item, "gone" beside Gone.
template <>
struct tessarin::protocol::codec::TaggedRecord<TaggedEvent> {
    static constexpr std::string_view record = "Event";
    static constexpr std::string_view tag = "type";
    static constexpr std::array<std::string_view, 2> names{"item", "gone"};
};

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// Lines count from 1, while column 0 passes. The column is held to the size of the whole input,
// not of its own line.
void check_position(const JsonError& e, std::string_view input) {
    check(e.line >= 1);
    check(e.column <= input.size());
}

// Matches the exact message, so rewording one of these errors in the parser makes run() demand
// that the skipper fail too.
bool deep_or_unchecked(const std::string& m) {
    return m == "recursion limit exceeded" || m == "number out of range" || m == "invalid unicode code point";
}

JsonReader reader_for(std::string_view input, bool bytes) {
    return bytes ? JsonReader::from_bytes(input) : JsonReader::from_str(input);
}

// A record read from text must read the same from the tree and the buffer.
template <class T>
void cross_check(std::string_view input, bool bytes, const JsonResult<JsonValue>& tree) {
    auto reader = reader_for(input, bytes);
    auto from_text = codec::read_from_text<T>(reader);
    // Reading stops after one value, so end() must still refuse what follows: `[] x` reads as an
    // empty list of Part and fails only here.
    if (from_text) from_text = reader.end() ? std::move(from_text) : JsonResult<T>(std::unexpected(JsonError{}));
    if (!from_text) {
        if (from_text.error().has_position()) check_position(from_text.error(), input);
        return;
    }
    // Records are compared by their written text, so the types above need no equality operator.
    const std::string written = codec::write_to_text(*from_text);
    auto again = codec::read_from_str<T>(written);
    check(again.has_value() && codec::write_to_text(*again) == written);
    // A record may read where the tree failed; there is then nothing to compare it with.
    if (!tree) return;
    // Copies the tree, which the caller passes on to further record types.
    auto by_value = codec::read_from_value<T>(JsonValue(*tree));
    check(by_value.has_value() && codec::write_to_text(*by_value) == written);
    // The first reader is already at the end of the input, so buffering starts with a new one.
    auto buffer_reader = reader_for(input, bytes);
    auto buffered = codec::content_from_text(buffer_reader);
    check(buffered.has_value());
    auto by_content = codec::read_from_content<T>(std::move(*buffered));
    check(by_content.has_value() && codec::write_to_text(*by_content) == written);
}

void run(std::string_view input, bool bytes) {
    auto tree = bytes ? parse_json_text(input) : parse_json_str(input);
    auto reader = reader_for(input, bytes);
    auto skipped = reader.skip_value();
    if (skipped) skipped = reader.end();
    auto buffer_reader = reader_for(input, bytes);
    auto buffered = codec::content_from_text(buffer_reader);
    // Trailing bytes must count as an error here as well, or `1 2` would buffer its first value
    // and disagree with the tree, which covers the whole input.
    if (buffered) {
        if (auto end = buffer_reader.end(); !end) buffered = std::unexpected(end.error());
    }
    if (tree) {
        check(skipped.has_value());
        check(buffered.has_value());
        auto rebuilt = codec::value_from_content(std::move(*buffered));
        check(rebuilt.has_value() && to_json_text(*rebuilt) == to_json_text(*tree));
        const std::string text = to_json_text(*tree);
        auto again = parse_json_str(text);
        check(again.has_value() && to_json_text(*again) == text);
        // The indented form may differ only in layout: parsed and written compactly, it must give
        // the same text.
        auto from_pretty = parse_json_str(to_json_pretty_text(*tree));
        check(from_pretty.has_value() && to_json_text(*from_pretty) == text);
    } else {
        check_position(tree.error(), input);
        check(tree.error().is_syntax());
        check(!buffered.has_value() && buffered.error() == tree.error());
        // Skipping builds no value, so a well-formed number too large to hold may pass it. For
        // these messages nothing is asked of the skipper; for the others it must fail with the
        // identical error.
        if (!deep_or_unchecked(tree.error().message)) {
            check(!skipped.has_value());
            check(skipped.error() == tree.error());
        }
    }
    cross_check<Item>(input, bytes, tree);
    cross_check<TaggedEvent>(input, bytes, tree);
    cross_check<std::vector<Part>>(input, bytes, tree);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Both entry points get the same bytes, with no UTF-8 check before the string one.
    run(input, true);
    run(input, false);
    return 0;
}
