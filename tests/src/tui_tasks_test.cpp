// The workbench's background tasks against the local test service: what
// each sends over the channel, in order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "src/base/runtime.hpp"
#include "src/tui/network_tasks.hpp"
#include "tests/fake_service/service.hpp"
#include "tests/src/service_for_tests.hpp"
#include "tests/support/test_key.hpp"

namespace tessarin::tui {
namespace {

namespace wb = tessarin::tui;
using fake::Answer;
using ::testing::HasSubstr;

// Wraps one event as a server-sent event: a data line ended by the blank line that makes the
// reader deliver it.
std::string sse_of(const nlohmann::ordered_json& event) { return "data: " + event.dump() + "\n\n"; }

// Fixture that runs one background task at a time to its end and returns the messages it sent.
// Tests plan the service's answers first, then start a task through run or ask.
class WorkbenchTasks : public ::testing::Test {
protected:
    // The service is shared between tests, so planned answers and request counts of an earlier
    // test have to be cleared first.
    void SetUp() override { service().reset(); }
    fake::FakeService& service() { return testing_support::command_service(); }

    // Builds a client for the local service. Without a key it is still a valid client, which lets
    // a test see how a task behaves when there is no credential.
    Client client(bool with_key = true) {
        auto made =
            api::http_client(service().base_url(),
                             with_key ? std::optional<api::Secret>(api::Secret(test_support::kTestKey)) : std::nullopt);
        EXPECT_TRUE(made) << made.error().message();
        made->source = api::CredentialSource::env;
        return std::make_shared<const api::ApiClient>(std::move(*made));
    }

    void plan_events(std::vector<std::string> events) {
        Answer answer;
        answer.content_type = "text/event-stream";
        // Delivers the body as separate events instead of one block, so that the tasks meet a
        // stream.
        answer.delivery = Answer::Delivery::events;
        answer.events = std::move(events);
        service().plan("POST", "/v1/ask", std::move(answer));
    }

    /// Runs the task made with a sender to its end, then every message it sent.
    template <class MakeTask>
    std::vector<wb::AppEvent> run(MakeTask make) {
        auto [sender, receiver] = wb::EventChannel::make();
        // The sender is moved into the task, and block_on returns only when the task has finished.
        // The messages are then already waiting, so the loop below can collect them without
        // blocking.
        runtime.block_on(make(std::move(sender)));
        std::vector<wb::AppEvent> out;
        while (auto message = receiver.try_receive()) out.push_back(std::move(*message));
        return out;
    }
    std::vector<wb::AppEvent> ask(Client c) {
        return run([&](wb::EventSender sender) {
            api::AskRequest request;
            request.text = "why?";
            // The task number 7 and the question "why?" are what ask_story expects to find on each
            // message.
            return ask_task(7, "why?", std::move(request), std::move(c), std::move(sender));
        });
    }

