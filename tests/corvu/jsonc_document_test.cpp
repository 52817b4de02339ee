/*
 * Checks the layer that parses JSON with comments and trailing commas and edits it in place.
 * Parsing keeps the original text and a tree of values with offsets into it; append, replace,
 * remove and set_root give edits as splices, and apply() puts them into the text if the result
 * still parses. The tests go from reading and error positions through conversion and comparison to
 * the edits, with exact expected texts, because keeping the untouched bytes is the main promise.
 */
#include "corvu/jsonc_document.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvu {
namespace {

using tessarin::protocol::JsonValue;

// Reports a failed parse and carries on with an empty document. EXPECT is used because gtest's
// ASSERT macros return without a value and so don't fit a function that returns one.
JsoncDocument jsonc_doc(const std::string& text) {
    auto doc = JsoncDocument::parse(text);
    EXPECT_TRUE(doc) << text << ": " << (doc ? "" : doc.error().to_string());
    return doc ? std::move(*doc) : *JsoncDocument::parse("");
}

TEST(JsoncDocument, ReadsLenientTextsAndWritesThemBackUnchanged) {
    // The last text holds an unpaired surrogate escape. Parsing accepts it, since it checks the
    // form of an escape and keeps the text; converting such a string to a value is what fails.
    const std::vector<std::string> texts = {
        "",
        "  \n\t",
        "// only a comment\n",
        "{}",
        "\xEF\xBB\xBF{\"a\": 1}\n",
        "{ // note\n}",
        "{\r\n  \"a\": [1, 2,], /* x */\r\n  \"b\": {\"c\": null,},\r\n}\r\n",
        "[true, false, null, -0.5e+3, \"\\u00e9\\n\", {}]",
        "{\"a\": 1} // after\n/* end */",
        "{\"\\ud83d\\ude00\": \"\\ud800\"}",
    };
    for (const auto& text : texts) {
        auto doc = JsoncDocument::parse(text);
        ASSERT_TRUE(doc) << text << ": " << doc.error().to_string();
        EXPECT_EQ(doc->text(), text);
    }
    // Comments, white space or a byte order mark alone make a valid document without a root, so
    // callers have to test root() for null.
    EXPECT_EQ(jsonc_doc("  // c\n").root(), nullptr);
    EXPECT_EQ(jsonc_doc("\xEF\xBB\xBF").root(), nullptr);
}

TEST(JsoncDocument, RefusesWhatIsNotJsonWithItsPlace) {
    struct JsoncBadRow {
        std::string text;
        std::string error;
    };
    // Lines and columns start at 1, and columns count characters, not bytes: in the row with "é"
    // the missing comma is noticed at column 10, where a byte count would give 11. An unclosed
    // string or block comment is reported where it opens, an unexpected end of text just past the
    // last character.
    const std::vector<JsoncBadRow> rows = {
        {"{", "EOF while parsing an object on line 1 column 2"},
        {"{\"a\" 1}", "expected `:` on line 1 column 6"},
        {"{\n  \"é\": 1 \"b\": 2}", "expected `,` or `}` on line 2 column 10"},
        {"{,}", "expected a member name in double quotes on line 1 column 2"},
        {"[1,,]", "expected value on line 1 column 4"},
        {"[1 2]", "expected `,` or `]` on line 1 column 4"},
        {"{a: 1}", "expected a member name in double quotes on line 1 column 2"},
        {"\"abc", "EOF while parsing a string on line 1 column 1"},
        {"\"a\tb\"", "control character in a string on line 1 column 3"},
        {"\"\\x\"", "invalid escape on line 1 column 2"},
        {"01", "trailing characters after the value on line 1 column 2"},
        {"-", "invalid number on line 1 column 2"},
        {"1.", "invalid number on line 1 column 3"},
        {"/* open", "unterminated block comment on line 1 column 1"},
        {"{\"a\": 1, /* open", "unterminated block comment on line 1 column 10"},
        {"[1 /* open", "unterminated block comment on line 1 column 4"},
        {"[1, // note\n", "EOF while parsing a list on line 2 column 1"},
        {"{\"a\": // note\n", "EOF while parsing a value on line 2 column 1"},
        {"{\"a\": 1,", "EOF while parsing an object on line 1 column 9"},
        {"{} {}", "trailing characters after the value on line 1 column 4"},
        {"tru", "expected value on line 1 column 1"},
    };
    for (const auto& row : rows) {
        auto doc = JsoncDocument::parse(row.text);
        ASSERT_FALSE(doc) << row.text;
        EXPECT_EQ(doc.error().to_string(), row.error) << row.text;
    }
}

TEST(JsoncDocument, RefusesNestingDeepEnoughToExhaustTheStack) {
    // Far more levels than recursion could be trusted with; the parser has to stop at its limit
    // and return an error instead of crashing.
    const std::string deep(100000, '[');
    auto doc = JsoncDocument::parse(deep);
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().description, "nesting too deep");
    // The limit is inclusive: exactly max_depth nested arrays still parse.
    const std::string fits = std::string(JsoncDocument::max_depth, '[') + std::string(JsoncDocument::max_depth, ']');
    EXPECT_TRUE(JsoncDocument::parse(fits));
}

