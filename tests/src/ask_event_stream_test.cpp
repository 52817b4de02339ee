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

}  // namespace
}  // namespace tessarin::ask
