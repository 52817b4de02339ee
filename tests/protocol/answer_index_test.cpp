#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/secret_mask.hpp"
#include "protocol/json_copy.hpp"
#include "protocol/json_writer.hpp"
#include "protocol/response_codec.hpp"
#include "protocol/answer_index.hpp"
#include "tests/support/indexed_answer.hpp"

using namespace tessarin::protocol;

namespace {

const std::string head =
    R"("id":"q","status":"solved","effort":{"level":"standard","cut":false},"usage":{"credits":1})";

std::string answer(const std::string& more) { return "{" + head + more + "}"; }

// A step read with its bindings left in the text, its map rebuilt from
// them; the names come once each, in ascending byte order.
Step read_step_with_bind_index(const AnswerIndex& index, const IndexedStep& at) {
    BindIndex binds;
    Step step = index.read(at, binds);
    EXPECT_TRUE(step.bind.empty());
    for (std::size_t i = 0; i < binds.size(); ++i) {
        if (i > 0) {
            EXPECT_LT(binds.name(binds[i - 1]), binds.name(binds[i]));
        }
        step.bind.emplace(binds.name(binds[i]), index.read_value(binds[i]));
    }
    return step;
}

// The step as the record holds it, read both ways.
Step read_step_both_ways(const AnswerIndex& index, const IndexedStep& at) {
    Step step = index.read(at);
    EXPECT_EQ(read_step_with_bind_index(index, at), step);
    return step;
}

// Puts the lists left in the text back into the record's empty lists,
// each step read both ways.
QueryResponse with_lists(IndexedAnswer indexed) {
    auto record = test_support::with_lists(std::move(indexed), &read_step_both_ways);
    EXPECT_TRUE(record) << "the record holds a list of its own";
    return record ? std::move(*record) : QueryResponse{};
}

TEST(AnswerIndex, ReadsWhatTheValueReaderReadsOrDeclines) {
    struct Case {
        std::string body;
        bool indexed;  // read from the text, or left to the value reader
    };
    const std::string steps = R"(,"steps":{"verified":true,"items":[{"id":1,"rule":"a","on":{"input":"x"}},)"
                              R"({"id":2,"parent":1,"rule":"b","on":{},"bind":{"k":{"tex":"t"}}},[3,1,"a",null,{}]]})";
    const std::vector<Case> cases{
        {answer(steps), true},
        {answer(""), true},
        {answer(R"(,"steps":null)"), true},
        // Bindings out of order, escaped and wide names, white space about them.
        {answer(
             R"(,"steps":{"verified":true,"items":[{"id":1,"rule":"a","on":{},"bind":{"z":{},"\u0041":{"input":"a"},)"
             R"("\u00e9":{"tex":"t"}, "b" : {"input":"1","tex":"2"} ,"":{"input":"e"},"a\u0000":{}}},)"
             R"({"id":2,"rule":"a","on":{},"bind":{}}],)"
             R"("alternatives":[{"method":"m","items":[{"id":1,"rule":"r","on":{},"bind":{"y":{},"x":{}}}]}]})"),
         true},
        {answer(
             R"(,"steps":{"verified":true,"items":[],"alternatives":[{"method":"m","items":[{"id":1,"rule":"r","on":{}}]},)"
             R"({"method":"n","items":[]}]})"),
         true},
        // Every long list, in both shapes, with white space between elements.
        {answer(R"(,"methods":[{"id":"m1"}, ["m2"]],"messages":[["h","t"] ,{"head":"a","text":"b"}],)"
                R"("steps":{"verified":true,"items":[],"assumptions":[ {},{"input":"x>0"},["a","b"],[] ],)"
                R"("alternatives":[["m",[[1,null,"r",null,{}],{"id":2,"parent":1,"rule":"s","on":{}}],{"input":"y"},)"
                R"(null,[{"tex":"t"}]], {"method":"n","assumptions":[ {} ],"items":[ ]},{"method":"o","items":[]}]})"),
         true},
        {answer(
             R"(,"methods":[],"messages":[],"steps":{"verified":false,"items":[],"assumptions":[],"alternatives":[]})"),
         true},
        {answer(R"(,"methods":[{"id":1}])"), false},
        {answer(R"(,"messages":[["h"]])"), false},
        {answer(R"(,"steps":{"verified":true,"items":[],"assumptions":[{"input":2}]})"), false},
        {answer(R"(,"steps":{"verified":true,"items":[],"alternatives":[{"method":"m"}]})"), false},
        // Array shapes, escapes and unknown members come out as from the value.
        {R"({"id":"\u0041\n","status":"cut","effort":["quick",true],"usage":{"credits":2.5},"x":[1,{"y":null}],)"
         R"("steps":[true,null,false,[{"id":7,"rule":"\u00e9","on":{"input":"\ud83d\ude00"}}]]})",
         true},
        // A repeated member takes its last value in the value; the text
        // reader refuses it, so such a body is left to the value reader.
        {answer(R"(,"status":"cut")"), false},
        {answer(R"(,"x":{"a":1,"a":2})"), false},
        {answer(R"(,"x":1,"y":{"x":1},"x":2)"), false},
        {answer(R"(,"x":1,"\u0078":2)"), false},
        {answer(R"(,"x":1,"y":{"x":1},"z":[{"x":1},{"x":1}])"), true},
        {answer(
             R"(,"steps":{"verified":true,"items":[{"id":1,"rule":"a","on":{},"bind":{"k":{},"k":{"input":"2"}}}]})"),
         false},
        // What the value parser refuses, even where the text reader only skips.
        {answer(R"(,"x":)" + std::string(130, '[') + std::string(130, ']')), false},
        {answer(",\"x\":\"\xff\""), false},
        {answer(R"(,"x":1e999)"), false},
        {answer(R"(,"x":"\ud800")"), false},
        {answer("") + " x", false},
        {"{" + head, false},
        // Wrong shapes.
        {answer(R"(,"steps":{"verified":true,"items":[{"id":-1,"rule":"a","on":{}}]})"), false},
        {answer(R"(,"steps":{"verified":true,"items":{}})"), false},
        {answer(R"(,"steps":{"verified":true})"), false},
        {R"({"status":"solved"})", false},
        {"[]", false},
    };
    for (const auto& c : cases) {
        auto value = parse_json_text(c.body);
        auto expected = value ? QueryResponse::read_from_value(std::move(*value))
                              : JsonResult<QueryResponse>(std::unexpected(value.error()));
        std::string body = c.body;
        auto indexed = read_indexed_answer(body, true);
        ASSERT_EQ(indexed.has_value(), c.indexed) << c.body;
        if (!indexed) {
            EXPECT_EQ(body, c.body) << "the body is left for the value reader";
            continue;
        }
        ASSERT_TRUE(expected.has_value()) << c.body;
        EXPECT_TRUE(body.empty());
        EXPECT_EQ(indexed->index->text, c.body);
        EXPECT_EQ(with_lists(std::move(*indexed)), *expected) << c.body;
    }
}

TEST(AnswerIndex, StepsOnlyCheckedAreTakenAndRefusedAsReadOnes) {
    // Read without the steps indexed, each step is checked and not kept: a
    // body is still read from its text exactly where the value reader takes
    // it, in a short list and in a long one read in pieces side by side.
    const std::vector<std::string> steps{
        R"({"id":1,"rule":"a","on":{"input":"x","tex":"\u00e9"}})",
        R"({"id":2,"parent":null,"rule":"a\n","method":"m","on":{},"to":null,"state":{"input":"s"},)"
        R"("bind":{"k":{"tex":"t"},"\u0041":{}},"explanation":{"text":"e","why":{"text":"w","tex":null}}})",
        R"({"id":3,"rule":"a","on":{},"extra":[1,{"y":2}]})",
        R"([4,1,"a",null,{}])",
        R"({"id":1,"rule":1,"on":{}})",
        R"({"id":1,"rule":"a","on":{"input":2}})",
        R"({"id":1,"rule":"a"})",
        R"({"id":1,"id":2,"rule":"a","on":{}})",
        R"({"id":1,"rule":"a","on":{},"bind":{"k":{},"\u006b":{}}})",
        R"({"id":1,"rule":"a","on":{},"bind":{"k":{"input":1}}})",
        R"({"id":1,"rule":"a","on":{},"explanation":{"tex":"t"}})",
        R"({"id":1,"rule":"a","on":{},"x":1,"x":2})",
        R"({"id":4294967296,"rule":"a","on":{}})",
        "{\"id\":1,\"rule\":\"\xff\",\"on\":{}}",
        R"({"id":1,"rule":"\ud800","on":{}})",
    };
    const std::string filler = R"({"id":1,"rule":"power_rule","on":{"input":"x^2 + 3*x","tex":"x^{2}"}},)";
    for (const std::string& step : steps) {
        for (const bool long_list : {false, true}) {
            std::string items;
            const std::size_t count = long_list ? 40'000 : 1;
            for (std::size_t i = 0; i < count; ++i) {
                items += filler;
                if (i == count / 2) items += step + ",";
            }
            items += filler.substr(0, filler.size() - 1);
            const std::string body = answer(R"(,"steps":{"verified":true,"items":[)" + items + "]}");
            SCOPED_TRACE(step + (long_list ? " in a long list" : ""));
            auto value = parse_json_text(body);
            const bool reads = value && json_text_is_plain(body) && QueryResponse::read_from_value(std::move(*value));
            std::string indexed = body, checked = body;
            EXPECT_EQ(read_indexed_answer(indexed, true).has_value(), reads);
            EXPECT_EQ(read_indexed_answer(checked, false).has_value(), reads);
        }
    }
}

TEST(AnswerIndex, KeepsTheLinksAndRulesOfEachStep) {
    std::string body = answer(R"(,"steps":{"verified":true,"items":[{"id":4,"rule":"a","on":{}},)"
                              R"({"id":5,"parent":4,"rule":"b","on":{}},{"id":6,"parent":0,"rule":"a","on":{}}]})");
    auto indexed = read_indexed_answer(body, true);
    ASSERT_TRUE(indexed);
    const AnswerIndex& index = *indexed->index;
    const auto& main = index.main.steps;
    ASSERT_EQ(main.size(), 3u);
    EXPECT_EQ(index.main.rules, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(main[1].id, 5u);
    EXPECT_TRUE(main[1].has_parent);
    EXPECT_EQ(main[1].parent, 4u);
    EXPECT_FALSE(main[0].has_parent);
    EXPECT_TRUE(main[2].has_parent);
    EXPECT_EQ(main[2].parent, 0u);
    EXPECT_EQ(main[2].rule, 0u);

    // Without indexing only the text is kept.
    std::string again = answer(R"(,"steps":{"verified":true,"items":[{"id":4,"rule":"a","on":{}}]})");
    auto text_only = read_indexed_answer(again, false);
    ASSERT_TRUE(text_only);
    EXPECT_TRUE(text_only->index->main.steps.empty());
    EXPECT_FALSE(text_only->index->text.empty());
}

// Keeps what a reader with a sink gives of each step.
class KeepingSink final : public ListSink {
public:
    void begin_list(AnswerList, std::size_t) override {}
    void step(std::size_t, Step&& step) override { steps.push_back(std::move(step)); }
    void end_list(AnswerList, std::size_t) override {}
    std::vector<Step> steps;
};

TEST(AnswerIndex, AStepReadForTheIndexHoldsNoBindingsButIsReadWithThem) {
    std::string body = answer(R"(,"steps":{"verified":true,"items":[{"id":1,"rule":"a","on":{},)"
                              R"("bind":{"u":{"input":"x"},"v":{"tex":"y"}}}]})");
    KeepingSink sink;
    JsonReader reader = JsonReader::from_bytes(body);
    reader.list_sink = &sink;
    ASSERT_TRUE(QueryResponse::read_from_text(reader));
    ASSERT_EQ(sink.steps.size(), 1u);
    EXPECT_TRUE(sink.steps[0].bind.empty());
    // A binding of the wrong shape still fails the reading.
    std::string wrong = answer(R"(,"steps":{"verified":true,"items":[{"id":1,"rule":"a","on":{},"bind":{"u":1}}]})");
    JsonReader again = JsonReader::from_bytes(wrong);
    again.list_sink = &sink;
    EXPECT_FALSE(QueryResponse::read_from_text(again));

    auto indexed = read_indexed_answer(body, true);
    ASSERT_TRUE(indexed);
    EXPECT_EQ(indexed->index->read(indexed->index->main.steps.at(0)).bind.size(), 2u);
}

TEST(AnswerIndex, BindingsListInByteOrderTheLastValueWinsAndRenamedNamesKeepTheFirst) {
    BindIndex binds;
    binds.add("k", 10);
    binds.add("\xc3\xa9", 20);
    binds.add("b", 30);
    binds.add("k", 40);
    binds.add("a\x1b", 50);
    binds.add("a", 60);
    binds.sort();
    const auto listed = [&binds] {
        std::vector<std::pair<std::string, std::uint32_t>> out;
        for (std::size_t i = 0; i < binds.size(); ++i) out.emplace_back(binds.name(binds[i]), binds[i].value);
        return out;
    };
    using Listed = std::vector<std::pair<std::string, std::uint32_t>>;
    EXPECT_EQ(listed(), (Listed{{"a", 60}, {"a\x1b", 50}, {"b", 30}, {"k", 40}, {"\xc3\xa9", 20}}));
    EXPECT_EQ(binds.find("k"), 3u);
    EXPECT_EQ(binds.find("c"), std::nullopt);
    EXPECT_EQ(binds.find(""), std::nullopt);

    // Names made equal keep the first in the byte order they had.
    binds.rename([](std::string_view name) {
        std::string out(name);
        std::erase(out, '\x1b');
        return out == "k" ? std::string("0") : out;
    });
    EXPECT_EQ(listed(), (Listed{{"0", 40}, {"a", 60}, {"b", 30}, {"\xc3\xa9", 20}}));
    // A renaming that changes nothing leaves every entry.
    binds.rename([](std::string_view name) { return std::string(name); });
    EXPECT_EQ(binds.size(), 4u);
    binds.clear();
    EXPECT_TRUE(binds.empty());
}

// Every string and member name through `map`, as a masking of the value does.
void map_value(JsonValue& v, const JsonStringMap& map) {
    if (v.is_string()) {
        v = map(v.get_ref<const std::string&>());
    } else if (v.is_array()) {
        for (auto& item : v) map_value(item, map);
    } else if (v.is_object()) {
        JsonValue out = JsonValue::object();
        for (auto& [name, member] : v.items()) {
            map_value(member, map);
            out[map(name)] = member;
        }
        v = std::move(out);
    }
}

TEST(JsonCopy, WritesWhatTheValueWritersWrite) {
    const std::vector<std::string> documents{
        "{}",
        "[]",
        " 0 ",
        R"("just a string")",
        R"({"a":[],"b":{},"c":[{}],"d":[[[]]],"e":{"f":{"g":[1,2,{"h":null}]}}})",
        R"([0,-0,1,-1,18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809,)"
        R"(1.0,1.50,2e3,1E-7,0.1e1,123456789012345678,1e16,9.999e15,-0.0,5e-324,1.7976931348623157e308])",
        R"(["\"\\\/\b\f\n\r\t","\u0000\u001f\u007f","\u0080\u009b\u009f\u00a0","\u061c\u200e\u200f\u202a\u202e\u2066\u2069",)"
        R"("\ud83d\ude00","caf\u00e9","plain ascii","\u00c2\u0080"])",
        "{\"raw\u0080\":\"\xc2\x9b\xe2\x80\xae\xd8\x9c\"}",
        "  {\n \"spaced\" :\t[ true , false , null ]\r\n}  ",
        R"({"k":"the key k and K","kk":["k",{"k":"k"}]})",
    };
    const JsonStringMap upper_k = [](std::string_view text) {
        std::string out(text);
        for (char& c : out)
            if (c == 'k') c = 'K';
        return out;
    };
    for (const auto& doc : documents) {
        ASSERT_TRUE(json_text_is_plain(doc)) << doc;
        for (const bool pretty : {false, true}) {
            for (const JsonStringMap& map : {JsonStringMap(), upper_k}) {
                JsonValue value = *parse_json_text(doc);
                if (map) map_value(value, map);
                const std::string expected = pretty ? to_json_pretty_text(value) : to_json_text(value);
                // Pieces of one byte and of many: the flush sees every piece.
                for (const std::size_t piece : {std::size_t{1}, std::size_t{1} << 20}) {
                    std::string out, written;
                    const bool done = copy_json_text(doc, pretty, map, out, piece, [&](std::string& text) {
                        written += text;
                        text.clear();
                        return true;
                    });
                    EXPECT_TRUE(done);
                    EXPECT_EQ(written + out, expected) << doc << (pretty ? " pretty" : " compact");
                }
            }
        }
    }
}

TEST(JsonCopy, ALongTextGoesOutInPiecesNotWhole) {
    std::string text;
    for (int i = 0; i < 4000; ++i) text += "ab\\\"\u00e9\u2028c";
    const std::string doc = "{\"result\":\"" + text + "\"}";
    const auto parsed = parse_json_text(doc);
    ASSERT_TRUE(parsed);
    const std::string expected = to_json_text(*parsed);
    constexpr std::size_t piece = 64;
    std::string out, written;
    std::size_t largest = 0;
    EXPECT_TRUE(copy_json_text(doc, false, {}, out, piece, [&](std::string& buffer) {
        largest = std::max(largest, buffer.size());
        written += buffer;
        buffer.clear();
        return true;
    }));
    EXPECT_EQ(written + out, expected);
    // A piece's escapes may make it longer, never the whole text.
    EXPECT_LE(largest, 8 * piece);
}

TEST(JsonCopy, StopsWhenAFlushFailsAndTellsChangedNames) {
    std::string out;
    int calls = 0;
    EXPECT_FALSE(copy_json_text("[1,2,3,4]", false, {}, out, 1, [&](std::string& text) {
        text.clear();
        return ++calls < 2;
    }));
    EXPECT_EQ(calls, 2);

    const JsonStringMap drop_x = [](std::string_view text) {
        std::string out;
        for (char c : text)
            if (c != 'x') out.push_back(c);
        return out;
    };
    EXPECT_TRUE(json_names_kept(R"({"a":"x","b":["x"]})", drop_x));
    EXPECT_FALSE(json_names_kept(R"({"a":{"bx":1}})", drop_x));
    EXPECT_TRUE(json_names_kept(R"({"ax":1})", {}));
}

TEST(JsonCopy, CopiesTextsNestedDeeperThanAReaderTakes) {
    // The writer writes a tree of any depth; the copy of its text keeps all of it.
    JsonValue deep = JsonValue::object({{"k", 1}});
    for (int i = 0; i < 300; ++i) deep = JsonValue::array({JsonValue::object({{"a", std::move(deep)}})});
    const std::string text = to_json_text(deep);
    EXPECT_EQ(compact_json_copy(text, {}), text);
    const JsonStringMap upper_k = [](std::string_view name) {
        return name == "k" ? std::string("K") : std::string(name);
    };
    EXPECT_FALSE(json_names_kept(text, upper_k));
}

TEST(JsonCopy, PlainTextsAreThoseTheParserTakesWithoutRepeatedNames) {
    const std::vector<std::string> refused{
        "",
        "{",
        "[1,]",
        R"({"a":1,})",
        R"({"a" 1})",
        "[1] [2]",
        "01",
        "1e400",
        "\"\xff\"",
        "\"\xed\xa0\x80\"",
        R"("\ud800")",
        R"("\x")",
        "tru",
        std::string(128, '[') + std::string(128, ']'),
        R"({"a":1,"a":1})",
        R"([{"a":{"b":1,"b":2}}])",
        // A repeat past the size where names are kept in a set.
        R"({"a0":0,"a1":1,"a2":2,"a3":3,"a4":4,"a5":5,"a6":6,"a7":7,"a8":8,"a9":9,"b0":0,"b1":1,"b2":2,"b3":3,)"
        R"("b4":4,"b5":5,"b6":6,"b7":7,"a3":3})",
        R"({"\u0061":1,"a":2})",
        // The same past that size, once written with escapes.
        R"({"a0":0,"a1":1,"a2":2,"a3":3,"a4":4,"a5":5,"a6":6,"a7":7,"a8":8,"a9":9,"b0":0,"b1":1,"b2":2,"b3":3,)"
        R"("b4":4,"b5":5,"b6":6,"b7":7,"\u0061\u0033":3})",
    };
    for (const auto& doc : refused) EXPECT_FALSE(json_text_is_plain(doc)) << doc;
    const std::vector<std::string> taken{
        std::string(127, '[') + std::string(127, ']'),
        R"({"a":{"a":1},"b":{"a":2}})",
        R"([{"a":1},{"a":1}])",
        R"({"a0":0,"a1":1,"a2":2,"a3":3,"a4":4,"a5":5,"a6":6,"a7":7,"a8":8,"a9":9,"b0":0,"b1":1,"b2":2,"b3":3,)"
        R"("b4":4,"b5":5,"b6":6,"b7":7,"c":{"a3":3}})",
    };
    for (const auto& doc : taken) {
        EXPECT_TRUE(json_text_is_plain(doc)) << doc;
        EXPECT_TRUE(parse_json_text(doc).has_value()) << doc;
    }
    for (const auto& doc : refused) {
        // The check fails as the parser fails, or tells the repeated name.
        const auto parsed = parse_json_text(doc);
        const auto checked = check_json_text(doc);
        ASSERT_EQ(checked.has_value(), parsed.has_value()) << doc;
        if (!parsed) {
            EXPECT_EQ(checked.error().message, parsed.error().message) << doc;
            EXPECT_EQ(checked.error().line, parsed.error().line) << doc;
            EXPECT_EQ(checked.error().column, parsed.error().column) << doc;
            continue;
        }
        EXPECT_FALSE(*checked) << doc;
        EXPECT_NE(doc.find("\"a"), std::string::npos) << doc;
    }
}

TEST(JsonCopy, APlainCopyParsesAsTheDocumentWithItsNamesMapped) {
    const std::vector<std::string> documents{
        R"({"a":1,"b":2,"a":3})",
        R"({"a":{"x":1,"x":[{"y":1,"y":2}]},"b":[{"c":1,"c":{}}],"a":{"z":true}})",
        R"({"\u0061":1,"a":2,"b\n":"s\u00e9","b\n":  -0.0e1 })",
        R"( [ {"k":1,"K":2,"kk":3,"k":4}, "k", 1E40, {} , [] ] )",
        R"({"a0":0,"a1":1,"a2":2,"a3":3,"a4":4,"a5":5,"a6":6,"a7":7,"a8":8,"a9":9,"b0":0,"b1":1,"b2":2,"b3":3,)"
        R"("b4":4,"b5":5,"b6":6,"b7":7,"a3":33})",
        R"("just a string")",
    };
    // Names that the map makes equal keep the first member, as the masking
    // of a value keeps it.
    const JsonStringMap upper_k = [](std::string_view text) {
        std::string out(text);
        for (char& c : out)
            if (c == 'k') c = 'K';
        return out;
    };
    const auto merged = [&](JsonValue v, const JsonStringMap& map, auto& self) -> JsonValue {
        if (v.is_array()) {
            for (auto& item : v) item = self(std::move(item), map, self);
        } else if (v.is_object()) {
            JsonValue out = JsonValue::object();
            for (auto& [name, member] : v.items()) {
                const std::string key = map ? map(name) : name;
                if (!out.contains(key)) out[key] = self(std::move(member), map, self);
            }
            return out;
        }
        return v;
    };
    for (const auto& doc : documents) {
        const auto value = parse_json_text(doc);
        ASSERT_TRUE(value.has_value()) << doc;
        for (const JsonStringMap& map : {JsonStringMap(), upper_k}) {
            const std::string copy = plain_json_copy(doc, map);
            EXPECT_TRUE(json_text_is_plain(copy)) << copy;
            const auto again = parse_json_text(copy);
            ASSERT_TRUE(again.has_value()) << copy;
            EXPECT_EQ(*again, merged(*value, map, merged)) << doc << " became " << copy;
        }
    }
}

}  // namespace

