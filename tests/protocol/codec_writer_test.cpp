/*
 * Pins the exact JSON text that the codec writers produce for records described by a json_fields()
 * tuple, and checks that most of what is written reads back as the same data. The local records
 * mix field policies, so one expected string shows which keys appear and which are dropped. Whole
 * records go through the codec functions first; the last test drives the object writers and
 * JsonWrite directly. The two codec specializations stand outside the unnamed namespace, because a
 * template can only be specialized in a namespace that encloses it, so that namespace is closed
 * and reopened around them.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "protocol/codec.hpp"

using namespace tessarin::protocol;

namespace {

enum class Level { quick, deep, unknown };

}  // namespace

template <>
struct tessarin::protocol::Enum<Level> {
    // The doubled outer braces are needed: the first pair opens the std::array, the second the
    // built-in array inside it. With one pair the braced name pairs would not compile.
    static constexpr std::array<std::pair<Level, std::string_view>, 3> names{
        {{Level::quick, "quick"}, {Level::deep, "deep"}, {Level::unknown, "unknown"}}};
    static constexpr Level catch_all = Level::unknown;
};

namespace {

// Passed by address as the default of Entry::currency. It must return the same text as that
// member's initializer, or an untouched Entry would start to write its currency key.
std::string usd() { return "usd"; }

struct RenderedRecord {
    std::optional<std::string> input;
    std::optional<std::string> tex;

    static constexpr std::string_view json_name = "Rendered";
    static constexpr auto json_fields() {
        return std::tuple{codec::field("input", &RenderedRecord::input, codec::optional),
                          codec::field("tex", &RenderedRecord::tex, codec::optional)};
    }
    // Entry's defaulted comparison needs this one, since its steps and bind hold these records;
    // without it Entry's operator would be deleted.
    friend bool operator==(const RenderedRecord&, const RenderedRecord&) = default;
};

struct Entry {
    std::uint32_t id = 0;
    std::optional<std::uint32_t> parent;
    Level level = Level::quick;
    bool cut = false;
    double cost = 0;
    std::string currency = "usd";
    std::vector<RenderedRecord> steps;
    std::map<std::string, RenderedRecord> bind;
    std::optional<std::string> note;

    static constexpr std::string_view json_name = "Entry";
    // Tuple order is key order in the output, so moving a line here breaks the expected strings. A
    // field with no policy, such as id or cost, is written even at zero, while note appears as
    // null when unset.
    static constexpr auto json_fields() {
        return std::tuple{
            codec::field("id", &Entry::id),
            codec::field("parent", &Entry::parent, codec::optional),
            codec::field("level", &Entry::level, codec::defaulted),
            codec::field("cut", &Entry::cut, codec::defaulted),
            codec::field("cost", &Entry::cost),
            codec::field("currency", &Entry::currency, codec::defaulted).defaults_to(&usd),
            codec::field("steps", &Entry::steps, codec::defaulted),
            codec::field("bind", &Entry::bind, codec::defaulted),
            codec::field("note", &Entry::note, codec::optional).always_written(),
        };
    }
    friend bool operator==(const Entry&, const Entry&) = default;
};

// Parts without equality: their lists are left out only when empty.
struct Plain {
    std::string name;
    static constexpr std::string_view json_name = "Plain";
    static constexpr auto json_fields() { return std::tuple{codec::field("name", &Plain::name)}; }
};
// Has no equality either, so the tests compare its written text and not the objects.
struct Holder {
    std::vector<Plain> items;
    std::optional<Plain> one;
    static constexpr std::string_view json_name = "Holder";
    static constexpr auto json_fields() {
        return std::tuple{codec::field("items", &Holder::items, codec::defaulted),
                          codec::field("one", &Holder::one, codec::optional)};
    }
};

struct Renewal {
    std::string url;
    static constexpr std::string_view json_name = "Event::Renewal";
    static constexpr bool json_struct_variant = true;
    static constexpr auto json_fields() { return std::tuple{codec::field("url", &Renewal::url)}; }
};
struct OtherEvent {};
using Event = std::variant<Renewal, OtherEvent>;

}  // namespace

// The names go by position in the variant: Renewal is alternative 0 and is tagged "renewal".
// OtherEvent is alternative 1, past the end of the array, and is written with the tag "unknown"
// and no other key.
template <>
struct tessarin::protocol::codec::TaggedRecord<Event> {
    static constexpr std::string_view record = "Event";
    static constexpr std::string_view tag = "kind";
    static constexpr std::array<std::string_view, 1> names{"renewal"};
};

TEST(CodecWriter, LeavesOutDefaultsAndReadsBackEqual) {
    Entry plain;
    // A whole number in a double keeps its decimal part, so 30 is written as 30.0.
    plain.cost = 30;
    EXPECT_EQ(codec::write_to_text(plain), R"({"id":0,"cost":30.0,"note":null})");

    Entry full;
    full.id = 7;
    full.parent = 2;
    full.level = Level::deep;
    full.cut = true;
    // JSON has no infinity, so the writer puts null in its place.
    full.cost = std::numeric_limits<double>::infinity();
    full.currency = "";
    // The second step has nothing set, yet it stays in the list as {}: dropping applies to fields,
    // not to list elements.
    full.steps = {RenderedRecord{"x", std::nullopt}, RenderedRecord{}};
    // Inserted as v, then u, but std::map sorts its keys, so u comes first in the text.
    full.bind = {{"v", RenderedRecord{std::nullopt, "\\alpha"}}, {"u", RenderedRecord{"a\"b", std::nullopt}}};
    full.note = "n";
    const std::string text = codec::write_to_text(full);
    EXPECT_EQ(text,
              R"({"id":7,"parent":2,"level":"deep","cut":true,"cost":null,"currency":"","steps":[{"input":"x"},{}],)"
              R"("bind":{"u":{"input":"a\"b"},"v":{"tex":"\\alpha"}},"note":"n"})");

    // Null could not come back as infinity, so a finite cost is needed before the comparison after
    // reading.
    full.cost = 1.5;
    // Compact text, indented text and the value tree must all lead back to the same Entry.
    for (const std::string& written :
         {codec::write_to_text(full), codec::write_to_pretty_text(full), to_json_text(codec::write_to_value(full))}) {
        auto back = codec::read_from_text<Entry>(written);
        ASSERT_TRUE(back) << written << ": " << back.error().to_string();
        EXPECT_EQ(*back, full) << written;
    }
    auto back = codec::read_from_str<Entry>(codec::write_to_text(plain));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, plain);
}

TEST(CodecWriter, RecordsWithoutEquality) {
    EXPECT_EQ(codec::write_to_text(Holder{}), "{}");
    EXPECT_EQ(codec::write_to_text(Holder{{Plain{"a"}}, Plain{"b"}}), R"({"items":[{"name":"a"}],"one":{"name":"b"}})");
}

TEST(CodecWriter, IndentedLayout) {
    Entry e;
    e.id = 1;
    e.steps = {RenderedRecord{"x", "y"}};
    // An empty record stays on one line as {} even in the indented layout.
    e.bind = {{"k", RenderedRecord{}}};
    EXPECT_EQ(codec::write_to_pretty_text(e),
              "{\n"
              "  \"id\": 1,\n"
              "  \"cost\": 0.0,\n"
              "  \"steps\": [\n"
              "    {\n"
              "      \"input\": \"x\",\n"
              "      \"tex\": \"y\"\n"
              "    }\n"
              "  ],\n"
              "  \"bind\": {\n"
              "    \"k\": {}\n"
              "  },\n"
              "  \"note\": null\n"
              "}");
    EXPECT_EQ(codec::write_to_pretty_text(std::vector<std::uint32_t>{}), "[]");
    EXPECT_EQ(codec::write_to_pretty_text(JsonValue::parse(R"({"a":[1]})"), "\t"), "{\n\t\"a\": [\n\t\t1\n\t]\n}");
}

TEST(CodecWriter, TaggedRecordsWriteTheTagFirst) {
    const Event renewal = Renewal{"https://x"};
    EXPECT_EQ(codec::write_to_text(renewal), R"({"kind":"renewal","url":"https://x"})");
    EXPECT_EQ(codec::write_to_text(Event{OtherEvent{}}), R"({"kind":"unknown"})");
    // This round trip goes through the value tree instead of text; std::get throws if the wrong
    // alternative came back.
    auto back = codec::read_from_value<Event>(codec::write_to_value(renewal));
    ASSERT_TRUE(back);
    EXPECT_EQ(std::get<Renewal>(*back).url, "https://x");
}

TEST(CodecWriter, MemberWriters) {
    std::string out;
    // Each key() call appends the name and returns the place for its value, so exactly one value
    // must be written before the next key. The closing brace comes only with end().
    codec::TextObject o(out);
    codec::write_bool_field_to_text(o, "a", true);
    write_u64(o.key("b"), 4294967295u);
    write_f64(o.key("c"), 30.0);
    write_f64(o.key("d"), std::numeric_limits<double>::quiet_NaN());
    // Written directly, an empty optional gives null. Leaving the key out is decided by the field
    // policy of a record, which plays no part here.
    codec::JsonWrite<std::optional<std::string>>::to_text(o.key("e"), std::nullopt);
    codec::write_escaped_str(o.key("f"), "\x01");
    codec::write_escaped_str(o.key("g"), "q\"");
    o.end();
    EXPECT_EQ(out, R"({"a":true,"b":4294967295,"c":30.0,"d":null,"e":null,"f":"\u0001","g":"q\""})");

    std::string pretty;
    // The second argument is the depth of the object itself: at 1, members are indented four
    // spaces and the closing brace two. The opening brace gets no indent.
    codec::PrettyObject p(pretty, 1);
    codec::write_bool_field_to_pretty_text(p, "a", false);
    codec::JsonWrite<std::optional<std::string>>::to_text(p.key("b"), std::optional<std::string>("x"));
    p.end();
    EXPECT_EQ(pretty, "{\n    \"a\": false,\n    \"b\": \"x\"\n  }");

    std::string empty;
    codec::PrettyObject none(empty, 0);
    none.end();
    EXPECT_EQ(empty, "{}");

    JsonValue v = JsonValue::object();
    // The expected text has s, o, f, which is insertion order and not sorted order.
    v["s"] = codec::JsonWrite<std::string>::to_value("x");
    v["o"] = codec::JsonWrite<std::optional<std::string>>::to_value(std::nullopt);
    v["f"] = codec::JsonWrite<double>::to_value(-std::numeric_limits<double>::infinity());
    EXPECT_EQ(to_json_text(v), R"({"s":"x","o":null,"f":null})");
}
