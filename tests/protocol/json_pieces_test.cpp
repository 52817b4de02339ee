/*
 * Checks that long JSON read in several pieces gives the same result as one reader going from
 * front to back. The texts are built large enough to be cut, and many hold strings that look like
 * the gap between two elements, so that a piece may start at a wrong place. The first test
 * compares element positions from both ways of reading; the later ones go up through the check for
 * plain text to the index of a whole answer. A read in pieces may give up, but when it succeeds it
 * must match the whole read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "protocol/answer_index.hpp"
#include "protocol/json_copy.hpp"
#include "protocol/json_pieces.hpp"
#include "protocol/json_reader.hpp"
#include "protocol/response_codec.hpp"
#include "tests/support/indexed_answer.hpp"

using namespace tessarin::protocol;

namespace {

// An array of `count` small objects, element i holding the string `text(i)`;
// a few MB, long enough to be cut.
std::string long_array(std::size_t count, const std::function<std::string(std::size_t)>& text) {
    // What text(i) returns goes between the quotes as it is, so it must already be valid inside a
    // JSON string, with its quotes and backslashes escaped.
    std::string out = "[";
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += ',';
        out += R"({"id":)" + std::to_string(i) + R"(,"s":")" + text(i) + R"("})";
    }
    return out + "]";
}

// Where each element starts and where the reader stands after the array, or
// that the array did not read.
struct Reading {
    bool read = false;
    std::vector<std::size_t> elements;
    std::size_t end = 0;
    std::size_t pieces = 0;

    // The number of pieces is left out: read_whole never sets it, so comparing it would make every
    // read in several pieces look different.
    bool operator==(const Reading& other) const {
        return read == other.read && elements == other.elements && end == other.end;
    }
};

Reading read_whole(std::string_view text) {
    Reading reading;
    JsonReader r = JsonReader::from_bytes(text);
    reading.read = walk_array(r, [&](JsonReader& reader) {
                       // The offset is taken before the value is skipped, so it marks the
                       // element's start.
                       reading.elements.push_back(reader.offset());
                       return reader.skip_value();
                   }).has_value();
    // Drops what was gathered before the fault, so that a failed read looks the same wherever it
    // stopped.
    if (!reading.read) reading.elements.clear();
    reading.end = reading.read ? r.offset() : 0;
    return reading;
}

Reading read_cut(std::string_view text) {
    // One list for each possible piece. A piece appends to its own list alone, so pieces read at
    // the same time share no vector and need no lock.
    std::array<std::vector<std::size_t>, kMostPieces> elements;
    JsonReader r = JsonReader::from_bytes(text);
    const auto read = read_in_pieces(r, [&elements](std::size_t piece, JsonReader& reader) {
        elements[piece].push_back(reader.offset());
        return reader.skip_value();
    });
    Reading reading;
    // The reader must still stand at the start after a failure; that is what lets a caller fall
    // back to reading the whole array with it.
    if (!read) {
        EXPECT_EQ(r.offset(), 0u) << "a failed read leaves the reader where it was";
        return reading;
    }
    reading.read = true;
    reading.pieces = read->pieces().size();
    // Only the pieces named in the result count, and joining their lists in that order must give
    // the elements in the order of the text. What other pieces gathered is dropped.
    for (const std::size_t piece : read->pieces()) {
        reading.elements.insert(reading.elements.end(), elements[piece].begin(), elements[piece].end());
    }
    EXPECT_EQ(read->count, reading.elements.size());
    reading.end = r.offset();
    return reading;
}

// hardware_concurrency may return 0 when the number is not known, which counts here as a machine
// that cannot cut.
bool can_cut() { return std::thread::hardware_concurrency() >= 2; }

}  // namespace

TEST(JsonPieces, ALongArrayReadInPiecesIsTheArrayReadWhole) {
    const std::string plain = long_array(120'000, [](std::size_t) { return "x"; });
    // A comma between elements made something else.
    std::string broken_late = plain;
    // The match starts at the closing brace, so one byte further is the comma.
    broken_late[plain.rfind("},{") + 1] = '!';
    std::string broken_midway = plain;
    // Breaks the first comma after six tenths of the text, well before the end, so the fault has
    // good elements on both sides.
    broken_midway[plain.find("},{", plain.size() * 6 / 10) + 1] = '\x01';
    // The place of a comma about a third of the way in. Cutting the text there keeps whole
    // elements, and the added bracket closes the array while more text of the same look follows.
    const std::size_t third = plain.find("},{", plain.size() / 3) + 1;
    struct Case {
        const char* name;
        std::string text;
        bool cut;  // read, in more than one piece where the machine has two processors
    };
    const Case cases[] = {
        {"small objects", plain, true},
        // Every guessed cut may lie in a string: the pieces that start there never count.
        {"cuts in every string", long_array(80'000, [](std::size_t) { return R"(a},{\"b},{)"; }), false},
        // A piece started in a string can read well there, even to a bracket that closes.
        {"look-alikes that close", long_array(80'000, [](std::size_t) { return "x},{}]"; }), false},
        {"escaped quotes before cuts", long_array(80'000, [](std::size_t i) { return i % 2 ? R"(\"},{)" : "\\\\"; }),
         false},
        // The array ends before the guessed cuts; what follows is not read.
        {"a short array before a long text", "[1,2,3]" + plain.substr(1), true},
        {"an array that ends among the cuts", plain.substr(0, third) + "]," + plain.substr(1), true},
        {"a fault late", broken_late, false},
        {"a fault midway", broken_midway, false},
        {"empty", "[ ]" + plain, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Reading whole = read_whole(c.text);
        const Reading cut = read_cut(c.text);
        // A false `cut` allows a refusal but no wrong result. For the two broken texts the whole
        // read fails, so a read in pieces that claimed success would fail this comparison.
        if (cut.read) {
            EXPECT_EQ(cut, whole);
        } else {
            EXPECT_FALSE(c.cut) << "not read in pieces";
        }
        // More than one piece is asked only of the plain long array. An array that ends early may
        // well be covered by a single piece.
        if (c.cut && std::string_view(c.name) == "small objects" && can_cut()) {
            EXPECT_GT(cut.pieces, 1u);
        }
    }
}

TEST(JsonPieces, APlainCheckOfALongArrayFindsWhatTheWholeReadFinds) {
    // The repeated name and the fault stand in the last piece.
    const std::string plain = long_array(120'000, [](std::size_t) { return "x"; });
    EXPECT_TRUE(json_text_is_plain(plain));
    std::string repeated = plain;
    // The text ends in `}]`, so two bytes from the end is just inside the last object, which then
    // has `s` twice.
    repeated.insert(repeated.size() - 2, R"(,"s":"y")");
    EXPECT_FALSE(json_text_is_plain(repeated));
    const auto checked = check_json_text(repeated);
    // Two answers in one: the outer result says that the syntax is good, the inner false that the
    // text is not plain.
    ASSERT_TRUE(checked);
    EXPECT_FALSE(*checked);

    std::string broken = plain;
    const std::size_t at = plain.rfind("},{") + 1;
    broken[at] = '!';
    const auto error = check_json_text(broken);
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error().line, 1u);
    // The offset counts from 0 and the column from 1. The text has no line breaks, so the whole
    // offset counts, even though a later piece met the fault.
    EXPECT_EQ(error.error().column, at + 1);
}

TEST(JsonPieces, ALongListOfStepsIsIndexedAsReadWhole) {
    // Rules first named in every piece, parents, bindings, escapes.
    std::string items;
    // Every third step has no parent; the others name i / 2, so step 4 has parent 2. The rule
    // numbers jump about among 101 values: steps 1, 2 and 3 name r41, r82 and r22. The input
    // string holds an escaped quote followed by `},{`, which looks like the end of a step to a
    // reader that starts inside it.
    for (std::size_t i = 1; i <= 50'000; ++i) {
        if (i > 1) items += ',';
        items += R"({"id":)" + std::to_string(i) + (i % 3 ? R"(,"parent":)" + std::to_string(i / 2) : "") +
                 R"(,"rule":"r)" + std::to_string(i * 7919 % 101) + R"(","on":{"input":"x\"},{"},)" +
                 R"("bind":{"u":{"input":"y"}}})";
    }
    const std::string text = R"({"id":"q","status":"solved","effort":{"level":"standard","cut":false},)"
                             R"("usage":{"credits":1},"steps":{"verified":true,"items":[)" +
                             items + "]}}";
    // Guards the premise of the test: a shorter text might not be cut at all.
    ASSERT_GT(text.size(), std::size_t{2} << 20);
    JsonReader reader = JsonReader::from_bytes(text);
    const auto whole = QueryResponse::read_from_text(reader);
    ASSERT_TRUE(whole);

    std::string body = text;
    auto indexed = read_indexed_answer(body, true);
    ASSERT_TRUE(indexed);
    const StepList& main = indexed->index->main;
    ASSERT_EQ(main.steps.size(), whole->steps->items.size());
    for (std::size_t i = 0; i < main.steps.size(); ++i) {
        const Step& step = whole->steps->items[i];
        ASSERT_EQ(main.steps[i].id, step.id);
        // An indexed step keeps a number into the list of rules. Pieces that met the rules
        // separately must end up with numbers into one common list.
        ASSERT_EQ(main.rules[main.steps[i].rule], step.rule);
        ASSERT_EQ(main.steps[i].has_parent, step.parent.has_value());
    }
    // Rules in the order they are first named.
    std::vector<std::string> first_named;
    // This is the order a reader going front to back would meet them in. The search from the start
    // is cheap enough, as there are at most 101 names.
    for (const Step& step : whole->steps->items) {
        if (std::find(first_named.begin(), first_named.end(), step.rule) == first_named.end())
            first_named.push_back(step.rule);
    }
    EXPECT_EQ(main.rules, first_named);
    // Turns every indexed step back into a full one and compares the whole answer, which also
    // covers the bindings and inputs that the loop above does not look at.
    const auto back = test_support::with_lists(
        std::move(*indexed), [](const AnswerIndex& index, const IndexedStep& at) { return index.read(at); });
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, *whole);
}

TEST(JsonPieces, WorkBesideALongAnswerIsKeptOnlyWhereItIsReadFromIt) {
    std::string items;
    for (std::size_t i = 1; i <= 60'000; ++i)
        items += std::string(i > 1 ? "," : "") + R"({"id":)" + std::to_string(i) + R"(,"rule":"a","on":{}})";
    const std::string plain = R"({"id":"q","status":"solved","effort":{"level":"standard","cut":false},)"
                              R"("usage":{"credits":1},"steps":{"verified":true,"items":[)" +
                              items + "]}}";
    ASSERT_GT(plain.size(), std::size_t{1} << 20);
    struct Case {
        std::string body;
        bool kept;
    };
    const Case cases[] = {
        {plain, true},
        // A repeated name: not plain, so the answer is not read from this text.
        {plain.substr(0, plain.size() - 1) + R"(,"id":"r"})", false},
    };
    for (const Case& c : cases) {
        std::string body = c.body;
        std::size_t seen = 0;
        bool kept = false;
        // The work comes in two halves: the first runs on the text in both cases, the function it
        // returns only when the answer is really read from that text. Both write to locals of this
        // loop by reference, so they must be done when read_indexed_answer returns.
        const TextWork beside = [&seen, &kept](std::string_view text) {
            seen = text.size();
            return std::function<void()>([&kept] { kept = true; });
        };
        const auto indexed = read_indexed_answer(body, false, beside);
        EXPECT_EQ(indexed.has_value(), c.kept);
        EXPECT_EQ(seen, c.body.size());
        EXPECT_EQ(kept, c.kept);
    }
}

TEST(JsonPieces, ARepeatedNameLateInALongListKeepsTheAnswerFromBeingReadFromItsText) {
    // Names that repeat in a step far into the list (a piece read on a
    // thread of its own), wherever the reading meets them.
    std::string many_binds;
    // Makes b0 to b19, each with a comma after it, so a case has to add one more binding: b7 is
    // then a repeat and b20 a new name.
    for (int i = 0; i < 20; ++i) many_binds += R"("b)" + std::to_string(i) + R"(":{},)";
    struct Case {
        const char* what;
        std::string step;
        bool read;
    };
    const Case cases[] = {
        {"a step like the others", R"({"id":1,"rule":"a","on":{},"extra":1})", true},
        {"an unknown member twice", R"({"id":1,"rule":"a","extra":1,"on":{},"extra":2})", false},
        {"an unknown member twice, once escaped", R"({"id":1,"rule":"a","x":1,"on":{},"\u0078":2})", false},
        {"a binding twice", R"({"id":1,"rule":"a","on":{},"bind":{"u":{},"v":{},"u":{}}})", false},
        {"a binding twice among many", R"({"id":1,"rule":"a","on":{},"bind":{)" + many_binds + R"("b7":{}}})", false},
        {"many bindings once each", R"({"id":1,"rule":"a","on":{},"bind":{)" + many_binds + R"("b20":{}}})", true},
        {"twice in a skipped value", R"({"id":1,"rule":"a","on":{},"extra":[{"k":1,"k":1}]})", false},
        {"once each in a skipped value", R"({"id":1,"rule":"a","on":{},"extra":[{"k":1},{"k":1}]})", true},
        {"a skipped value too deep for the value's reader",
         R"({"id":1,"rule":"a","on":{},"extra":)" + std::string(130, '[') + std::string(130, ']') + "}", false},
    };
    for (const Case& c : cases) {
        std::string items;
        for (std::size_t i = 1; i <= 60'000; ++i) {
            if (i > 1) items += ',';
            // Only step 55,000 of 60,000 differs. Its id is 1 in every case, the good ones too, so
            // a repeated id is not what gets an answer refused.
            items += i == 55'000 ? c.step : R"({"id":)" + std::to_string(i) + R"(,"rule":"a","on":{}})";
        }
        std::string body = R"({"id":"q","status":"solved","effort":{"level":"standard","cut":false},)"
                           R"("usage":{"credits":1},"steps":{"verified":true,"items":[)" +
                           items + "]}}";
        ASSERT_GT(body.size(), std::size_t{1} << 20);
        const std::string text = body;
        // The plain check and the indexed read must come to the same verdict; an answer read from
        // a text that is not plain could lose one of two members of the same name.
        ASSERT_EQ(json_text_is_plain(text), c.read) << c.what;
        EXPECT_EQ(read_indexed_answer(body, true).has_value(), c.read) << c.what;
    }
}
