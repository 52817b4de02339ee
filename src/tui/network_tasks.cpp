/*
 * Coroutines that run the server calls and report back by sending events through an `EventSender`.
 * Each takes its arguments by value, so the coroutine frame owns them across every suspension.
 * Queries and asks carry a task number that is copied into their events, so a receiver can tell
 * which run an event belongs to.
 */
#include "src/tui/network_tasks.hpp"

#include "src/api/endpoints.hpp"
#include "src/ask/stream.hpp"

namespace tessarin::tui {

// A failed call sends no event at all, so a receiver cannot wait for one.
asio::awaitable<void> account_task(Client client, EventSender sender) {
    auto me = co_await api::me(*client);
    if (!me) co_return;
    sender.send(event::Account{std::make_unique<protocol::Me>(std::move(me->record))});
}

// Sends one event either way. If the totals fail, the error is sent and the second call is not
// made; if only the second call fails, the totals still go out with `caller` left unset.
asio::awaitable<void> usage_task(Client client, EventSender sender) {
    auto totals = co_await api::usage(*client, protocol::UsagePeriod::day, 30);
    event::Usage message;
    if (!totals) {
        message.result = std::make_shared<std::expected<std::vector<api::UsageTotal>, CliError>>(
            std::unexpected(std::move(totals.error())));
        sender.send(std::move(message));
        co_return;
    }
    message.result = std::make_shared<std::expected<std::vector<api::UsageTotal>, CliError>>(std::move(totals->record));
    if (auto me = co_await api::me(*client)) message.caller = me->record.caller;
    sender.send(std::move(message));
}

asio::awaitable<void> query_task(std::uint64_t task, std::string text, QueryOptions options,
                                 protocol::QueryRequest request, Client client, EventSender sender,
                                 api::CancelFlag cancel) {
    auto answer = co_await api::query(*client, request, api::KeepJson::no, std::move(cancel));
    event::QueryDone done;
    done.task = task;
    done.query = std::move(text);
    done.options = options;
    // The request may be moved only here, after the awaited call that was given it has finished.
    done.request = std::make_unique<protocol::QueryRequest>(std::move(request));
    if (answer) {
        done.result = std::make_shared<std::expected<protocol::QueryResponse, CliError>>(std::move(answer->record));
    } else {
        done.result = std::make_shared<std::expected<protocol::QueryResponse, CliError>>(
            std::unexpected(std::move(answer.error())));
    }
    sender.send(std::move(done));
}

// Sends every event of the batch, even those after a final one, and returns true if the batch held
// a `Done` or an `Error`. An empty batch returns false. The kind is tested before the event is
// moved into its message.
bool forward_ask_event(std::uint64_t task, const std::string& question, std::vector<protocol::AskEvent> events,
                       const EventSender& sender) {
    bool final_event = false;
    for (protocol::AskEvent& event : events) {
        if (std::holds_alternative<protocol::AskEvent::Done>(event.value) ||
            std::holds_alternative<protocol::AskEvent::Error>(event.value))
            final_event = true;
        sender.send(event::AskEvent{task, question, std::make_unique<protocol::AskEvent>(std::move(event))});
    }
    return final_event;
}

asio::awaitable<void> ask_task(std::uint64_t task, std::string question, api::AskRequest request, Client client,
                               EventSender sender, api::CancelFlag cancel) {
    // The callback captures by reference, which holds because the parameters live in this frame
    // until the await ends. `question` is copied into each event and moved only afterwards.
    std::optional<CliError> ended = co_await ask::stream_ask(
        *client, request,
        [&](std::vector<protocol::AskEvent> events) {
            return forward_ask_event(task, question, std::move(events), sender);
        },
        std::move(cancel));
    // Sent once the stream has ended, after the events the callback forwarded; the optional inside
    // is empty when the stream returned no error.
    sender.send(event::AskDone{task, std::move(question), std::make_shared<std::optional<CliError>>(std::move(ended))});
}

}  // namespace tessarin::tui
