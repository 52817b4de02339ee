#include "src/ask/event_stream.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tessarin::ask {
namespace {

using protocol::AskEvent;
using protocol::AskPhase;

// Events as words, so that a case reads as one line: "text:A status:solving done".
std::string words(const std::vector<AskEvent>& events) {
    std::string out;
    for (const auto& e : events) {
        if (!out.empty()) out += ' ';
        if (const auto* t = std::get_if<AskEvent::Text>(&e.value))
            out += "text:" + t->delta;
        else if (const auto* s = std::get_if<AskEvent::Status>(&e.value))
            out += s->phase == AskPhase::solving ? "status:solving" : "status:other";
        else if (const auto* q = std::get_if<AskEvent::Query>(&e.value))
            out += "query:" + std::to_string(q->id);
        else if (std::holds_alternative<AskEvent::Done>(e.value))
            out += "done";
        else if (const auto* f = std::get_if<AskEvent::Error>(&e.value))
            out += "error:" + f->error.message;
        else if (std::holds_alternative<AskEvent::Unknown>(e.value))
            out += "unknown";
        else
            out += "other";
    }
    return out;
}

// The JSON of a text event.
std::string text(std::string_view delta) { return R"({"type":"text","delta":")" + std::string(delta) + R"("})"; }

std::string parsed(std::string_view block) {
    auto event = parse_event(block);
    return event ? words({*event}) : "none";
}

TEST(AskEventBlock, ReadsDataLines) {
    const std::string a = text("A");
    const std::pair<std::string, std::string_view> cases[] = {
        {"data: " + a, "text:A"},
        {"data:" + a, "text:A"},
        {"data:  " + a, "text:A"},  // one space dropped, the other is JSON white space
        {"data: " + a + " \t\r\n", "text:A"},
        {"data: " + a + "\r", "text:A"},  // the CR of CR LF LF stays in the block
        {"data: " + a + " x", "none"},
        {"data: " + a + a, "none"},
        {"data: {\"type\":\"text\",\ndata: \"delta\":\"A\"}", "text:A"},  // halves joined with LF
        {"data: {\"type\":\"text\",\r\ndata: \"delta\":\"A\"}", "text:A"},
        {"data: {\"type\":\"text\",\rdata: \"delta\":\"A\"}", "none"},  // a lone CR ends no line
        {": comment\nevent: text\nid: 3\nretry: 100\ndata: " + a + "\n: after", "text:A"},
        {": comment\nevent: text\nid: 3", "none"},
        {"data: " + a + "\nDATA: " + text("B"), "text:A"},
        {"Data: " + a, "none"},
        {"dAta: " + a, "none"},
        {" data: " + a, "none"},
        {"data", "none"},
        {"data:", "none"},
        {"data: ", "none"},
        {"", "none"},
        {"data: " + text("\xff"), "text:\xEF\xBF\xBD"},
        {"data: " + text("\xe2\x82"), "text:\xEF\xBF\xBD"},  // a cut sequence is one U+FFFD
        {"data: " + text("\xc3\xa9"), "text:\xc3\xa9"},
        {"data: " + text("\\u00e9"), "text:\xc3\xa9"},
        {R"(data: {"type":"status","phase":"solving"})", "status:solving"},
        {R"(data: {"type":"status","phase":"dreaming"})", "status:other"},
        {R"(data: {"type":"done","usage":{"credits":3,"model_credits":1,"engine_credits":2}})", "done"},
        {R"(data: {"type":"done","primary":1})", "none"},  // a done without usage does not read
        {R"(data: {"type":"error","error":{"code":"internal","message":"m"}})", "error:m"},
        {R"(data: {"type":"someday","x":[1]})", "unknown"},
        {R"(data: {"delta":"A"})", "none"},
        {R"(data: {"type":"text"})", "none"},
        {R"(data: {"type":"text","delta":5})", "none"},
        {"data: not json", "none"},
    };
    for (const auto& [block, expected] : cases) EXPECT_EQ(parsed(block), expected) << block;
}

// Each chunk pushed in turn, then the end of the body: the events of every push and of
// the finish, each list between bars.
std::string pushed(const std::vector<std::string>& chunks) {
    EventStream stream;
    std::string out;
    for (const auto& chunk : chunks) out += "|" + words(stream.push(chunk));
    return out + "|" + words(stream.finish()) + "|";
}

TEST(AskEventStream, EndsBlocksOnlyAtTheThreeTerminators) {
    const std::string a = "data: " + text("A");
    const std::string b = "data: " + text("B");
    const std::string c = "data: " + text("C");
    struct Case {
        std::vector<std::string> chunks;
        std::string_view expected;
    };
    const Case cases[] = {
        {{a + "\n\n"}, "|text:A||"},
        {{a + "\r\n\r\n"}, "|text:A||"},
        {{a + "\r\r"}, "|text:A||"},
        {{a + "\n\r\n"}, "||text:A|"},  // LF CR LF ends nothing
        {{a + "\r\n"}, "||text:A|"},
        {{a + "\n"}, "||text:A|"},
        {{a}, "||text:A|"},
        {{a + "\n\n" + b + "\n\n" + c.substr(0, 9), c.substr(9) + "\n\n"}, "|text:A text:B|text:C||"},
        {{"\n\n" + a + "\n\n"}, "|text:A||"},  // a leading terminator closes an empty block
        {{a + "\r\n\r\n" + b + "\n\n"}, "|text:A text:B||"},
        // The lowest terminator wins: the CR CR after the LF, not the later LF LF.
        {{a + "\n\r\r" + b + "\n\n"}, "|text:A text:B||"},
        {{a + "\r\n\r", "\n" + b + "\n\n"}, "||text:A text:B||"},
        {{a + "\r", "\r"}, "||text:A||"},
        {{a + "\r", "\n\n"}, "||text:A||"},  // CR LF LF: the block keeps its CR
        {{a + "\n", "", "\n"}, "|||text:A||"},
        {{"id: 1\n"}, "|||"},
        {{}, "||"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& chunk : c.chunks) shown += "[" + chunk + "]";
        EXPECT_EQ(pushed(c.chunks), c.expected) << shown;
    }
}

// Long runs without a line break are passed a block at a time: a terminator
// ends its block wherever it stands, and a lone line break inside one ends none.
TEST(AskEventStream, TerminatorsCountWhereverTheyStandInALongBlock) {
    for (std::size_t length = 0; length <= 100; ++length) {
        const std::string delta(length, 'x');
        for (const std::string terminator : {"\n\n", "\r\n\r\n", "\r\r"}) {
            // The JSON of the first event goes on over a second data line.
            const std::string body = R"(data: {"type":"text","delta":")" + delta + "\"\ndata: }" + terminator +
                                     "data: " + text(delta + "B") + terminator;
            EventStream stream;
            EXPECT_EQ(words(stream.push(body)), "text:" + delta + " text:" + delta + "B")
                << length << " " << testing::PrintToString(terminator);
        }
    }
}