// The --json copy of a plain document as the query command writes it with
// every string and name masked, each string masked as it is copied.
std::string masked_copy_of(std::string_view doc, bool pretty, const tessarin::platform::SecretMask& mask) {
    JsonStringMap map;
    if (!mask.empty()) map = [&mask](std::string_view text) { return mask(text); };
    std::string merged;
    const std::string_view named = json_names_mapped(doc, map, merged);
    std::string out;
    copy_json_text(named, pretty, map, out, std::string::npos, [](std::string&) { return true; });
    return out;
}

// The key of the masked copies, and a document with how its masked copy
// comes out without the key and with it.
constexpr std::string_view kCopyKey = "tsk_live_0123456789abcdefghij";
struct CopyCase {
    std::string doc;
    MaskedCopy keyless;
    MaskedCopy with_key;
};

TEST(JsonCopy, AMaskedCopyIsTheTextItselfOnlyWhereItComesOutSo) {
    const tessarin::platform::SecretMask mask(kCopyKey);
    const tessarin::platform::SecretMask none;
    using enum MaskedCopy;
    const std::vector<CopyCase> cases{
        {R"({"a":[1,-2,0,true,false,null],"b":{},"c":[]})", as_it_stands, as_it_stands},
        {R"(["\"\\\b\f\n\r\t","\u0000\u001f","\u0085\u061c\u200e\u202a\u2069","é∫ü"])", as_it_stands, as_it_stands},
        {R"(["\u007f"])", unmasked, unmasked},
        {R"({"n":18446744073709551615,"m":-9223372036854775808})", unmasked, unmasked},
        {R"({"n":1234567890123456789,"m":-123456789012345678})", as_it_stands, as_it_stands},
        // A number with a fraction or an exponent stands where the writer
        // writes it so: the shortest form that reads back the same, without
        // an exponent from 1e-5 up to 1e16.
        {R"([1.5])", as_it_stands, as_it_stands},
        {R"({"credits":0.4,"balance":987.25})", as_it_stands, as_it_stands},
        {R"([0.1,-2.5,2.0,-0.0,0.00001,123456789.125,1e-7,-1.5e-7,1e16,1.2345e300])", as_it_stands, as_it_stands},
        {R"([1.50])", unmasked, unmasked},
        {R"([0.40000000000000002])", unmasked, unmasked},
        {R"([1e3])", unmasked, unmasked},
        {R"([1E-7])", unmasked, unmasked},
        {R"([1e+16])", unmasked, unmasked},
        {R"([1e-5])", unmasked, unmasked},
        {R"([10000000000000000.0])", unmasked, unmasked},
        {R"([0.0e0])", unmasked, unmasked},
        {R"([-0])", unmasked, unmasked},
        {R"({"a": 1})", unmasked, unmasked},
        {" [1]", unmasked, unmasked},
        {R"(["\/"])", unmasked, unmasked},
        {R"(["\u00E9"])", unmasked, unmasked},
        {R"(["\u0041"])", unmasked, unmasked},
        {R"(["\ud83d\ude00"])", unmasked, unmasked},
        {"[\"\xc2\x9b\"]", unmasked, unmasked},
        {"[\"\xe2\x80\xae\"]", unmasked, unmasked},
        // The key: as it stands, cut short, split across a name and a value,
        // and hidden behind escapes that only reading the string undoes.
        {R"({"k":"tsk_live_0123456789abcdefghij"})", as_it_stands, masked},
        {R"({"tsk_live_0123456789":1})", as_it_stands, masked},
        {R"(["56789abcdefghij"])", as_it_stands, masked},
        {R"(["\u0074sk_live_0123456789abcdefghij"])", unmasked, masked},
        {R"(["tsk_live\n0123456789abcdefghij"])", as_it_stands, masked},
        {R"({"a":"tsk_live_0123","b":"456789abcdefghij"})", as_it_stands, masked},
        {R"(["tsk_live","_0123456"])", as_it_stands, as_it_stands},
        // A control string opened in one string and ended in another hides
        // the key in the text's search but not in the string's own.
        {"{\"a\":\"tsk_live\xc2\x9d _0123456789\xc2\x9d abcdefghij\",\"b\":\"\xc2\x9c\"}", unmasked, masked},
    };
    for (const auto& [doc, keyless, with_key] : cases) {
        SCOPED_TRACE(doc);
        ASSERT_TRUE(json_text_is_plain(doc));
        EXPECT_EQ(masked_copy(doc, false, none), keyless);
        EXPECT_EQ(masked_copy(doc, false, mask), with_key);
        EXPECT_EQ(masked_copy(doc, true, mask), with_key == as_it_stands ? unmasked : with_key);
        // What the shortcut promises holds: the copy is the text, or masking changes nothing in it.
        for (const bool pretty : {false, true}) {
            for (const auto* m : {&none, &mask}) {
                const MaskedCopy copy = masked_copy(doc, pretty, *m);
                if (copy == as_it_stands) {
                    EXPECT_EQ(masked_copy_of(doc, pretty, *m), doc);
                }
                if (copy == unmasked) {
                    EXPECT_EQ(masked_copy_of(doc, pretty, *m), masked_copy_of(doc, pretty, none));
                }
            }
        }
    }
}

