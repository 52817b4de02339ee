/*
 * Checks that reading a JSON document as a stream gives the same outcome as parsing it into a tree
 * and reading that. Both outcomes are turned into text, either ok or the full error, and compared,
 * so the two comparison tests need no expected messages of their own. The streamed side first
 * passes its input through plain_text, which merges repeated names as the tree does. Small
 * builders wrap the varying part of a case in an otherwise good answer. The last test looks at
 * parse_sketch alone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "protocol/answer_index.hpp"
#include "protocol/json_copy.hpp"
#include "protocol/response_codec.hpp"
#include "protocol/value_stream.hpp"

using namespace tessarin::protocol;

namespace value_stream_test {

// What the tree of the whole document gives, the reading this one must match.
template <class T>
std::string whole_tree_outcome(const std::string& json) {
    // The prefix marks text that does not even parse. streamed_outcome adds no such prefix, so a
    // malformed case shows up as a mismatch instead of passing by accident.
    auto value = parse_json_text(json);
    if (!value) return "parse: " + value.error().message;
    auto read = codec::read_from_value<T>(std::move(*value));
    return read ? std::string("ok") : read.error().to_string();
}

// The text as the streamed reading takes it: repeated names merged first.
std::string plain_text(const std::string& json) { return json_text_is_plain(json) ? json : plain_json_copy(json, {}); }

// Takes the same type and text as whole_tree_outcome and reports in the same format, to_string
// included, so that a difference in anything the error prints fails the comparison.
template <class T>
std::string streamed_outcome(const std::string& json) {
    auto read = codec::read_as_value<T>(plain_text(json));
    return read ? std::string("ok") : read.error().to_string();
}

// Has to stay above base, which copies it: globals of one source file are initialised in the order
// of their definitions.
const std::string effort = R"("effort":{"level":"quick","cut":false})";
// Holds the members without braces, so that a case can add more after them. Those that a good
// answer needs are present.
const std::string base = R"("id":"a","status":"solved",)" + effort + R"(,"usage":{"credits":0})";

// The extra text must hold at least one member and bring no leading comma, because the comma is
// added here. A name already in base becomes a repeated member, with the extra one last.
std::string answer_with(const std::string& extra) { return "{" + base + "," + extra + "}"; }

std::string steps_with(const std::string& extra) { return answer_with(R"("steps":{"verified":true,)" + extra + "}"); }

// An answer whose usage holds `notice` and then `after`.
std::string notice_with(const std::string& notice, const std::string& after = "") {
    // Writes its own usage, since the one in base has no notice. The text in after lands inside
    // usage, behind the notice, and must start with its own comma, as in ,"limit":"none".
    return R"({"id":"a","status":"solved",)" + effort + R"(,"usage":{"credits":1,"notice":)" + notice + after + "}}";
}

// A notice of `count` members no variant reads around `members`.
std::string unknown_members(int count, const std::string& members) {
    std::string out = "{";
    // Each filler ends in a comma, so members must not be empty. They come after the fillers: with
    // a count of 3000 the reader passes m0 to m2999 before it meets the kind.
    for (int i = 0; i < count; ++i) out += "\"m" + std::to_string(i) + R"(":[1,{"x":null}],)";
    return out + members + "}";
}

// `count` good steps, one bad step (`bad`, or none when empty) before the last `after` of them.
std::string many_steps(int count, const std::string& bad, int after) {
    std::string items;
    for (int i = 1; i <= count; ++i) {
        if (i > 1) items += ",";
        // The bad step goes directly before the step whose id is count - after: 3000 and 5 put it
        // before step 2995, behind 2994 good ones. The separator is already written, so bad brings
        // only the comma that follows it. If count - after is below 1, no step matches and bad is
        // left out.
        if (!bad.empty() && i == count - after) items += bad + ",";
        items += R"({"id":)" + std::to_string(i) + R"(,"rule":"r","on":{"input":"x"},"bind":{"u":{}}})";
    }
    return steps_with(R"("items":[)" + items + "]");
}

// When a document has several faults, both readings must report the same one, so the order in
// which errors are found is tested along with their wording.
TEST(ReadAsValue, AnAnswerGivesTheWholeTreesOutcome) {
    // The repeated members show why merging comes first. With "id":5 early and "id":"a" late, the
    // 5 is replaced and causes no error. With a bad usage followed by "status":3, the 3 moves up
    // to the first status, ahead of the usage. In the bind cases u is given twice, once with the
    // bad input last and once with it first. The final case inserts a second status at offset 1,
    // just behind the opening brace, to combine a repeated name with a late bad step.
    const std::vector<std::string> bodies = {
        // Well-formed, and the members every answer needs.
        "{" + base + "}",
        "{}",
        R"({"id":"a"})",
        R"({"id":"a","status":"solved","usage":{"credits":0}})",
        R"({"status":"solved",)" + effort + "}",
        R"({"id":"a","Status":"solved",)" + effort + R"(,"usage":{"credits":0}})",
        answer_with(R"("result":null,"check":null,"steps":null,"error":null)"),
        answer_with(R"("x":{"deep":[1,{"a":[]}]},"y":null)"),
        // Scalars, enumerations and records of the wrong type.
        R"({"id":null,"status":"solved"})",
        R"({"id":["a",1,{}],"status":"solved"})",
        R"({"id":{"a":1},"status":"solved"})",
        R"({"id":"a","status":null})",
        R"({"id":"a","status":3})",
        R"({"id":"a","status":{}})",
        R"({"id":"a","status":{"cut":null}})",
        R"({"id":"a","status":{"cut":{}}})",
        R"({"id":"a","status":{"cut":[1]}})",
        R"({"id":"a","status":{"cut":"x"}})",
        R"({"id":"a","status":{"cut":null,"solved":null}})",
        R"({"id":"a","status":{"cut":null,"solved":null,"x":[]}})",
        R"({"id":"a","status":["solved"]})",
        R"({"id":"a","status":"new-status",)" + effort + R"(,"usage":{"credits":0}})",
        R"({"id":"a","status":"solved","effort":null})",
        R"({"id":"a","status":"solved","effort":{"level":"quick","cut":"no"}})",
        R"({"id":"a","status":"solved","effort":{"level":{"quick":null,"deep":null},"cut":false}})",
        R"({"id":"a","status":"solved","effort":["quick"]})",
        R"({"id":"a","status":"solved","effort":["quick",false,null,1]})",
        R"({"id":"a","status":"solved",)" + effort + R"(,"usage":{"credits":"one"}})",
        R"({"id":"a","status":"solved",)" + effort + R"(,"usage":{"credits":1,"notice":{"kind":3}}})",
        R"({"id":"a","status":"solved",)" + effort + R"(,"usage":{"credits":1,"limited_by":7}})",
        answer_with(R"("result":{"input":5})"),
        answer_with(R"("result":"x")"),
        answer_with(R"("check":{"kind":"numeric","points":-1})"),
        answer_with(R"("steps_available":null)"),
        answer_with(R"("error":{"kind":"k"})"),
        answer_with(R"("error":["k","m","x"])"),
        answer_with(R"("error":["k"])"),
        // The short lists.
        answer_with(R"("methods":null)"),
        answer_with(R"("methods":{"a":1,"b":2,"c":3})"),
        answer_with(R"("methods":[{"id":"a"},{"id":5}])"),
        answer_with(R"("methods":[{"id":"a"},["b","c"]])"),
        answer_with(R"("methods":[[]])"),
        answer_with(R"("messages":[{"head":"h","text":"t"},{"head":"h"}])"),
        answer_with(R"("messages":[["h","t"],1])"),
        // The derivation and its long lists.
        steps_with(R"("items":[])"),
        answer_with(R"("steps":{"items":[]})"),
        answer_with(R"("steps":{"verified":true})"),
        answer_with(R"("steps":[true,null,false,[],null,null,[],false,null,[],null,1])"),
        answer_with(R"("steps":[true,null,false])"),
        answer_with(R"("steps":[true,null,false,[{"id":1}]])"),
        steps_with(R"("items":{"0":{},"1":{}})"),
        steps_with(R"("items":"none")"),
        steps_with(R"("items":[{"id":1,"rule":"r","on":{}},{"id":2}])"),
        steps_with(R"("items":[{"id":1,"rule":null,"on":{}}],"assumptions":null)"),
        steps_with(R"("items":[{"id":4294967296,"rule":"r","on":{}}])"),
        steps_with(R"("items":[{"id":1,"parent":-1,"rule":"r","on":{}}])"),
        steps_with(R"("items":[{"id":1.5,"rule":"r","on":{}}])"),
        steps_with(R"("items":[{"id":1,"rule":"r","on":{},"bind":null}])"),
        steps_with(R"("items":[{"id":1,"rule":"r","on":{},"bind":{"u":{},"v":3}}])"),
        steps_with(R"("items":[{"id":1,"rule":"r","on":{},"bind":{"u":{"input":[1]}}}])"),
        steps_with(R"("items":[{"id":1,"rule":"r","on":{},"explanation":{"text":"t","why":3}}])"),
        steps_with(R"("items":[{"id":1,"rule":"r","on":{},"explanation":{"tex":"t"}}])"),
        steps_with(R"("items":[[1,null,"r",null,{},null,null,{},null,0]])"),
        steps_with(R"("items":[[1,null,"r"]])"),
        steps_with(R"("items":[],"assumptions":[{},1])"),
        steps_with(R"("items":[],"alternatives":[null])"),
        steps_with(R"("items":[],"alternatives":[["m"]])"),
        steps_with(R"("items":[],"alternatives":[{"items":[]}])"),
        steps_with(R"("items":[],"alternatives":[{"method":"m","items":[{"id":1,"rule":"r"}]}])"),
        steps_with(R"("items":[],"alternatives":[{"method":"m","items":[],"assumptions":[{"input":2}]}])"),
        steps_with(R"("items":[],"explanation_version":-2)"),
        // A repeated member keeps its first place and takes its last value.
        answer_with(R"("result":null,"result":{"input":"x"})"),
        answer_with(R"("result":{"input":"x"},"result":null)"),
        answer_with(R"("error":{"kind":"a","kind":"a","message":"m"})"),
        R"({"id":5,"status":"solved",)" + effort + R"(,"usage":{"credits":0},"id":"a"})",
        R"({"id":"a","status":"solved",)" + effort + R"(,"usage":{"credits":"one"},"status":3})",
        R"({"id":"a","status":"solved",)" + effort + R"(,"usage":{"credits":0},"status":3,"usage":{"credits":"x"}})",
        // The array shape, and documents of another kind.
        "[]",
        R"(["a"])",
        R"(["a","solved",null,[],null,["quick",false],null,false,[],null])",
        R"(["a","solved",null,[],null,["quick",false],null,false,[],null,[0]])",
        R"(["a","solved",null,[],null,["quick",false],null,false,[],null,[0],1,2])",
        R"(["a","solved",null,[{"id":3}],null,["quick",false],null,false,[],null,[0],1])",
        R"(["a",4])",
        "null",
        "3",
        R"("answer")",
        // The usage notice, a tagged record: its tag, its members and elements.
        notice_with(R"({"kind":"renewal_failed","url":"u"})"),
        notice_with(R"({"url":"u","kind":"renewal_failed","left":"x","zzz":[1,{}]})"),
        notice_with(R"({"url":[1,2,{"a":3}],"kind":"renewal_failed"})"),
        notice_with(R"({"kind":"renewal_failed","url":{"a":[]}})"),
        notice_with(R"({"kind":"credits_low","below_percent":300,"left":1,"allowance":2,"resets_at":"t"})"),
        notice_with(R"({"kind":"credits_low","below_percent":[1],"left":{},"allowance":2,"resets_at":"t"})"),
        notice_with(R"({"kind":"credits_low","below_percent":1,"left":1})"),
        notice_with(R"({"kind":"someday","url":[1],"left":{"a":1}})"),
        notice_with(R"({"url":"u"})"),
        notice_with(R"({"url":"u","kind":[1,2]})"),
        notice_with(R"({"url":"u","kind":{"a":1}})"),
        notice_with(R"({"kind":7})"),
        notice_with(R"({"kind":"renewal_failed","url":"u","url":5})"),
        notice_with("[]"),
        notice_with("[3]"),
        notice_with(R"([{"a":1},"u"])"),
        notice_with(R"(["renewal_failed"])"),
        notice_with(R"(["renewal_failed","u"])"),
        notice_with(R"(["renewal_failed","u",1,[2],{}])"),
        notice_with(R"(["renewal_failed",[1,2],3])"),
        notice_with(R"(["credits_low",1,2,3])"),
        notice_with(R"(["someday",1,[2]])"),
        notice_with(R"(["someday"])"),
        notice_with("null"),
        notice_with(R"("renewal_failed")"),
        notice_with(R"({"kind":"renewal_failed","url":"u"})", R"(,"limit":"none")"),
        notice_with(unknown_members(3000, R"("kind":"renewal_failed","url":"u")"), R"(,"limit":"none")"),
        notice_with(unknown_members(3000, R"("kind":"renewal_failed","url":5)")),
        // Long lists with one bad element late, once with a repeated member too.
        many_steps(3000, R"({"id":1,"rule":null,"on":{}})", 5),
        many_steps(3000, R"({"id":1,"rule":"r","on":{},"bind":{"u":{},"u":{"input":1}}})", 5),
        many_steps(3000, R"({"id":1,"rule":"r","on":{},"bind":{"u":{"input":1},"u":{}}})", 5),
        many_steps(3000, R"({"id":1,"rule":"r","on":[]})", 5).insert(1, R"("status":"solved",)"),
    };
    for (const auto& body : bodies) {
        // The message is cut to 300 characters because some bodies hold thousands of members or
        // steps.
        EXPECT_EQ(streamed_outcome<QueryResponse>(body), whole_tree_outcome<QueryResponse>(body))
            << body.substr(0, 300);
        // read_answer_as_value is a second way in for answers and is held to the same outcome as
        // the general template.
        auto read = read_answer_as_value(plain_text(body));
        EXPECT_EQ(read ? std::string("ok") : read.error().to_string(), whole_tree_outcome<QueryResponse>(body))
            << body.substr(0, 300);
    }
}

// A record with the rules no answer's record has: a second key, unknown
// members refused, a field required only in the array shape.
struct AliasedRecord {
    std::string name{};
    // An object without size leaves this 0 in place.
    std::uint32_t size = 0;
    std::optional<bool> flag{};

    static constexpr std::string_view json_name = "AliasedRecord";
    static constexpr bool json_deny_unknown_fields = true;
    // The order here is also the order of the array shape: name, size, flag. Thus ["a"] stops
    // before size, which an array must have, while ["a",1] lacks only the optional flag. The keys
    // name and title fill one field, yet they are different JSON names, so merging repeated names
    // leaves both for the reader to judge.
    static constexpr auto json_fields() {
        return std::tuple{
            codec::field("name", &AliasedRecord::name).also_named("title"),
            codec::field("size", &AliasedRecord::size, codec::defaulted_in_object),
            codec::field("flag", &AliasedRecord::flag, codec::optional),
        };
    }
};

TEST(ReadAsValue, RecordRulesGiveTheWholeTreesOutcome) {
    const std::vector<std::string> records = {
        R"({"name":"a"})",
        R"({"title":"a","size":2})",
        R"({"name":"a","title":"b"})",
        R"({"title":"b","name":"a"})",
        R"({"name":"a","other":1})",
        R"({"other":1,"name":3})",
        R"({"size":1})",
        R"({"name":"a","size":-1})",
        R"(["a"])",
        R"(["a",1])",
        R"(["a",1,true,4])",
        R"([])",
        R"([3])",
        R"({"name":"a","flag":{"x":1}})",
        R"("a")",
    };
    for (const auto& record : records) {
        EXPECT_EQ(streamed_outcome<AliasedRecord>(record), whole_tree_outcome<AliasedRecord>(record)) << record;
        using List = std::vector<AliasedRecord>;
        // Reads the record again as the second element of a list, behind a good one, so the
        // outcome must also match when the record is not the whole document.
        const std::string listed = R"([{"name":"x"},)" + record + "]";
        EXPECT_EQ(streamed_outcome<List>(listed), whole_tree_outcome<List>(listed)) << listed;
    }
}

// A sketch keeps the outer shape and empties the containers inside it. From
// {"a":null,"b":[1,2],"c":3} the null stays, b becomes an empty array and c is gone; from
// [{"x":1},"s",7,8] two elements remain, the first as an empty object.
TEST(ReadAsValue, SketchKeepsWhatEnumerationsAndScalarsLookAt) {
    auto sketch = [](std::string_view json) {
        JsonReader r = JsonReader::from_bytes(json);
        auto v = codec::value_stream::parse_sketch(r);
        // The end check makes sure that the dropped parts were still consumed. It runs only if v
        // holds a sketch. This cannot be an ASSERT, which needs a function returning void.
        EXPECT_TRUE(v && r.end()) << json;
        return v ? v->dump() : std::string();
    };
    EXPECT_EQ(sketch(R"({"a":null,"b":[1,2],"c":3})"), R"({"a":null,"b":[]})");
    EXPECT_EQ(sketch(R"([{"x":1},"s",7,8])"), R"([{},"s"])");
    EXPECT_EQ(sketch(R"("s\n")"), R"("s\n")");
    EXPECT_EQ(sketch("[]"), "[]");
    // The escaped key must come out decoded, as the two UTF-8 bytes of U+00E9. The expected text
    // is not a raw string because its byte escapes have to take effect.
    EXPECT_EQ(sketch(R"({"\u00e9":{"y":[]}})"), "{\"\xC3\xA9\":{}}");
}

}  // namespace value_stream_test
