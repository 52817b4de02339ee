/*
 * Tests how the codec reads whole records from tables of fields, and tagged variants from a tag
 * and the table of the chosen alternative. A small set of model types declares those tables, each
 * type showing a few field rules. Most tests hand rows to check_rows, which sends the same JSON
 * through outcome in four forms (parsed value, bytes, str and buffered content) and compares the
 * result with the text expected for that form. The forms differ on purpose in places: parsing to a
 * value merges repeated keys, and errors from text usually add a position.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "protocol/codec.hpp"

using namespace tessarin::protocol;

// ---- test-only wire model -------------------------------------------------

enum class Color { red, green, unknown };
enum class Shape { input, tex };  // no catch-all: unknown names are refused

// Gives the codec the wire name of each enumerator. The member catch_all changes the result for a
// name outside the table from an error to that enumerator.
template <>
struct tessarin::protocol::Enum<Color> {
    static constexpr std::array<std::pair<Color, std::string_view>, 3> names{
        {{Color::red, "red"}, {Color::green, "green"}, {Color::unknown, "unknown"}}};
    static constexpr Color catch_all = Color::unknown;
};

// A richer table entry than the pair used for Color; the codec takes both layouts. The description
// appears in none of the errors tested here.
struct ShapeEntry {
    Shape value;
    std::string_view name;
    std::string_view description;
};
// Without a catch_all, an unlisted name is an error that lists the table in its order: `svg` gives
// "expected `input` or `tex`".
template <>
struct tessarin::protocol::Enum<Shape> {
    static constexpr std::array<ShapeEntry, 2> names{{{Shape::input, "input", ""}, {Shape::tex, "tex", ""}}};
};

namespace {

// The smallest record, with one required and one optional field. It also serves as an element of a
// list and as an optional member of Sample.
struct Inner {
    std::string text;
    std::optional<std::string> tex;

    static constexpr std::string_view json_name = "Inner";
    static constexpr auto json_fields() {
        // The tuple's order is the order of the elements when the record is given as an array, so
        // moving a field changes what arrays mean.
        return std::tuple{codec::field("text", &Inner::text), codec::field("tex", &Inner::tex, codec::optional)};
    }
    friend bool operator==(const Inner&, const Inner&) = default;
};

// Any JSON value kept whole.
struct Detail {
    std::string code;
    // A field of this type has to be built into a tree, so its nesting is held to the reader's
    // limit, whereas a skipped member may go deeper.
    std::optional<JsonValue> details;

    static constexpr std::string_view json_name = "Detail";
    static constexpr auto json_fields() {
        return std::tuple{codec::field("code", &Detail::code),
                          codec::field("details", &Detail::details, codec::optional)};
    }
};

// A defaulted field between two required ones, as in a derivation step.
struct Sample {
    std::uint32_t id = 0;
    // Optional fields take null and absence alike as empty. Defaulted ones such as flag may be
    // absent, but a null is refused.
    std::optional<std::uint32_t> parent;
    std::string rule;
    bool flag = false;
    std::vector<Inner> items;
    std::optional<Inner> note;
    Color color = Color::red;

    static constexpr std::string_view json_name = "Sample";
    // As array positions, id is 0, parent 1 and rule 2. For `[1]` the error names length 2, not 1,
    // because parent may be missing and rule is the first that may not.
    static constexpr auto json_fields() {
        return std::tuple{
            codec::field("id", &Sample::id),
            codec::field("parent", &Sample::parent, codec::optional),
            codec::field("rule", &Sample::rule),
            codec::field("flag", &Sample::flag, codec::defaulted),
            codec::field("items", &Sample::items, codec::defaulted),
            codec::field("note", &Sample::note, codec::optional),
            codec::field("color", &Sample::color, codec::defaulted),
        };
    }
};

// Called when `format` is absent, so the default is the list with input and not an empty vector.
std::vector<Shape> default_shapes() { return {Shape::input}; }

// Refuses unknown members; a list default that is not the empty list.
struct Request {
    std::string query;
    bool steps = false;
    std::vector<Shape> format;
    std::optional<std::uint8_t> alternatives;

    static constexpr std::string_view json_name = "Request";
    // Makes a member outside the table an error; the other records here skip such members.
    static constexpr bool json_deny_unknown_fields = true;
    // defaults_to takes a function, not a value. It applies to an object without the key and to an
    // array that ends before this element.
    static constexpr auto json_fields() {
        return std::tuple{
            codec::field("query", &Request::query),
            codec::field("steps", &Request::steps, codec::defaulted),
            codec::field("format", &Request::format, codec::defaulted).defaults_to(&default_shapes),
            codec::field("alternatives", &Request::alternatives, codec::optional),
        };
    }
};

// A field with two keys.
struct Quota {
    std::uint32_t max_credits = 0;
    std::uint32_t per_second = 0;

    static constexpr std::string_view json_name = "Quota";
    static constexpr auto json_fields() {
        return std::tuple{
            codec::field("max_credits", &Quota::max_credits).also_named("default_max_credits"),
            codec::field("per_second", &Quota::per_second, codec::defaulted_in_object),
        };
    }
};

// The first alternative of Notice. It has no member for the tag, which the variant's own table
// handles.
struct Low {
    std::uint8_t below_percent = 0;
    double left = 0;
    std::string resets_at;

    static constexpr std::string_view json_name = "Notice::Low";
    // Changes the wording of length errors from `struct` to `struct variant`, as in `struct
    // variant Notice::Low with 3 elements`.
    static constexpr bool json_struct_variant = true;
    static constexpr auto json_fields() {
        return std::tuple{codec::field("below_percent", &Low::below_percent), codec::field("left", &Low::left),
                          codec::field("resets_at", &Low::resets_at)};
    }
};

struct Failed {
    std::string url;

    static constexpr std::string_view json_name = "Notice::Failed";
    static constexpr bool json_struct_variant = true;
    static constexpr auto json_fields() { return std::tuple{codec::field("url", &Failed::url)}; }
};

// The alternative taken when a tag matches no name. It has no fields: in an object the other
// members are dropped, while in an array any element after the tag is one too many.
struct UnknownNotice {};

// A model struct that knows nothing of the codec; its table lives beside it.
struct External {
    std::string kind;
    std::string message;
};

using Notice = std::variant<Low, Failed, UnknownNotice>;

}  // namespace

// Ties tag names to alternatives by position: `low` is index 0 and `failed` index 1. The variant
// has one alternative more than there are names, and that last one is the catch-all, so names must
// stay in step with the variant and the catch-all must stay last.
template <>
struct tessarin::protocol::codec::TaggedRecord<Notice> {
    static constexpr std::string_view record = "Notice";
    static constexpr std::string_view tag = "kind";
    static constexpr std::array<std::string_view, 2> names{"low", "failed"};
};

// Declares the fields from outside, for a struct that cannot or should not carry json_name and
// json_fields itself. Required fields and errors work as for the other records.
template <>
struct tessarin::protocol::codec::RecordTable<External> {
    static constexpr std::string_view name = "External";
    static constexpr auto fields() {
        return std::tuple{codec::field("kind", &External::kind), codec::field("message", &External::message)};
    }
};

namespace {

// Holds a tagged variant as an ordinary member, to show what the enclosing record adds to errors
// that come from inside the variant.
struct Wrapper {
    double credits = 0;
    std::optional<Notice> notice;

    static constexpr std::string_view json_name = "Wrapper";
    static constexpr auto json_fields() {
        return std::tuple{codec::field("credits", &Wrapper::credits),
                          codec::field("notice", &Wrapper::notice, codec::optional)};
    }
};

// ---- one table, the form as a column ---------------------------------------

enum RecordForm { value, text, str, content };
// Indexed by RecordForm, so the names must stand in the order of the enumerators.
constexpr const char* form_name[] = {"value", "text", "str", "content"};

// The outcome of reading `json` in one form: "ok", or the error as shown.
// The value and content forms are fed what the text parses to.
template <class T>
std::string outcome(RecordForm form, const std::string& json) {
    // Each case replaces this error; it would come out as the result if a new form were added
    // without a case.
    JsonResult<T> r = std::unexpected(JsonError::data("not run"));
    switch (form) {
        case value: {
            // The tree is parsed first, and this step already merges repeated keys. That is why
            // rows with duplicates often expect `ok` in the value column and an error in the
            // others.
            auto tree = parse_json_str(json);
            if (!tree) return "unparsable: " + tree.error().to_string();
            r = codec::read_from_value<T>(std::move(*tree));
            break;
        }
        case text:
            r = codec::read_from_text<T>(json);
            break;
        case str:
            r = codec::read_from_str<T>(json);
            break;
        case content: {
            // Strings without escapes may be borrowed from the text in the buffer, so `json` has
            // to outlive the read below; as a parameter of this function it does.
            auto reader = JsonReader::from_str(json);
            auto buffered = codec::content_from_text(reader);
            if (!buffered) return "unparsable: " + buffered.error().to_string();
            r = codec::read_from_content<T>(std::move(*buffered));
            break;
        }
    }
    return r ? "ok" : r.error().to_string();
}

// One input and its expected outcome in each form. Where a position is expected it stands in
// by_text, since a parsed value or buffered content no longer knows its place in the text.
struct Row {
    std::string json;
    std::string by_value;  // "" where the form does not apply
    std::string by_text;   // bytes and str alike
    std::string by_content;
};

// T does not appear in the rows, so callers have to name it. Failures are reported row by row and
// form by form, without stopping at the first.
template <class T>
void check_rows(const std::vector<Row>& rows) {
    for (const auto& row : rows) {
        // Bytes and str share one column, so both readers must agree to the last character,
        // positions included.
        const std::pair<RecordForm, const std::string*> expected[] = {
            {value, &row.by_value}, {text, &row.by_text}, {str, &row.by_text}, {content, &row.by_content}};
        for (const auto& [form, want] : expected) {
            // An empty expectation means no check. Forms that need parsed input leave it empty for
            // text that does not parse.
            if (want->empty()) continue;
            EXPECT_EQ(outcome<T>(form, row.json), *want) << form_name[form] << ": " << row.json;
        }
    }
}

// Lets the rows say `ok` for the same text that outcome returns on success.
const std::string ok = "ok";

}  // namespace

TEST(CodecRecord, ObjectAndArrayShapesAcrossForms) {
    // Columns show when an error is raised. A missing field is known at the closing brace, so
    // `{"a":1}` gives 7; a repeated key is refused at its own end, so the second `id` in
    // `{"id":1,"id":2,...}` gives 12, before its value is read. An eighth array element is counted
    // by the value and content forms, while text stops at its first byte, column 33.
    check_rows<Sample>({
        {R"({"id":1,"rule":"r"})", ok, ok, ok},
        {R"({"id":1,"rule":"r","parent":null,"note":null,"unknown":{"deep":[1,{"x":null}]}})", ok, ok, ok},
        {R"({"a":1})", "missing field `id`", "missing field `id` at line 1 column 7", "missing field `id`"},
        {R"({"id":1})", "missing field `rule`", "missing field `rule` at line 1 column 8", "missing field `rule`"},
        // A bad member wins over a missing one.
        {R"({"id":true})", "invalid type: boolean `true`, expected u32",
         "invalid type: boolean `true`, expected u32 at line 1 column 10",
         "invalid type: boolean `true`, expected u32"},
        // Duplicates: the parsed tree holds the key once.
        {R"({"id":1,"id":2,"rule":"r"})", ok, "duplicate field `id` at line 1 column 12", "duplicate field `id`"},
        {R"({"id":1,"rule":"r","rule":null})", "invalid type: null, expected a string",
         "duplicate field `rule` at line 1 column 25", "duplicate field `rule`"},
        {R"({"id":-1,"rule":"r"})", "invalid value: integer `-1`, expected u32",
         "invalid value: integer `-1`, expected u32 at line 1 column 8", "invalid value: integer `-1`, expected u32"},
        {R"({"id":4294967296,"rule":"r"})", "invalid value: integer `4294967296`, expected u32",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 16",
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"id":4294967295,"rule":"r"})", ok, ok, ok},
        {R"({"id":2.5,"rule":"r"})", "invalid type: floating point `2.5`, expected u32",
         "invalid type: floating point `2.5`, expected u32 at line 1 column 9",
         "invalid type: floating point `2.5`, expected u32"},
        {R"({"id":"7","rule":"r"})", R"(invalid type: string "7", expected u32)",
         R"(invalid type: string "7", expected u32 at line 1 column 9)", R"(invalid type: string "7", expected u32)"},
        {R"({"id":1,"rule":null})", "invalid type: null, expected a string",
         "invalid type: null, expected a string at line 1 column 19", "invalid type: null, expected a string"},
        {R"({"id":1,"rule":"r","flag":null})", "invalid type: null, expected a boolean",
         "invalid type: null, expected a boolean at line 1 column 30", "invalid type: null, expected a boolean"},
        {R"({"id":1,"rule":"r","items":null})", "invalid type: null, expected a sequence",
         "invalid type: null, expected a sequence at line 1 column 31", "invalid type: null, expected a sequence"},
        {R"({"id":1,"rule":"r","items":[{"text":"a"},{"tex":"b"}]})", "missing field `text`",
         "missing field `text` at line 1 column 52", "missing field `text`"},
        {R"({"id":1,"rule":"r","parent":nul})", "", "expected ident at line 1 column 32", ""},
        {R"({"id":1,"rule":"r","parent":nul)", "", "EOF while parsing a value at line 1 column 31", ""},
        {R"({"id":1,"rule":"r",})", "", "trailing comma at line 1 column 20", ""},
        {R"({"id":1,"rule":"r"} x)", "", "trailing characters at line 1 column 21", ""},
        // Array shape: the length named is the first required field missing.
        {R"([1,null,"r"])", ok, ok, ok},
        {"[1]", "invalid length 2, expected struct Sample with 7 elements",
         "invalid length 2, expected struct Sample with 7 elements at line 1 column 3",
         "invalid length 2, expected struct Sample with 7 elements"},
        {"[]", "invalid length 0, expected struct Sample with 7 elements",
         "invalid length 0, expected struct Sample with 7 elements at line 1 column 2",
         "invalid length 0, expected struct Sample with 7 elements"},
        {R"([1,null,"r",false,[],null,"red",9])", "invalid length 8, expected fewer elements in array",
         "trailing characters at line 1 column 33", "invalid length 8, expected 7 elements in sequence"},
        {R"([1,null,"r",false,[],null,"red",])", "", "trailing comma at line 1 column 33", ""},
        // Past the last field only the bracket may stand.
        {R"([1,null,"r",false,[],null,"red",)", "", "trailing characters at line 1 column 32", ""},
        {R"([1,null,"r",false,[],null,"red" 9])", "", "trailing characters at line 1 column 33", ""},
        {R"([1,null,"r",false,[],null,"red")", "", "EOF while parsing a list at line 1 column 31", ""},
        {R"([1 null])", "", "expected `,` or `]` at line 1 column 4", ""},
        {R"(["x",null,"r"])", R"(invalid type: string "x", expected u32)",
         R"(invalid type: string "x", expected u32 at line 1 column 4)", R"(invalid type: string "x", expected u32)"},
        {R"("x")", R"(invalid type: string "x", expected struct Sample)",
         R"(invalid type: string "x", expected struct Sample at line 1 column 3)",
         R"(invalid type: string "x", expected struct Sample)"},
        {"null", "invalid type: null, expected struct Sample",
         "invalid type: null, expected struct Sample at line 1 column 4", "invalid type: null, expected struct Sample"},
        {"", "", "EOF while parsing a value at line 1 column 0", ""},
        {"{", "", "EOF while parsing an object at line 1 column 1", ""},
    });
}

TEST(CodecRecord, ReadsEveryFieldAndDefault) {
    // The keys come in the reverse of the table's order, which must make no difference in an
    // object.
    auto full = codec::read_from_text<Sample>(
        R"({"color":"green","note":{"text":"n","tex":"t"},"items":[{"text":"a"}],"flag":true,"rule":"r","parent":3,"id":9})");
    ASSERT_TRUE(full) << full.error().to_string();
    EXPECT_EQ(full->id, 9u);
    EXPECT_EQ(full->parent, 3u);
    EXPECT_EQ(full->rule, "r");
    EXPECT_TRUE(full->flag);
    EXPECT_EQ(full->items, (std::vector<Inner>{{"a", std::nullopt}}));
    EXPECT_EQ(full->note, (Inner{"n", "t"}));
    EXPECT_EQ(full->color, Color::green);

    // Stops after rule, the last required element; everything behind it takes its default.
    auto array = codec::read_from_str<Sample>(R"([2,null,"s"])");
    ASSERT_TRUE(array);
    EXPECT_EQ(array->parent, std::nullopt);
    EXPECT_FALSE(array->flag);
    EXPECT_TRUE(array->items.empty());

    // With `format` absent the default function supplies the list. The array read next ends after
    // two elements and must reach the same default.
    auto request = codec::read_from_text<Request>(R"({"query":"q"})");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->format, std::vector<Shape>{Shape::input});
    auto from_array = codec::read_from_value<Request>(JsonValue::parse(R"(["q",true])"));
    ASSERT_TRUE(from_array);
    EXPECT_EQ(from_array->format, std::vector<Shape>{Shape::input});
    EXPECT_TRUE(from_array->steps);
}

TEST(CodecRecord, EnumerationsAcrossForms) {
    // These 27 bytes come before the color, so its value starts at column 28. The columns in the
    // rows follow from that: the bare `7` is refused at 28.
    const std::string head = R"({"id":1,"rule":"r","color":)";
    // An enumerator may be a string or a map with one key and a unit value. The forms differ on
    // `{"green":{}}`: content takes an empty map as a unit, value and text do not. They also word
    // a wrong kind differently, since text reports just `expected value`.
    check_rows<Sample>({
        {head + R"("green"})", ok, ok, ok},
        {head + R"("purple"})", ok, ok, ok},
        {head + R"({"green":null}})", ok, ok, ok},
        {head + R"({"green":{}}})", "invalid type: map, expected unit",
         "invalid type: map, expected unit at line 1 column 36", ok},
        {head + R"({"green":1}})", "invalid type: integer `1`, expected unit",
         "invalid type: integer `1`, expected unit at line 1 column 37", "invalid type: integer `1`, expected unit"},
        {head + R"({}})", "invalid value: map, expected map with a single key", "expected value at line 1 column 29",
         "invalid value: map, expected map with a single key"},
        {head + R"({"green":null,"red":null}})", "invalid value: map, expected map with a single key",
         "expected value at line 1 column 41", "invalid value: map, expected map with a single key"},
        {head + R"({1:null}})", "", "key must be a string at line 1 column 29", ""},
        {head + R"({"green" null}})", "", "expected `:` at line 1 column 37", ""},
        {head + R"({"green":nulx}})", "", "expected ident at line 1 column 40", ""},
        {head + R"({"green":null)", "", "EOF while parsing an object at line 1 column 40", ""},
        {head + "7}", "invalid type: integer `7`, expected string or map", "expected value at line 1 column 28",
         "invalid type: integer `7`, expected string or map"},
        {head + "null}", "invalid type: null, expected string or map", "expected value at line 1 column 28",
         "invalid type: null, expected string or map"},
        {head + "[\"green\"]}", "invalid type: sequence, expected string or map", "expected value at line 1 column 28",
         "invalid type: sequence, expected string or map"},
    });
    // The same unknown name is an error for this enumeration, both as a string and as the key of a
    // map, and the text column points at the end of the name.
    check_rows<Request>({
        {R"({"query":"q","format":["tex","input"]})", ok, ok, ok},
        {R"({"query":"q","format":["tex","svg"]})", "unknown variant `svg`, expected `input` or `tex`",
         "unknown variant `svg`, expected `input` or `tex` at line 1 column 34",
         "unknown variant `svg`, expected `input` or `tex`"},
        {R"({"query":"q","format":[{"svg":null}]})", "unknown variant `svg`, expected `input` or `tex`",
         "unknown variant `svg`, expected `input` or `tex` at line 1 column 29",
         "unknown variant `svg`, expected `input` or `tex`"},
    });
    // A catch-all compares bytes exactly.
    for (const char* name : {"Green", "green ", "", "unknown"}) {
        auto c = codec::read_from_value<Color>(JsonValue(name));
        // Each of these succeeds. Even `unknown`, which is in the table, ends at the same
        // enumerator as the names that are not.
        ASSERT_TRUE(c);
        EXPECT_EQ(*c, Color::unknown) << name;
    }
}

// A value or a name of any length is quoted in its first 200 characters (a
// character never split), and the error says that it was cut.
TEST(CodecRecord, ErrorsQuoteLongValuesInPart) {
    // The count is in characters, not bytes, and this note stands after the closing quote, outside
    // the quoted text.
    const std::string cut = " (the first 200 of 201 characters)";
    const std::string long_x(201, 'x');
    const std::string wide = std::string(199, 'w') + "\u00e9\u00e9";  // 201 characters, the last two of two bytes
    // Seven bytes come before the x run, so its closing quote is at 7 + 201 + 1 = 209, the column
    // expected below. The wide text has 201 characters but 203 bytes, which gives 211.
    const std::string row_x = R"({"id":")" + long_x + R"(","rule":"r"})";
    const std::string row_wide = R"({"id":")" + wide + R"(","rule":"r"})";
    const std::string type_x = "invalid type: string \"" + std::string(200, 'x') + "\u2026\"" + cut + ", expected u32";
    // The 200th character is the first of the two-byte ones. It has to be kept whole, with the
    // ellipsis in place of the second.
    const std::string type_wide =
        "invalid type: string \"" + std::string(199, 'w') + "\u00e9\u2026\"" + cut + ", expected u32";
    check_rows<Sample>({
        {row_x, type_x, type_x + " at line 1 column 209", type_x},
        {row_wide, type_wide, type_wide + " at line 1 column 211", type_wide},
        // Exactly 200 characters are quoted whole.
        {R"({"id":")" + std::string(200, 'x') + R"(","rule":"r"})",
         "invalid type: string \"" + std::string(200, 'x') + "\", expected u32",
         "invalid type: string \"" + std::string(200, 'x') + "\", expected u32 at line 1 column 208",
         "invalid type: string \"" + std::string(200, 'x') + "\", expected u32"},
    });
    // Names of fields and variants are cut by the same rule as values, but stand in backticks. The
    // list of expected names after them is not shortened.
    const std::string named = "`" + std::string(200, 'n') + "\u2026`" + cut;
    const std::string field = "unknown field " + named + ", expected one of `query`, `steps`, `format`, `alternatives`";
    const std::string variant = "unknown variant " + named + ", expected `input` or `tex`";
    const std::string long_n(201, 'n');
    check_rows<Request>({
        {R"({"query":"q",")" + long_n + R"(":1})", field, field + " at line 1 column 216", field},
        {R"({"query":"q","format":[")" + long_n + R"("]})", variant, variant + " at line 1 column 226", variant},
    });
}

TEST(CodecRecord, UnknownAliasedAndStrictMembers) {
    // An unknown key is refused as soon as it has been read, before its value: in the first row
    // column 20 is the closing quote of `bogus`. A value of 256 is one past the largest u8.
    check_rows<Request>({
        {R"({"query":"q","bogus":1})",
         "unknown field `bogus`, expected one of `query`, `steps`, `format`, `alternatives`",
         "unknown field `bogus`, expected one of `query`, `steps`, `format`, `alternatives` at line 1 column 20",
         "unknown field `bogus`, expected one of `query`, `steps`, `format`, `alternatives`"},
        {R"({"query":"q","alternatives":256})", "invalid value: integer `256`, expected u8",
         "invalid value: integer `256`, expected u8 at line 1 column 31", "invalid value: integer `256`, expected u8"},
        {R"({"query":"q","alternatives":1.0})", "invalid type: floating point `1.0`, expected u8",
         "invalid type: floating point `1.0`, expected u8 at line 1 column 31",
         "invalid type: floating point `1.0`, expected u8"},
        {"[]", "invalid length 0, expected struct Request with 4 elements",
         "invalid length 0, expected struct Request with 4 elements at line 1 column 2",
         "invalid length 0, expected struct Request with 4 elements"},
    });
    // The error for a clash names the field by its main key, whichever key came second. Here the
    // parsed tree does not hide the clash, because the two keys differ and both stay in it.
    check_rows<Quota>({
        {R"({"default_max_credits":5})", ok, ok, ok},
        // Two keys of one field clash in every form, the parsed value included.
        {R"({"max_credits":1,"default_max_credits":2})", "duplicate field `max_credits`",
         "duplicate field `max_credits` at line 1 column 38", "duplicate field `max_credits`"},
        // Defaulted in an object, required in the array shape.
        {R"({"max_credits":1})", ok, ok, ok},
        {"[1]", "invalid length 1, expected struct Quota with 2 elements",
         "invalid length 1, expected struct Quota with 2 elements at line 1 column 3",
         "invalid length 1, expected struct Quota with 2 elements"},
    });
    auto q = codec::read_from_str<Quota>(R"({"default_max_credits":5})");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->max_credits, 5u);
}

TEST(CodecRecord, DeepUnknownMembersAreSkippedInEveryForm) {
    // Deeper than the reader allows for a value it has to build. Skipping an unknown member of a
    // plain record is not bound by that limit.
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    EXPECT_TRUE(codec::read_from_text<Inner>(R"({"x":)" + deep + R"(,"text":"t"})"));
    // Skipping still checks syntax: after 200 open brackets comes a comma where a value has to
    // stand.
    EXPECT_EQ(codec::read_from_text<Inner>(R"({"x":)" + std::string(200, '[') + R"(,"text":"t"})").error().message,
              "expected value");
    auto known = codec::read_from_text<Detail>(R"({"details":)" + deep + R"(,"code":"c"})");
    ASSERT_FALSE(known);
    // The object and its key take 11 bytes, so column 138 is the 127th bracket. With the enclosing
    // object that is one level too many, while the 126 lists in the next check still fit.
    EXPECT_EQ(known.error().to_string(), "recursion limit exceeded at line 1 column 138");
    EXPECT_TRUE(codec::read_from_text<Detail>(R"({"details":)" + std::string(126, '[') + std::string(126, ']') +
                                              R"(,"code":"c"})"));

    // The value and content forms meet trees built elsewhere, of any depth.
    JsonValue nested = JsonValue::array();
    Content buffered = Content::seq({});
    // Each pass wraps both structures in one more list, so they end up equally deep. They are
    // built directly because a text this deep could not be read into them.
    for (int i = 0; i < 200; ++i) {
        nested = JsonValue::array({std::move(nested)});
        Content::Seq one;
        one.push_back(std::move(buffered));
        buffered = Content::seq(std::move(one));
    }
    // The deep tree is moved in under a key that Inner does not have, so the read has to drop it
    // and still find `text`.
    JsonValue object = {{"x", std::move(nested)}, {"text", "t"}};
    EXPECT_TRUE(codec::read_from_value<Inner>(std::move(object)));
    // Pairs are appended in order, with the deep one first, so the reader meets it before the
    // member it needs.
    Content::Map pairs;
    pairs.emplace_back(Content::str("x"), std::move(buffered));
    pairs.emplace_back(Content::str("text"), Content::str("t"));
    EXPECT_TRUE(codec::read_from_content<Inner>(Content::map(std::move(pairs))));
}

TEST(CodecRecord, AnUnknownMembersNumbersAreRangeCheckedAsReadOnes) {
    // Read as a value, the number is refused; skipped, it is refused the same.
    auto read = codec::read_from_text<Inner>(R"({"text":1e999})");
    // A failure is due although the field wants a string: the number itself is out of range for a
    // double, and that is reported ahead of the wrong type.
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().to_string(), "number out of range at line 1 column 13");
    auto skipped = codec::read_from_text<Inner>(R"({"x": 1e999,"text":"t"})");
    ASSERT_FALSE(skipped);
    EXPECT_EQ(skipped.error().to_string(), "number out of range at line 1 column 11");
    // The check reaches numbers inside nested containers of a skipped member, negative ones
    // included.
    EXPECT_EQ(codec::read_from_text<Inner>(R"({"text":"t","x":{"y":[-1e400]}})").error().to_string(),
              "number out of range at line 1 column 28");
    // No exponent is needed to go out of range: 400 digits exceed the largest double, about
    // 1.8e308.
    EXPECT_EQ(codec::read_from_text<Inner>(R"({"x":)" + std::string(400, '9') + R"(,"text":"t"})").error().message,
              "number out of range");
    // Large numbers that a float holds are still skipped.
    EXPECT_TRUE(codec::read_from_text<Inner>(R"({"x":[1e308,-1e-999,18446744073709551616],"text":"t"})"));
}

TEST(CodecTagged, TagAnywhereThenVariantMembers) {
    // Whether a duplicate or a missing member is reported depends on the form. For
    // `{"kind":"low","left":1,"left":2}` text and content meet the repeat first, while the parsed
    // value has merged it and finds below_percent missing. Array lengths do not count the tag, so
    // `["low",10,1.5]` has length 2 of 3.
    check_rows<Notice>({
        {R"({"kind":"low","below_percent":10,"left":1.5,"resets_at":"t"})", ok, ok, ok},
        {R"({"left":1,"resets_at":"t","below_percent":10,"kind":"low"})", ok, ok, ok},
        {R"(["low",10,1.5,"t"])", ok, ok, ok},
        {R"({"kind":"zzz","whatever":[1,{"a":2}]})", ok, ok, ok},
        {R"(["zzz"])", ok, ok, ok},
        {R"({"left":1})", "missing field `kind`", "missing field `kind` at line 1 column 10", "missing field `kind`"},
        {"[]", "missing field `kind`", "missing field `kind` at line 1 column 2", "missing field `kind`"},
        {R"({"kind":"low","kind":"failed","url":"u"})", ok, "duplicate field `kind` at line 1 column 20",
         "duplicate field `kind`"},
        // Numeric tags only from content: a position, past the named ones the catch-all.
        {R"({"kind":1,"url":"u"})", "invalid type: integer `1`, expected variant identifier",
         "invalid type: integer `1`, expected variant identifier at line 1 column 9", ok},
        {R"({"kind":9,"url":"u"})", "invalid type: integer `9`, expected variant identifier",
         "invalid type: integer `9`, expected variant identifier at line 1 column 9", ok},
        // Tag errors come before member errors.
        {R"({"below_percent":"x","kind":true})", "invalid type: boolean `true`, expected variant identifier",
         "invalid type: boolean `true`, expected variant identifier at line 1 column 32",
         "invalid type: boolean `true`, expected variant identifier"},
        // Member errors of the variant carry no position of their own.
        {R"({"kind":"low","below_percent":300,"left":1,"resets_at":"t"})", "invalid value: integer `300`, expected u8",
         "invalid value: integer `300`, expected u8", "invalid value: integer `300`, expected u8"},
        {R"({"kind":"low","below_percent":10,"left":1})", "missing field `resets_at`", "missing field `resets_at`",
         "missing field `resets_at`"},
        {R"({"kind":"low","left":1,"left":2})", "missing field `below_percent`", "duplicate field `left`",
         "duplicate field `left`"},
        {R"(["low",10,1.5])", "invalid length 2, expected struct variant Notice::Low with 3 elements",
         "invalid length 2, expected struct variant Notice::Low with 3 elements",
         "invalid length 2, expected struct variant Notice::Low with 3 elements"},
        {R"(["low",10,1.5,"t",4])", "invalid length 4, expected 3 elements in sequence",
         "invalid length 4, expected 3 elements in sequence", "invalid length 4, expected 3 elements in sequence"},
        {R"(["failed","u","v"])", "invalid length 2, expected 1 element in sequence",
         "invalid length 2, expected 1 element in sequence", "invalid length 2, expected 1 element in sequence"},
        {R"(["zzz",1,2])", "invalid length 2, expected 0 elements in sequence",
         "invalid length 2, expected 0 elements in sequence", "invalid length 2, expected 0 elements in sequence"},
        {R"({"kind":"low","below_percent":10,"left":"x","resets_at":"t"})", R"(invalid type: string "x", expected f64)",
         R"(invalid type: string "x", expected f64)", R"(invalid type: string "x", expected f64)"},
        {"5", "invalid type: integer `5`, expected internally tagged enum Notice",
         "invalid type: integer `5`, expected internally tagged enum Notice at line 1 column 1",
         "invalid type: integer `5`, expected internally tagged enum Notice"},
        {R"({"kind":"low",)", "", "EOF while parsing a value at line 1 column 14", ""},
    });
    // The tag stands between members, so those before it and those after it must reach the same
    // alternative.
    auto low = codec::read_from_text<Notice>(R"({"left":1.5,"kind":"low","resets_at":"t","below_percent":10})");
    ASSERT_TRUE(low);
    // Index 0 is Low. The assertion comes first because std::get on another alternative would
    // throw.
    ASSERT_EQ(low->index(), 0u);
    EXPECT_EQ(std::get<Low>(*low).below_percent, 10);
    EXPECT_EQ(std::get<Low>(*low).left, 1.5);

    Content::Map by_number;
    // The number 1 picks the second name, `failed`. Text and parsed values refuse a numeric tag,
    // so this path is reached with content alone.
    by_number.emplace_back(Content::str("kind"), Content::u64(1));
    by_number.emplace_back(Content::str("url"), Content::str("u"));
    auto failed = codec::read_from_content<Notice>(Content::map(std::move(by_number)));
    ASSERT_TRUE(failed);
    EXPECT_EQ(std::get<Failed>(*failed).url, "u");
}

TEST(CodecTagged, MembersNoVariantReadsAreCheckedAsIfBuffered) {
    // 130 lists are more than the reader's limit allows. In a tagged record a dropped member is
    // held to that limit, although a plain record skips 200 levels.
    const std::string deep = std::string(130, '[') + std::string(130, ']');
    // In the `zzz` row with the deep list, 18 bytes come before it, so column 145 is the 127th
    // bracket, the same depth at which a kept value fails. Syntax and depth errors carry a
    // position, while errors from decoding the variant's own members do not. Rows that do not
    // parse leave the value and content columns empty.
    check_rows<Notice>({
        // Members no variant has, or the selected one lacks, of any type and place.
        {R"({"zzz":[1,{"a":null}],"kind":"failed","url":"u","yyy":{"b":[]}})", ok, ok, ok},
        {R"({"left":"x","kind":"failed","url":"u","below_percent":[300]})", ok, ok, ok},
        {R"({"url":[1],"kind":"zzz","left":{}})", ok, ok, ok},
        // Their syntax errors and nesting still count, before and after the tag.
        {R"({"zzz":[1,],"kind":"failed","url":"u"})", "", "trailing comma at line 1 column 11", ""},
        {R"({"kind":"failed","url":"u","zzz":{"a":1,}})", "", "trailing comma at line 1 column 41", ""},
        {R"({"kind":"zzz","x":)" + deep + "}", "", "recursion limit exceeded at line 1 column 145", ""},
        {R"({"kind":"zzz","x":[1 2]})", "", "expected `,` or `]` at line 1 column 22", ""},
        // A member read once more than twice: the second is refused.
        {R"({"kind":"failed","url":"a","url":"b","url":"c"})", ok, "duplicate field `url`", "duplicate field `url`"},
        {R"({"url":"a","url":"b","url":7,"kind":"failed"})", "invalid type: integer `7`, expected a string",
         "duplicate field `url`", "duplicate field `url`"},
        // A container where a scalar is due is refused by its kind alone.
        {R"({"kind":"failed","url":[1,[2,{"a":3}]]})", "invalid type: sequence, expected a string",
         "invalid type: sequence, expected a string", "invalid type: sequence, expected a string"},
        {R"({"url":{"a":[]},"kind":"failed"})", "invalid type: map, expected a string",
         "invalid type: map, expected a string", "invalid type: map, expected a string"},
        {R"({"kind":"failed","url":)" + deep + "}", "", "recursion limit exceeded at line 1 column 150", ""},
        // Elements past the variant's fields count, and are checked.
        {R"(["failed","u",1,[2],{"a":3}])", "invalid length 4, expected 1 element in sequence",
         "invalid length 4, expected 1 element in sequence", "invalid length 4, expected 1 element in sequence"},
        {R"(["failed",7,1,2])", "invalid type: integer `7`, expected a string",
         "invalid type: integer `7`, expected a string", "invalid type: integer `7`, expected a string"},
        {R"(["failed",[1,2]])", "invalid type: sequence, expected a string",
         "invalid type: sequence, expected a string", "invalid type: sequence, expected a string"},
        {R"(["zzz",{"a":[1]},2])", "invalid length 2, expected 0 elements in sequence",
         "invalid length 2, expected 0 elements in sequence", "invalid length 2, expected 0 elements in sequence"},
        {R"(["failed","u",1,[2,]])", "", "trailing comma at line 1 column 20", ""},
        {R"(["zzz",{"a":[}])", "", "expected value at line 1 column 14", ""},
        {R"(["failed","u",)" + deep + "]", "", "recursion limit exceeded at line 1 column 141", ""},
    });
    // A dropped member's strings are still checked for UTF-8 when read from bytes.
    auto bad = codec::read_from_text<Notice>("{\"kind\":\"failed\",\"zzz\":[\"\xff\"],\"url\":\"u\"}");
    ASSERT_FALSE(bad);
    // The invalid byte itself is the 26th of the text, inside a list that the failed variant has
    // no use for.
    EXPECT_EQ(bad.error().to_string(), "invalid unicode code point at line 1 column 26");
    // The same bytes read as a str pass, since that reader does not check strings for UTF-8.
    EXPECT_TRUE(codec::read_from_str<Notice>("{\"kind\":\"failed\",\"zzz\":[\"\xff\"],\"url\":\"u\"}"));
}

TEST(CodecTagged, EnclosingRecordPositionsVariantErrors) {
    // The variant's error has no position, so the enclosing record adds the place where the reader
    // stands after the member: column 69 is the closing brace of the notice. In the last row the
    // lists start after 45 bytes and fail at 171, the 126th bracket, one earlier than without the
    // wrapper because the wrapper takes a level itself.
    check_rows<Wrapper>({
        {R"({"credits":1,"notice":{"kind":"failed","url":"u"}})", ok, ok, ok},
        {R"({"credits":1,"notice":null})", ok, ok, ok},
        {R"({"notice":{"kind":"low","below_percent":300,"left":1,"resets_at":"t"},"credits":1})",
         "invalid value: integer `300`, expected u8", "invalid value: integer `300`, expected u8 at line 1 column 69",
         "invalid value: integer `300`, expected u8"},
        {R"({"credits":1,"notice":{"kind":"failed","url":)" + std::string(130, '[') + std::string(130, ']') + "}}", "",
         "recursion limit exceeded at line 1 column 171", ""},
    });
}

TEST(CodecRecord, TablesDeclaredOutsideTheStruct) {
    // The outside table gives the same results as one inside the struct: the same wording, the
    // name External in length errors, and duplicates caught in text and content.
    check_rows<External>({
        {R"({"kind":"a","message":"m"})", ok, ok, ok},
        {R"({"kind":"a","kind":"b","message":"m"})", ok, "duplicate field `kind` at line 1 column 18",
         "duplicate field `kind`"},
        {"[]", "invalid length 0, expected struct External with 2 elements",
         "invalid length 0, expected struct External with 2 elements at line 1 column 2",
         "invalid length 0, expected struct External with 2 elements"},
        {R"({"message":"m"})", "missing field `kind`", "missing field `kind` at line 1 column 15",
         "missing field `kind`"},
    });
    auto e = codec::read_from_value<External>(JsonValue::parse(R"({"kind":"a","kind":"b","message":"m"})"));
    ASSERT_TRUE(e);
    // Parsing the JSON kept the later of the two values, so the record never sees the first.
    EXPECT_EQ(e->kind, "b");
}

namespace {

// A field read by a reader of its own: a level name or a whole number of credits.
struct Budget {
    std::string text;
};
// Replaces the usual codec for one field. It needs a function for each form of input, and
// from_text serves both bytes and str. All three apply the same rule: a string is kept as it is,
// and anything else must be a u32, which is stored as its decimal digits.
struct BudgetReader {
    static JsonResult<Budget> from_value(JsonValue&& v) {
        if (v.is_string()) return Budget{v.get<std::string>()};
        // What is not a string goes to the u32 codec, so a null or a negative number is reported
        // in that codec's words.
        auto n = codec::Codec<std::uint32_t>::from_value(std::move(v));
        if (!n) return std::unexpected(n.error());
        return Budget{std::to_string(*n)};
    }
    static JsonResult<Budget> from_text(JsonReader& r) {
        // Looks past leading whitespace at the first byte without consuming the quote, which the
        // string codec needs to find in place.
        if (r.peek_ws() == '"') {
            auto s = codec::Codec<std::string>::from_text(r);
            if (!s) return std::unexpected(s.error());
            return Budget{*s};
        }
        auto n = codec::Codec<std::uint32_t>::from_text(r);
        if (!n) return std::unexpected(n.error());
        return Budget{std::to_string(*n)};
    }
    static JsonResult<Budget> from_content(Content&& c) {
        // Covers both borrowed and owned strings in the buffer, so escapes in the original text
        // make no difference.
        if (c.is_text()) return Budget{c.take_text()};
        auto n = codec::Codec<std::uint32_t>::from_content(std::move(c));
        if (!n) return std::unexpected(n.error());
        return Budget{std::to_string(*n)};
    }
};
struct Order {
    // This initializer is the default: a defaulted field left out of the input keeps the value the
    // struct starts with.
    Budget budget{"standard"};
    static constexpr std::string_view json_name = "Order";
    static constexpr auto json_fields() {
        // The template argument names the reader for this field. Whether it may be absent is still
        // decided by the flag, as for other fields.
        return std::tuple{codec::field<BudgetReader>("budget", &Order::budget, codec::defaulted)};
    }
};

}  // namespace

TEST(CodecRecord, FieldsWithReadersOfTheirOwn) {
    // The empty object and the empty array both succeed, because the only field has a default.
    for (const char* json : {R"({"budget":"deep"})", R"({"budget":300})", "{}", "[]"}) {
        for (RecordForm form : {value, text, str, content}) EXPECT_EQ(outcome<Order>(form, json), ok) << json;
    }
    // A default covers absence, not null: the null reaches the field's reader and is refused as a
    // u32.
    check_rows<Order>({{R"({"budget":null})", "invalid type: null, expected u32",
                        "invalid type: null, expected u32 at line 1 column 14", "invalid type: null, expected u32"}});
    auto o = codec::read_from_text<Order>(R"({"budget":300})");
    ASSERT_TRUE(o);
    EXPECT_EQ(o->budget.text, "300");
    EXPECT_EQ(codec::read_from_str<Order>("{}")->budget.text, "standard");
    auto bad = codec::read_from_text<Order>(R"({"budget":-3})");
    ASSERT_FALSE(bad);
    // An error from the custom reader gets its position like any other; column 12 is the end of
    // `-3`.
    EXPECT_EQ(bad.error().to_string(), "invalid value: integer `-3`, expected u32 at line 1 column 12");
    // A well-formed number outside the range is an error of data. The lone minus sign below is not
    // a number at all, so that one counts as syntax.
    EXPECT_TRUE(bad.error().is_data());
    auto broken = codec::read_from_text<Order>(R"({"budget":-})");
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().is_syntax());
}