TEST(JsoncDocument, ConvertsValuesTakingTheLastOfARepeatedName) {
    // The large number is 2^64 - 1, which fits an unsigned 64-bit integer but would be rounded if
    // it went through a double.
    auto doc = jsonc_doc(R"({"a": 1, "b": [true, null, -2, 2.5, "x\u00e9"], "a": 2, // c
    "c": {"d": 18446744073709551615,}})");
    const auto value = doc.to_json(*doc.root());
    ASSERT_TRUE(value);
    // As JSON readers do: the first place, the last value.
    EXPECT_EQ(value->dump(), R"({"a":2,"b":[true,null,-2,2.5,"xé"],"c":{"d":18446744073709551615}})");
    // find() gives the last member of a repeated name, and `begin` is an offset into the
    // document's text: here the place of the 2, not of the earlier 1.
    EXPECT_EQ(doc.root()->find("a")->value.begin, doc.text().find("2, //"));

    // All three parse as documents but have no value to convert to: an unpaired surrogate in a
    // string, a number beyond the range of a double, and an unpaired surrogate in a member name.
    for (const char* unreadable : {R"({"k": "\udc00"})", R"({"k": 1e400})", R"({"\ud800": 1})"}) {
        auto bad = jsonc_doc(unreadable);
        EXPECT_FALSE(bad.to_json(*bad.root())) << unreadable;
    }
}

TEST(JsoncDocument, ComparesObjectsInAnyMemberOrder) {
    const JsonValue a = JsonValue::parse(R"({"type": "http", "url": "u", "tools": ["*"]})");
    EXPECT_TRUE(json_values_equal(a, JsonValue::parse(R"({"tools": ["*"], "url": "u", "type": "http"})")));
    EXPECT_FALSE(json_values_equal(a, JsonValue::parse(R"({"type": "http", "url": "u"})")));
    EXPECT_FALSE(json_values_equal(a, JsonValue::parse(R"({"type": "http", "url": "v", "tools": ["*"]})")));
    // Just the members of objects may change places; the order of array elements is part of the
    // value.
    EXPECT_FALSE(json_values_equal(JsonValue::parse("[1, 2]"), JsonValue::parse("[2, 1]")));
    // Numbers are compared by value, so an integer equals a float of the same size.
    EXPECT_TRUE(json_values_equal(JsonValue::parse("[1]"), JsonValue::parse("[1.0]")));
}

enum class JsoncEdit { Append, Replace, Remove };

// For Remove, `value` stays empty and is not parsed.
struct JsoncEditRow {
    const char* what;
    std::string before;
    JsoncEdit edit;
    std::string name;
    std::string value;  // JSON text of the new value
    std::string after;
};