TEST(JsonCopy, ALongTextIsToldAsItsPartsAre) {
    // A document in a long array, whose form is told and key sought in
    // parts side by side: in each part and about where they meet, among
    // plain elements, and among strings that end just where a part would
    // start.
    const tessarin::platform::SecretMask mask(kCopyKey);
    const tessarin::platform::SecretMask none;
    using enum MaskedCopy;
    const CopyCase cases[] = {
        {R"({"a":[1,-2,0,true,false,null]})", as_it_stands, as_it_stands},
        {R"([1.5])", as_it_stands, as_it_stands},
        {R"([1.50])", unmasked, unmasked},
        {R"({"a": 1})", unmasked, unmasked},
        {R"(["\u0041"])", unmasked, unmasked},
        {R"({"k":"tsk_live_0123456789abcdefghij"})", as_it_stands, masked},
        {R"(["\u0074sk_live_0123456789abcdefghij"])", unmasked, masked},
        {"{\"a\":\"tsk_live\xc2\x9d _0123456789\xc2\x9d abcdefghij\",\"b\":\"\xc2\x9c\"}", unmasked, masked},
    };
    for (const std::string_view filler : {R"({"x":1})", R"({"x":"a},{"})"}) {
        for (const std::size_t place : {10, 74'999, 150'000, 224'999, 270'000}) {
            for (const auto& [doc, keyless, with_key] : cases) {
                std::string text = "[";
                for (std::size_t i = 0; i < 300'000; ++i) {
                    text += filler;
                    text += ',';
                    if (i == place) text += doc + ",";
                }
                text += "1]";
                SCOPED_TRACE(doc + " among " + std::string(filler) + " at " + std::to_string(place));
                ASSERT_GT(text.size(), std::size_t{2} << 20);
                EXPECT_EQ(masked_copy(text, false, none), keyless);
                EXPECT_EQ(masked_copy(text, false, mask), with_key);
            }
        }
    }
}

