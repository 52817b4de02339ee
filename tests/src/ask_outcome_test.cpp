/*
 * Checks how a series of ask events adds up to one outcome. Small builders make the events and the
 * expected queries, `fold` applies the events in order to a default outcome, and a table compares
 * each result as a whole. The cases cover empty input, repeated and unannounced ids, results that
 * replace one another, and events that come after the end.
 */
#include "src/ask/outcome.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessarin::ask {
namespace {

using protocol::AskEvent;
using protocol::AskPhase;
using protocol::AskUsage;

AskEvent query(std::uint32_t id, std::string text) { return {AskEvent::Query{id, std::move(text)}}; }
// The two ids are unrelated: `id` names the query that is answered, `response_id` sits inside the
// response and lets a test see which answer was kept.
AskEvent answer(std::uint32_t id, std::string response_id) {
    AskEvent::Answer a{id, {}};
    a.response.id = std::move(response_id);
    return {std::move(a)};
}
AskEvent failed(std::uint32_t id, std::string message) {
    AskEvent::QueryFailed f{id, {}};
    f.error.message = std::move(message);
    return {std::move(f)};
}
// With `std::nullopt` the error says nothing of usage, and the outcome keeps the usage it had.
AskEvent error(std::string message, std::optional<AskUsage> usage) {
    AskEvent::Error e;
    e.error.message = std::move(message);
    e.usage = usage;
    return {std::move(e)};
}
// An empty `primary` is a value too: a second done without one clears the 4 set by the first.
AskEvent done(std::optional<std::uint32_t> primary, AskUsage usage) { return {AskEvent::Done{primary, usage}}; }
AskEvent text_event(std::string delta) { return {AskEvent::Text{std::move(delta)}}; }
AskEvent status(AskPhase phase) { return {AskEvent::Status{phase}}; }

// The default result stands for a query that has neither answer nor failure yet.
AskQuery pending(std::uint32_t id, std::string text) { return {id, std::move(text), {}}; }
AskQuery answered(std::uint32_t id, std::string text, std::string response_id) {
    AskQueryResult::Answered a;
    a.response.id = std::move(response_id);
    return {id, std::move(text), {std::move(a)}};
}
AskQuery refused(std::uint32_t id, std::string text, std::string message) {
    AskQueryResult::Failed f;
    f.error.message = std::move(message);
    return {id, std::move(text), {std::move(f)}};
}
protocol::ApiError api_error(std::string message) {
    protocol::ApiError e;
    e.message = std::move(message);
    return e;
}

// Takes the events by value because each is moved into the outcome; the table's const cases are
// copied and stay whole.
AskOutcome fold(std::vector<AskEvent> events) {
    AskOutcome outcome;
    for (auto& e : events) apply_ask_event(outcome, std::move(e));
    return outcome;
}

TEST(AskOutcome, FoldsEventsInOrder) {
    const AskUsage first{3, 1, 2};
    // Differs from `first` in every number given, so usage that was kept or added up (3 + 5 = 8
    // instead of 5) would not match.
    const AskUsage second{5, 2, 3, 40.0};
    struct Case {
        const char* name;
        std::vector<AskEvent> events;
        AskOutcome expected;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, {}},
        {"unknown", {AskEvent{AskEvent::Unknown{}}}, {}},
        {"last phase", {status(AskPhase::solving), status(AskPhase::unknown)}, {.phase = AskPhase::unknown}},
        {"deltas joined as they are", {text_event("a"), text_event(""), text_event("b")}, {.text = "ab"}},
        {"answer and failure by id",
         {query(1, "p"), query(2, "q"), failed(2, "m"), answer(1, "r")},
         {.queries = {answered(1, "p", "r"), refused(2, "q", "m")}}},
        {"a later result replaces an earlier one",
         {query(1, "p"), answer(1, "r"), failed(1, "m"), query(2, "q"), failed(2, "m"), answer(2, "s")},
         {.queries = {refused(1, "p", "m"), answered(2, "q", "s")}}},
        {"an unannounced id changes nothing",
         {query(1, "p"), answer(2, "r"), failed(3, "m")},
         {.queries = {pending(1, "p")}}},
        {"of a repeated id the first entry is filled",
         {query(1, "p"), query(1, "q"), answer(1, "r")},
         {.queries = {answered(1, "p", "r"), pending(1, "q")}}},
        {"done", {done(4, first)}, {.usage = first, .primary = 4, .finished = true}},
        {"a second done replaces primary and usage",
         {done(4, first), done(std::nullopt, second)},
         {.usage = second, .finished = true}},
        {"an error without usage keeps the earlier usage",
         {done(4, first), error("m", std::nullopt)},
         {.usage = first, .error = api_error("m"), .primary = 4, .finished = true}},
        {"an error with usage replaces it, and the last error wins",
         {done(4, first), error("m", second), error("n", std::nullopt)},
         {.usage = second, .error = api_error("n"), .primary = 4, .finished = true}},
        {"events after the end still apply",
         {error("m", std::nullopt), text_event("x"), query(1, "p"), status(AskPhase::writing)},
         {.text = "x",
          .queries = {pending(1, "p")},
          .error = api_error("m"),
          .finished = true,
          .phase = AskPhase::writing}},
    };
    // The whole outcome is compared, so a field that changes without cause fails the case as well.
    // `EXPECT_TRUE` shows no values, so the name is what identifies the row.
    for (const auto& c : cases) EXPECT_TRUE(fold(c.events) == c.expected) << c.name;
}

}  // namespace
}  // namespace tessarin::ask