// Edits at the root object, each a splice: the rest of the text is kept.
TEST(JsoncDocument, EditsChangeOnlyTheirMember) {
    // New text follows the object it goes into: its line breaks, its indentation and whether it
    // stands on one line. In the first row the comma goes right after the 1, since at the end of
    // the line it would become part of the comment. Removing the last member also takes the comma
    // before it, unless the object had a trailing comma, which then stays.
    const std::vector<JsoncEditRow> rows = {
        {"append after the last member, comment kept on its line", "{\n  \"a\": 1 // one\n}\n", JsoncEdit::Append, "b",
         R"({"url": "u"})", "{\n  \"a\": 1, // one\n  \"b\": {\n    \"url\": \"u\"\n  }\n}\n"},
        {"append after a trailing comma, no double comma", "{\n    \"a\": 1,\n}", JsoncEdit::Append, "b", "[]",
         "{\n    \"a\": 1,\n    \"b\": [],\n}"},
        {"append to an empty object", "{}", JsoncEdit::Append, "b", R"({"x": ["*"]})",
         "{\n  \"b\": {\n    \"x\": [\n      \"*\"\n    ]\n  }\n}"},
        {"append to an empty object with a comment", "{ // note\n}", JsoncEdit::Append, "b", "1",
         "{ // note\n  \"b\": 1\n}"},
        {"append to an empty object with a block comment", "{ /* a\nb */ }", JsoncEdit::Append, "b", "1",
         "{ /* a\nb */ \n  \"b\": 1\n}"},
        {"append on one line", R"({"a": 1})", JsoncEdit::Append, "b", R"({"u": [1, 2]})",
         R"({"a": 1, "b": {"u": [1, 2]}})"},
        {"append takes CRLF and tabs", "{\r\n\t\"a\": 1\r\n}\r\n", JsoncEdit::Append, "b", R"({"u": 2})",
         "{\r\n\t\"a\": 1,\r\n\t\"b\": {\r\n\t\t\"u\": 2\r\n\t}\r\n}\r\n"},
        {"replace keeps place and neighbours", "{\n  \"a\": 1, // one\n  \"b\": 2 /* two */\n}", JsoncEdit::Replace,
         "a", R"("x")", "{\n  \"a\": \"x\", // one\n  \"b\": 2 /* two */\n}"},
        {"replace a multi-line value", "{\n  \"a\": {\n    \"u\": 1\n  },\n  \"z\": 0\n}", JsoncEdit::Replace, "a",
         R"({"u": 2, "t": "h"})", "{\n  \"a\": {\n    \"u\": 2,\n    \"t\": \"h\"\n  },\n  \"z\": 0\n}"},
        {"replace the last of a repeated name", R"({"a": 1, "a": 2})", JsoncEdit::Replace, "a", "3",
         R"({"a": 1, "a": 3})"},
        {"remove the first member with its comment", "{\n  \"a\": 1, // one\n  \"b\": 2\n}", JsoncEdit::Remove, "a", "",
         "{\n  \"b\": 2\n}"},
        {"remove a middle member", "{\n  \"a\": 1,\n  \"b\": 2, // two\n  \"c\": 3\n}", JsoncEdit::Remove, "b", "",
         "{\n  \"a\": 1,\n  \"c\": 3\n}"},
        {"remove the last member and the comma before it", "{\n  \"a\": 1, // one\n  \"b\": {\n  }\n}",
         JsoncEdit::Remove, "b", "", "{\n  \"a\": 1 // one\n}"},
        {"remove the last member keeping a trailing comma", "{\n  \"a\": 1,\n  \"b\": 2,\n}", JsoncEdit::Remove, "b",
         "", "{\n  \"a\": 1,\n}"},
        {"remove the only member", "{\r\n  \"a\": 1\r\n}\r\n", JsoncEdit::Remove, "a", "", "{\r\n}\r\n"},
        {"remove on one line, first", R"({"a": 1, "b": 2})", JsoncEdit::Remove, "a", "", R"({"b": 2})"},
        {"remove on one line, last", R"({"a": 1, "b": 2})", JsoncEdit::Remove, "b", "", R"({"a": 1})"},
        {"remove on one line, only", R"({"a": 1})", JsoncEdit::Remove, "a", "", R"({})"},
        {"remove on one line, last with a trailing comma", R"({"a": 1, "b": 2,})", JsoncEdit::Remove, "b", "",
         R"({"a": 1,})"},
        {"remove a member sharing a line", "{\n  \"a\": 1, \"b\": 2\n}", JsoncEdit::Remove, "b", "",
         "{\n  \"a\": 1\n}"},
        {"remove the last of a repeated name", R"({"a": 1, "b": 2, "a": 3})", JsoncEdit::Remove, "a", "",
         R"({"a": 1, "b": 2})"},
    };
    for (const auto& row : rows) {
        auto doc = jsonc_doc(row.before);
        const JsoncValue& root = *doc.root();
        // Optional because remove() gives nothing when the name is not there.
        std::optional<JsoncEdits> edits;
        switch (row.edit) {
            case JsoncEdit::Append:
                edits = doc.append(root, row.name, JsonValue::parse(row.value));
                break;
            case JsoncEdit::Replace:
                // find() picks the last of a repeated name, so {"a": 1, "a": 2} becomes {"a": 1,
                // "a": 3}.
                edits = doc.replace(root.find(row.name)->value, JsonValue::parse(row.value));
                break;
            case JsoncEdit::Remove:
                edits = doc.remove(root, row.name);
                break;
        }
        ASSERT_TRUE(edits) << row.what;
        const auto applied = doc.apply(*edits);
        ASSERT_TRUE(applied) << row.what << ": " << applied.error().to_string();
        EXPECT_EQ(doc.text(), row.after) << row.what;
    }
}