TEST(AskEventStream, FinishEmptiesTheStream) {
    EventStream stream;
    EXPECT_EQ(words(stream.push("data: " + text("A") + "\n\ndata: " + text("B"))), "text:A");
    EXPECT_EQ(words(stream.finish()), "text:B");
    EXPECT_EQ(words(stream.finish()), "");
    EXPECT_EQ(words(stream.push("\n\n")), "");
    EXPECT_EQ(words(stream.push("data: " + text("C") + "\r\r")), "text:C");
}

// Bodies of several events: LF, CR LF and CR-only streams, with comments, a JSON
// value spread over data lines, a multi-byte character, an invalid byte, a block
// that reads as nothing, and an unfinished last event.
struct Body {
    std::string_view name;
    std::string bytes;
    std::string expected;
};

std::vector<Body> bodies() {
    const std::string phase = R"(data: {"type":"status","phase":"solving"})";
    const std::string query = R"j(data:{"type":"query","id":7,"query":"diff(x^2, x)"})j";
    const std::string done = R"(data: {"type":"done","usage":{"credits":3,"model_credits":1,"engine_credits":2}})";
    const std::string e = "\xc3\xa9";
    return {
        {"lf",
         ": hello\n\n" + phase + "\n\n" + query + "\nid: 1\n\n" + "data: {\"type\":\"text\",\ndata: \"delta\":\"" + e +
             "\"}\n\nevent: x\n\n" + "data: " + text("\xff") + "\n\n" + done + "\n\n" + "data: " + text("end"),
         "status:solving query:7 text:" + std::string(e) + " text:\xEF\xBF\xBD done text:end"},
        {"crlf",
         ": hello\r\n\r\n" + phase + "\r\n\r\n" + query + "\r\nid: 1\r\n\r\n" +
             "data: {\"type\":\"text\",\r\ndata: \"delta\":\"" + e + "\"}\r\n\r\n" + "data: " + text("\xff") +
             "\r\n\r\n" + done + "\r\n\r\n" + "data: " + text("end") + "\r\n",
         "status:solving query:7 text:" + std::string(e) + " text:\xEF\xBF\xBD done text:end"},
        {"cr",
         ": hello\r\r" + phase + "\r\r" + query + "\r\r" + "data: " + text(e) + "\r\r" + "data: " + text("\xff") +
             "\r\r" + done + "\r\r" + "data: " + text("end") + "\r",
         "status:solving query:7 text:" + std::string(e) + " text:\xEF\xBF\xBD done text:end"},
        {"mixed", phase + "\r\r" + query + "\n\n" + done + "\r\n\r\n\n\n\r\r" + "data: " + text("x") + "\r\n\r",
         "status:solving query:7 done text:x"},
    };
}

