/*
 * Checks how an ask is turned into JSON text and how an HTTP request is built up in steps. The
 * builder functions take the request by value and return it, so a test moves one request through a
 * chain that begins at new_request. The request's state holds either the built request or an
 * error, and an error passes unchanged through the later steps.
 */
#include <string>

#include <gtest/gtest.h>

#include "src/api/ask_request_codec.hpp"
#include "src/api/request.hpp"

namespace tessarin::api {
namespace {

using protocol::Effort;
using protocol::EffortChoice;

std::string ask_text(const AskRequest& ask) { return protocol::codec::write_to_text(ask); }

TEST(AskRequest, WritesOnlyTheMembersGivenInOrder) {
    // Empty braces leave image, effort and improve unset, and an unset member gets no key, not a
    // null.
    EXPECT_EQ(ask_text({"what is 1+1?", {}, {}, {}}), R"({"text":"what is 1+1?"})");
    // Presence decides, not the value: improve is false here and is still written.
    AskRequest full{"solve", AskImage{"image/png", "iVBOR"}, EffortChoice{EffortChoice::Level{Effort::deep}}, false};
    EXPECT_EQ(ask_text(full),
              R"({"text":"solve","image":{"media_type":"image/png","data":"iVBOR"},"effort":"deep","improve":false})");
    // A level is written as a quoted name, a credit amount as a bare number under the same key.
    AskRequest credits{"x", {}, EffortChoice{EffortChoice::Credits{300}}, true};
    EXPECT_EQ(ask_text(credits), R"({"text":"x","effort":300,"improve":true})");
    EXPECT_EQ(ask_text({"say \"hi\"\\\nnow", {}, {}, {}}), R"({"text":"say \"hi\"\\\nnow"})");
}

TEST(RequestBuilding, AddsHeadersInOrderAndMarksTheCredential) {
    Request request = new_request(Method::post, "https://api.example.com/v1/ask");
    request = with_timeout(std::move(request), std::chrono::milliseconds(90'000));
    request = with_client_header(std::move(request), client_identification());
    request = accept_event_stream(std::move(request));
    request = with_bearer(std::move(request), "tsk_abc");
    request = with_json_body(std::move(request), ask_text({"q", {}, {}, {}}));
    ASSERT_FALSE(request.failed());
    const HttpRequest& built = *request.state;
    // Five steps follow new_request, but the timeout adds no header, which leaves four.
    ASSERT_EQ(built.headers.size(), 4u);
    EXPECT_EQ(built.headers[0].name, "x-tessarin-client");
    EXPECT_EQ(built.headers[0].value, "tessarin-cli/0.1.1");
    EXPECT_FALSE(built.headers[0].sensitive);
    EXPECT_EQ(built.headers[1].value, "text/event-stream");
    EXPECT_EQ(built.headers[2].name, "authorization");
    EXPECT_EQ(built.headers[2].value, "Bearer tsk_abc");
    EXPECT_TRUE(built.headers[2].sensitive);
    EXPECT_EQ(built.headers[3].name, "content-type");
    EXPECT_EQ(built.headers[3].value, "application/json");
    EXPECT_EQ(built.body, R"({"text":"q"})");
    EXPECT_EQ(built.timeout, std::chrono::milliseconds(90'000));
}

TEST(RequestBuilding, KeepsAContentTypeAlreadyGiven) {
    Request request = new_request(Method::post, "https://api.example.com/v1/query");
    // Put straight into the state in another letter case, so with_json_body has to match names
    // regardless of case or a second content type would appear.
    request.state->headers.emplace_back("Content-Type", "application/vnd.x+json");
    request = with_json_body(std::move(request), "{}");
    ASSERT_FALSE(request.failed());
    EXPECT_EQ(request.state->headers.size(), 1u);
    EXPECT_EQ(request.state->find_header("content-type")->value, "application/vnd.x+json");
}

TEST(RequestBuilding, KeepsTheFirstErrorAndIgnoresLaterSteps) {
    for (const char* url : {"no scheme", "https://", "mailto:someone@example.com"}) {
        SCOPED_TRACE(url);
        EXPECT_TRUE(new_request(Method::get, url).failed());
    }
    Request request = with_client_header(new_request(Method::get, "https://h/x"), "bad\nvalue");
    ASSERT_TRUE(request.failed());
    // Copied, because request is moved from and reassigned below.
    const std::string first = request.state.error();
    // The literal is split because b, a and d are hex digits and would otherwise be read as part
    // of the \x escape.
    request = with_client_header(std::move(request), std::string("also\x7f"
                                                                 "bad"));
    request = with_json_body(std::move(request), "{}");
    EXPECT_EQ(request.state.error(), first);
}

TEST(RequestBuilding, HeaderValuesRefuseControlBytesButTab) {
    EXPECT_TRUE(valid_header_value("a\tb ~"));
    EXPECT_FALSE(valid_header_value("a\rb"));
    // The explicit length keeps the NUL and what follows it; a plain literal would end at "a".
    EXPECT_FALSE(valid_header_value(std::string("a\0b", 3)));
    EXPECT_FALSE(valid_header_value("a\x7f"));
    // Bytes above 0x7f pass, so UTF-8 text is accepted here.
    EXPECT_TRUE(valid_header_value("\xc3\xa9"));
}

}  // namespace
}  // namespace tessarin::api