TEST(JsonCopy, AFormIsToldAlikeWhereverItStandsInTheBlocksPassedWhole) {
    // Each case among plain elements, moved a byte at a time across where
    // one block of the scan ends and the next starts.
    const tessarin::platform::SecretMask mask(kCopyKey);
    const tessarin::platform::SecretMask none;
    using enum MaskedCopy;
    const std::string long_text = R"("a - b + 1.5e3 E 2e 12345678901234567890 , : { } [ ] true")";
    const CopyCase cases[] = {
        {R"({"a":[1,0,true,false,null],"b":{},"c":[]})", as_it_stands, as_it_stands},
        {R"([1234567890123456789,123456789012345678])", as_it_stands, as_it_stands},
        {R"([-123456789012345678,-1,-10])", as_it_stands, as_it_stands},
        {"[" + long_text + "," + long_text + "]", as_it_stands, as_it_stands},
        {R"(["é∫ü","\\"])", as_it_stands, as_it_stands},
        {R"([12345678901234567890])", unmasked, unmasked},
        {R"([-1234567890123456789])", unmasked, unmasked},
        {R"([-0])", unmasked, unmasked},
        {R"([1.5])", as_it_stands, as_it_stands},
        {R"([0.4,987.25,-1.5e-7,1e16])", as_it_stands, as_it_stands},
        {R"([1.50])", unmasked, unmasked},
        {R"([1e3])", unmasked, unmasked},
        {R"([1E3])", unmasked, unmasked},
        {R"({"a": 1})", unmasked, unmasked},
        {"{\"a\":\n1}", unmasked, unmasked},
        {R"(["\u0041"])", unmasked, unmasked},
        {R"({"k":"tsk_live_0123456789abcdefghij"})", as_it_stands, masked},
        {R"(["\u0074sk_live_0123456789abcdefghij"])", unmasked, masked},
        {R"(["x\\","\u0074sk_live_0123456789abcdefghij"])", unmasked, masked},
    };
    for (const auto& [doc, keyless, with_key] : cases) {
        for (std::size_t pad = 0; pad <= 64; ++pad) {
            std::string text = "[\"" + std::string(pad, 'a') + "\"";
            for (int i = 0; i < 6; ++i) text += R"(,{"x":1,"y":"z"})";
            text += "," + doc;
            for (int i = 0; i < 6; ++i) text += R"(,{"x":1,"y":"z"})";
            text += "]";
            SCOPED_TRACE(doc + " after " + std::to_string(pad));
            ASSERT_TRUE(json_text_is_plain(text));
            EXPECT_EQ(masked_copy(text, false, none), keyless);
            EXPECT_EQ(masked_copy(text, false, mask), with_key);
        }
    }
}