std::vector<AskEvent> events_of(const std::string& bytes, const std::vector<std::size_t>& cuts) {
    EventStream stream;
    std::vector<AskEvent> out;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        for (auto& e : stream.push(std::string_view(bytes).substr(from, cut - from))) out.push_back(std::move(e));
        from = cut;
    }
    for (auto& e : stream.push(std::string_view(bytes).substr(from))) out.push_back(std::move(e));
    for (auto& e : stream.finish()) out.push_back(std::move(e));
    return out;
}

TEST(AskEventStream, EveryChunkingGivesTheSameEvents) {
    std::mt19937 random(46);
    for (const auto& body : bodies()) {
        const auto whole = events_of(body.bytes, {});
        ASSERT_EQ(words(whole), body.expected) << body.name;
        const auto same = [&](const std::vector<std::size_t>& cuts, const std::string& how) {
            const auto got = events_of(body.bytes, cuts);
            EXPECT_TRUE(got == whole) << body.name << ", " << how << ": " << words(got);
            return got == whole;
        };

        std::vector<std::size_t> every_byte;
        for (std::size_t i = 1; i < body.bytes.size(); ++i) every_byte.push_back(i);
        same(every_byte, "one byte at a time");

        for (std::size_t i = 0; i <= body.bytes.size(); ++i) {
            if (!same({i}, "cut after " + std::to_string(i))) break;
        }
        for (int round = 0; round < 300; ++round) {
            std::vector<std::size_t> cuts;
            std::uniform_int_distribution<std::size_t> step(1, 2 + static_cast<std::size_t>(round % 12));
            for (std::size_t at = step(random); at < body.bytes.size(); at += step(random)) cuts.push_back(at);
            if (!same(cuts, "random round " + std::to_string(round))) break;
        }
    }
}

// The texts of the text events joined, and the other events as words.
std::pair<std::string, std::string> text_and_rest(const std::vector<AskEvent>& events) {
    std::string text;
    std::vector<AskEvent> rest;
    for (const auto& e : events) {
        if (const auto* t = std::get_if<AskEvent::Text>(&e.value))
            text += t->delta;
        else
            rest.push_back(e);
    }
    return {text, words(rest)};
}