TEST(JsoncDocument, GivesARootAfterTheCommentsOfAnEmptyText) {
    // White space is replaced, while a byte order mark and comments are kept in front of the new
    // root. The line break comes from the old text where it has one: "  \r\n " gives "{}\r\n".
    // After "// mine" the root needs a line of its own, or it would be part of the comment.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"", "{}\n"},
        {"  \r\n ", "{}\r\n"},
        {"\xEF\xBB\xBF", "\xEF\xBB\xBF{}\n"},
        {"// mine\n\n", "// mine\n{}\n"},
    };
    for (const auto& [before, after] : rows) {
        auto doc = jsonc_doc(before);
        ASSERT_TRUE(doc.apply(doc.set_root(JsonValue::object())));
        EXPECT_EQ(doc.text(), after);
        ASSERT_NE(doc.root(), nullptr);
    }
    auto doc = jsonc_doc("{\"a\": 1}");
    // With a root already present there is nothing to do, and the empty edit list says so.
    EXPECT_EQ(doc.set_root(JsonValue::object()), JsoncEdits{}) << "a root stays";
    EXPECT_FALSE(doc.remove(*doc.root(), "x"));
    EXPECT_EQ(doc.text(), "{\"a\": 1}");
}

// Edits are checked before they take: a result that does not read, or edits
// that do not fit the text, are an error and the document stays as it was.
TEST(JsoncDocument, EditsWhoseResultWouldNotReadLeaveTheDocumentAsItWas) {
    const std::string text = "{\n  \"a\": 1 // one\n}";
    // An edit is an offset, a number of bytes to drop and the text to insert. The text is 19 bytes
    // long. The first row drops the closing brace at 18; the second puts a line break inside the
    // name. In the third, the first edit covers 4 to 7 and the next starts at 5, inside it. The
    // last two reach past the end, one by its offset of 20, the other by its length.
    const std::vector<std::pair<JsoncEdits, std::string>> rows = {
        {{{text.size() - 1, 1, ""}}, "EOF while parsing an object on line 3 column 1"},
        {{{6, 0, "\n"}}, "control character in a string on line 2 column 5"},
        {{{4, 3, "\"b"}, {5, 1, ""}}, "edit outside the text or overlapping another on line 2 column 4"},
        {{{text.size() + 1, 0, "x"}}, "edit outside the text or overlapping another on line 3 column 2"},
        {{{text.size() - 1, 2, ""}}, "edit outside the text or overlapping another on line 3 column 1"},
    };
    for (const auto& [edits, error] : rows) {
        auto doc = jsonc_doc(text);
        const auto applied = doc.apply(edits);
        ASSERT_FALSE(applied) << error;
        EXPECT_EQ(applied.error().to_string(), error);
        EXPECT_EQ(doc.text(), text);
        ASSERT_NE(doc.root(), nullptr);
        // The tree must match the old text as well, not just the text itself, or later edits would
        // use wrong offsets.
        EXPECT_EQ(doc.to_json(*doc.root()), JsonValue({{"a", 1}}));
    }
    {
        SCOPED_TRACE("a value nested past the budget is refused, not a fault of the editor");
        auto doc = jsonc_doc(text);
        JsonValue deep = JsonValue::array();
        // One array wrapped max_depth times is already a level too deep, and the root object adds
        // another.
        for (int i = 0; i < JsoncDocument::max_depth; ++i) deep = JsonValue::array({std::move(deep)});
        const auto applied = doc.apply(doc.append(*doc.root(), "b", deep));
        ASSERT_FALSE(applied);
        // Only the description is compared, as the position depends on how the nested value is
        // laid out.
        EXPECT_TRUE(applied.error().description == "nesting too deep") << applied.error().to_string();
        EXPECT_EQ(doc.text(), text);
    }
}

}  // namespace
}  // namespace corvu