TEST(JsonCopy, AMaskedCopyTakenAsItStandsIsWhatMaskingEachStringGives) {
    // Documents the writer writes, their strings pieces of the key among
    // what may hide it, split it or escape it: the shortcut never lets an
    // occurrence through, and takes most of those without one.
    const tessarin::platform::SecretMask mask(kCopyKey);
    static constexpr std::string_view kPieces[] = {"tsk_", "live_", "0123", "456789",       "abcdef",  "ghij", "\n",
                                                   " ",    "\"",    "\\",   "\xe2\x80\x8b", "\x1b[0m", "%5F",  "&#95;",
                                                   "x^2",  "é",     "∫",    "\u0085",       "/",       "k"};
    std::mt19937 random(20261217);
    const auto pick = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const auto text = [&] {
        std::string s;
        for (std::size_t n = pick(8); n > 0; --n) s += kPieces[pick(std::size(kPieces))];
        return s;
    };
    std::size_t shortcut = 0;
    for (int round = 0; round < 2000; ++round) {
        JsonValue doc = JsonValue::object();
        for (std::size_t n = 1 + pick(4); n > 0; --n) {
            JsonValue items = JsonValue::array();
            for (std::size_t m = pick(4); m > 0; --m) items.push_back(text());
            doc[text()] = pick(2) == 0 ? JsonValue(text()) : items;
        }
        const std::string written = to_json_text(doc);
        ASSERT_TRUE(json_text_is_plain(written)) << written;
        const MaskedCopy copy = masked_copy(written, false, mask);
        const std::string expected = masked_copy_of(written, false, mask);
        if (copy == MaskedCopy::as_it_stands) {
            ++shortcut;
            EXPECT_EQ(expected, written);
        }
        EXPECT_NE(copy, MaskedCopy::unmasked) << written;
        if (expected == written && written.find('\\') == std::string::npos) {
            EXPECT_EQ(copy, MaskedCopy::as_it_stands) << written;
        }
    }
    EXPECT_GT(shortcut, 100U);
}