    Runtime runtime;
};

// The texts of the events and the end of an ask, in the order they came.
std::vector<std::string> ask_story(const std::vector<wb::AppEvent>& messages) {
    std::vector<std::string> out;
    for (const wb::AppEvent& message : messages) {
        if (const auto* event = std::get_if<wb::event::AskEvent>(&message)) {
            EXPECT_EQ(event->task, 7u);
            EXPECT_EQ(event->question, "why?");
            if (const auto* text = std::get_if<protocol::AskEvent::Text>(&event->event->value)) {
                out.push_back("text " + text->delta);
            } else if (std::holds_alternative<protocol::AskEvent::Done>(event->event->value)) {
                out.push_back("done");
            } else if (std::holds_alternative<protocol::AskEvent::Error>(event->event->value)) {
                out.push_back("error");
            } else {
                out.push_back("other");
            }
        } else if (const auto* done = std::get_if<wb::event::AskDone>(&message)) {
            EXPECT_EQ(done->task, 7u);
            // The error is a pointer to an optional, hence the two dereferences. An empty optional
            // gives a plain "end", otherwise the shown message follows.
            out.push_back(*done->error ? "end: " + (*done->error)->shown_message() : "end");
        } else {
            out.push_back("unexpected");
        }
    }
    return out;
}

const nlohmann::ordered_json kDone = {{"type", "done"},
                                      {"usage", {{"credits", 3}, {"model_credits", 1}, {"engine_credits", 2}}}};

TEST_F(WorkbenchTasks, AnAskForwardsEveryEventInOrderThenItsEnd) {
    plan_events(
        {sse_of({{"type", "text"}, {"delta", "It "}}), sse_of({{"type", "text"}, {"delta", "is."}}), sse_of(kDone)});
    EXPECT_THAT(ask_story(ask(client())), ::testing::ElementsAre("text It ", "text is.", "done", "end"));
}

TEST_F(WorkbenchTasks, AStreamWithoutAFinalEventIsCutAfterItsEvents) {
    // The stream closes properly but has no done or error event. The text received is still
    // forwarded, and the ask then ends with an error.
    plan_events({sse_of({{"type", "text"}, {"delta", "It "}})});
    const auto story = ask_story(ask(client()));
    ASSERT_EQ(story.size(), 2u);
    EXPECT_EQ(story[0], "text It ");
    EXPECT_THAT(story[1], HasSubstr("the answer stopped before it was finished"));
}

TEST_F(WorkbenchTasks, AnErrorEventEndsTheAskWithSuccess) {
    // The service's error reaches the receiver as an event, so the closing message carries no
    // error and the failure is not reported twice.
    plan_events({sse_of({{"type", "error"}, {"error", {{"code", "overloaded"}, {"message", "too busy"}}}})});
    EXPECT_THAT(ask_story(ask(client())), ::testing::ElementsAre("error", "end"));
}

TEST_F(WorkbenchTasks, ARefusedAskEndsBeforeAnyEventAndNoCredentialSendsNothing) {
    service().plan("POST", "/v1/ask", Answer::error(401, "unauthorized", "bad key"));
    const auto refused = ask_story(ask(client()));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_THAT(refused[0], HasSubstr("end: "));
    // Clears the count of the refused request above, so that the zero below speaks only for the
    // client without a key.
    service().reset();
    const auto anonymous = ask_story(ask(client(false)));
    ASSERT_EQ(anonymous.size(), 1u);
    EXPECT_THAT(anonymous[0], HasSubstr("end: "));
    EXPECT_EQ(service().count("POST", "/v1/ask"), 0u);
}

TEST_F(WorkbenchTasks, ABodyOver16MiBFailsEvenAfterEvents) {
    const std::string first = sse_of({{"type", "text"}, {"delta", "It "}});
    // The filler alone is 16 * 1024 * 1024 = 16777216 bytes, so with the first event the body is
    // over the limit. A line starting with ":" is a comment in an event stream and yields no
    // event, which shows that the limit counts bytes. The done event after it is never reported.
    plan_events({first, ":" + std::string(16777216, 'x') + "\n\n", sse_of(kDone)});
    const auto story = ask_story(ask(client()));
    ASSERT_EQ(story.size(), 2u);
    EXPECT_EQ(story[0], "text It ");
    EXPECT_THAT(story[1], HasSubstr("16 MiB"));
}

TEST_F(WorkbenchTasks, UsageWithoutTheAccountStillReportsAndTheAccountTaskIsSilentOnFailure) {
    // Only the account request fails. The usage result still arrives, with the caller left empty.
    service().plan("GET", "/v1/me", Answer::error(500, "internal", "down"));
    const auto usage = run([&](wb::EventSender sender) { return usage_task(client(), std::move(sender)); });
    ASSERT_EQ(usage.size(), 1u);
    const auto& report = std::get<wb::event::Usage>(usage[0]);
    ASSERT_TRUE(report.result);
    EXPECT_TRUE(report.result->has_value());
    EXPECT_FALSE(report.caller);

    const auto account = [&](wb::EventSender sender) { return account_task(client(), std::move(sender)); };
    // A planned answer serves one request. The first run below uses up this failure and sends
    // nothing, and the second gets the service's normal answer and sends one message.
    service().plan("GET", "/v1/me", Answer::error(500, "internal", "down"));
    EXPECT_TRUE(run(account).empty());
    EXPECT_EQ(run(account).size(), 1u);
}

TEST_F(WorkbenchTasks, AQueryReportsItsAnswerUnderItsTask) {
    protocol::QueryRequest request;
    request.query = "integrate(x, x)";
    const auto done = run([&](wb::EventSender sender) {
        // The request is passed without being moved, because the test compares it with the one
        // that comes back in the message.
        return query_task(3, "integrate(x, x)", {}, request, client(), std::move(sender));
    });
    ASSERT_EQ(done.size(), 1u);
    const auto& answer = std::get<wb::event::QueryDone>(done[0]);
    EXPECT_EQ(answer.task, 3u);
    EXPECT_EQ(answer.query, "integrate(x, x)");
    ASSERT_TRUE(answer.result);
    EXPECT_TRUE(answer.result->has_value());
    EXPECT_EQ(*answer.request, request);
}

}  // namespace
}  // namespace tessarin::tui
