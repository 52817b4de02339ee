/*
 * Holds JSON details kept as text to the behaviour of the same details kept as a tree. The first
 * test reads one error body twice in each input form, into ApiError and into a record whose
 * details are a JsonValue, then compares the outcome, the error message and the written details.
 * The second looks up and sets members directly on JsonText and compares the results with expected
 * texts and with parsed trees.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "protocol/codec.hpp"
#include "protocol/error_codec.hpp"
#include "protocol/json_text.hpp"
#include "protocol/json_writer.hpp"
#include "read_forms.hpp"

namespace tessarin::protocol {
namespace {

using read_forms::Form;

// The same record with its details kept as a tree: the oracle for the text.
struct TreeDetails {
    ErrorCode code = ErrorCode::unknown;
    std::string message;
    std::optional<std::string> hint;
    std::optional<JsonValue> details;

    // Named like the real record, so a message that mentions the record's name cannot differ
    // between the two reads.
    static constexpr std::string_view json_name = "ApiError";
    static constexpr auto json_fields() {
        return std::tuple{codec::field("code", &TreeDetails::code), codec::field("message", &TreeDetails::message),
                          codec::field("hint", &TreeDetails::hint, codec::optional),
                          codec::field("details", &TreeDetails::details, codec::optional)};
    }
};

// Splices the details in raw, so a broken text breaks the whole body: for the details [1,2 the
// body ends in [1,2} and the brace meets an open array.
std::string error_with(std::string_view details) {
    return R"({"code":"internal","message":"m","details":)" + std::string(details) + "}";
}

// Read from the text, the parsed value or buffered content, details hold
// what writing the tree of the same details gives, and a text that does
// not read fails with the tree's error, at the same place.
TEST(JsonTextDetails, ReadAsTheTreeIsInEveryForm) {
    const std::vector<std::string> details = {
        R"({"b":1,"a":2})",
        R"({"a":1,"b":3,"a":[2]})",
        R"({"o":{"x":1,"y":0,"x":{"z":true}},"o":{"x":2}})",
        R"({"A":1,"\u0041":2})",
        R"({"\u00e9\n":"\ud83d\ude00\t\"\\\/"})",
        R"([1.0,-0,1e2,12345678901234567890,-5,0.1,1E-3,-0.0])",
        R"("\u009b\u202e\u0000")",
        R"( { "a" : [ 1 , { } , [ ] ] , "b" : null } )",
        R"(true)",
        R"(null)",
        R"([[[[[[[[[[{"deep":[[[[["x"]]]]]}]]]]]]]]]])",
        R"({"a":1,"a":})",
        R"({"a":1,)",
        R"([1,2)",
        R"({"a":01})",
        R"({"a":"\x"})",
        R"({"a" 1})",
        R"({1:2})",
        std::string("{\"a\":\"\xff\"}"),
        std::string(200, '[') + std::string(200, ']'),
    };
    for (const auto& d : details) {
        const std::string body = error_with(d);
        for (Form form : read_forms::all_forms) {
            auto tree = read_forms::read<TreeDetails>(form, body);
            auto text = read_forms::read<ApiError>(form, body);
            const auto name = read_forms::form_name(form);
            // The lines below ask only the tree whether the read succeeded, so a mismatch has to
            // stop the test here.
            ASSERT_EQ(read_forms::outcome(text), read_forms::outcome(tree)) << name << " " << d;
            if (!tree) {
                EXPECT_EQ(text.error().to_string(), tree.error().to_string()) << name << " " << d;
                continue;
            }
            ASSERT_EQ(text->details.has_value(), tree->details.has_value()) << name << " " << d;
            if (tree->details) {
                EXPECT_EQ(text->details->text(), to_json_text(*tree->details)) << name << " " << d;
            }
        }
    }
}

TEST(JsonText, LooksUpAndSetsMembersOfAnObject) {
    // The name reason also occurs inside o, and one name holds an escaped quote, so a lookup must
    // pass over nested values and compare decoded names.
    const JsonText object(*parse_json_str(R"({"reason":"x","n":2,"o":{"reason":"inner"},"e\"q":[1]})"));
    EXPECT_EQ(object.member("reason"), JsonValue("x"));
    EXPECT_EQ(object.member("o"), (*parse_json_str(R"({"reason":"inner"})")));
    EXPECT_EQ(object.member("e\"q"), (*parse_json_str("[1]")));
    EXPECT_FALSE(object.member("missing"));
    // An array that contains the string reason has no member of that name, and neither has a
    // default JsonText.
    EXPECT_FALSE(JsonText(JsonValue::array({"reason"})).member("reason"));
    EXPECT_FALSE(JsonText().member("reason"));

    struct Set {
        const char* before;
        const char* name;
        JsonValue value;
        const char* after;
    };
    // A replaced member keeps its place, a new one goes last and its name is escaped. The array
    // and the string stay as they were.
    const Set sets[] = {
        {R"({"a":1,"b":2})", "a", "new", R"({"a":"new","b":2})"},
        {R"({"a":1,"b":2})", "c", 3, R"({"a":1,"b":2,"c":3})"},
        {R"({})", "q\"", JsonValue::array({1}), R"({"q\"":[1]})"},
        {R"([1])", "a", 1, R"([1])"},
        {R"("s")", "a", 1, R"("s")"},
    };
    for (const auto& s : sets) {
        JsonText held(*parse_json_str(s.before));
        JsonValue tree = *parse_json_str(s.before);
        held.set_member(s.name, s.value);
        EXPECT_EQ(held.text(), s.after) << s.before << " " << s.name;
        // The tree is indexed by name only when it is an object; for the other two cases the
        // unchanged text is the whole check.
        if (tree.is_object()) {
            tree[s.name] = s.value;
            EXPECT_EQ(held, tree) << s.before;
        }
    }
}

}  // namespace
}  // namespace tessarin::protocol
