/*
 * Feeds the body of one ask, piece by piece, through an `EventStream` to the caller's callback,
 * and turns the way the body ended into an optional error.
 */
#include "src/ask/stream.hpp"

#include "src/api/endpoints.hpp"
#include "src/ask/event_stream.hpp"
#include "src/ask/progress.hpp"

namespace tessarin::ask {

asio::awaitable<std::optional<CliError>> stream_ask(const api::ApiClient& client, const api::AskRequest& request,
                                                    const ForwardEvents& forward, api::CancelFlag cancel) {
    EventStream stream;
    bool finished = false;
    auto ended = co_await api::ask_stream(
        client, request,
        [&](std::string_view piece) {
            if (forward(stream.push(piece))) finished = true;
        },
        std::move(cancel));
    // A failed request is reported as it is, without the check for a final event.
    if (!ended) co_return std::move(ended.error());
    // A final event that only `finish` yields still counts as an end.
    if (forward(stream.finish())) finished = true;
    co_return stream_end_error(finished);
}

}  // namespace tessarin::ask