// A delta of more than `EventStream::kPassFrom` bytes as a service writes it:
// plain words, non-ASCII letters, every kind of escape, a surrogate pair, bytes
// that are not UTF-8 and a character cut short.
std::string long_delta(std::mt19937& random) {
    const std::string_view parts[] = {"plain words ", "\xc3\xa9",         "\\n",  "\\\"",
                                      "\\u00e9",      "\\ud83d\\ude00",   "\\\\", "\xff",
                                      "\xe2\x82",     "\xf0\x9f\x98\x80", "\\/",  "\\t"};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(parts) - 1);
    std::string delta;
    while (delta.size() < EventStream::kPassFrom + 5000) delta += parts[pick(random)];
    return delta;
}

// A long text event is passed on as it arrives: in whatever pieces the body comes,
// its text is the text of the event read whole, the events around it are read as
// ever, and much of the text is out before the block ends.
TEST(AskEventStream, PassesALongTextOnAsItArrives) {
    std::mt19937 random(118);
    const std::string phase = R"(data: {"type":"status","phase":"solving"})";
    for (const std::string_view opening : {"data: ", "data:"}) {
        const std::string delta = long_delta(random);
        const std::string event = std::string(opening) + text(delta);
        const auto whole = parse_event(event);
        ASSERT_TRUE(whole) << opening;
        const std::string expected = std::get<AskEvent::Text>(whole->value).delta;
        const std::string body = phase + "\n\n" + event + "\r\n\r\n" + "data: " + text("after") + "\n\n";
        for (int round = 0; round < 40; ++round) {
            std::vector<std::size_t> cuts;
            std::uniform_int_distribution<std::size_t> step(1, round < 20 ? 17 : 9000);
            for (std::size_t at = step(random); at < body.size(); at += step(random)) cuts.push_back(at);
            const auto [got, rest] = text_and_rest(events_of(body, cuts));
            EXPECT_EQ(got, expected + "after") << "round " << round;
            EXPECT_EQ(rest, "status:solving") << "round " << round;
        }
        EventStream stream;
        const auto [early, none] = text_and_rest(stream.push(std::string_view(body).substr(0, body.size() - 100)));
        EXPECT_GT(early.size(), delta.size() / 2);
        EXPECT_TRUE(expected.starts_with(early));
    }
}

// A long delta that does not read ends its event with what was passed on; the
// rest of its block is passed over, and the next event reads as ever.
TEST(AskEventStream, ALongDeltaThatDoesNotReadEndsItsEvent) {
    const std::string words_part(EventStream::kPassFrom + 8192, 'w');
    const std::string next = "data: " + text("next") + "\n\n";
    const std::string opening = R"(data: {"type":"text","delta":")";
    struct Case {
        std::string_view name;
        std::string body;
    };
    const Case cases[] = {
        {"a line break", opening + words_part + "cut\nid: 3\n\n" + next},
        {"a CR CR", opening + words_part + "cut\r\r" + next},
        {"a bad escape", opening + words_part + "cut\\x41 more\"}\n\n" + next},
        {"a control", opening + words_part + "cut\t more\"}\n\n" + next},
        {"more after it", opening + words_part + "cut\", \"x\": 1}\ndata: {\"y\": 2}\n\n" + next},
    };
    for (const auto& c : cases) {
        // (A block that arrives whole is read whole, and passed over.)
        for (const std::size_t piece : {std::size_t{1000}, std::size_t{4096}}) {
            std::vector<std::size_t> cuts;
            for (std::size_t at = piece; at < c.body.size(); at += piece) cuts.push_back(at);
            const auto [got, rest] = text_and_rest(events_of(c.body, cuts));
            EXPECT_TRUE(got.starts_with(words_part.substr(0, words_part.size() - 5000)) && got.ends_with("next"))
                << c.name << " in pieces of " << piece;
            EXPECT_LE(got.size(), words_part.size() + 7) << c.name;
            EXPECT_EQ(rest, "") << c.name;
        }
    }
    // The body's end cuts the delta short: nothing more comes of it.
    EventStream stream;
    const auto [got, rest] = text_and_rest(stream.push(opening + words_part + "\\u00"));
    EXPECT_EQ(got, words_part);
    EXPECT_TRUE(stream.finish().empty());
    EXPECT_EQ(words(stream.push("data: " + text("again") + "\n\n")), "text:again");
}

}  // namespace
}  // namespace tessarin::ask
