#pragma once
// The workbench's background tasks: each owns a handle on the API client and
// a sender of the loop's channel, touches no workbench state, reports by
// sending and ends.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "protocol/ask_event.hpp"
#include "src/api/client.hpp"
#include "src/api/request.hpp"
#include "src/api/transport.hpp"
#include "src/tui/event.hpp"

namespace tessarin::tui {

using Client = std::shared_ptr<const api::ApiClient>;

/// GET /v1/me; nothing is sent when it fails.
asio::awaitable<void> account_task(Client client, EventSender sender);

/// GET /v1/usage for the last 30 days, then GET /v1/me for the caller limits,
/// whose failure only leaves them out.
asio::awaitable<void> usage_task(Client client, EventSender sender);

/// POST /v1/query; the answer or the failure goes back under `task`.
asio::awaitable<void> query_task(std::uint64_t task, std::string text, QueryOptions options,
                                 protocol::QueryRequest request, Client client, EventSender sender,
                                 api::CancelFlag cancel = {});

/// POST /v1/ask: every event of the stream, in order, then its end.
asio::awaitable<void> ask_task(std::uint64_t task, std::string question, api::AskRequest request, Client client,
                               EventSender sender, api::CancelFlag cancel = {});

/// Sends each event as an `AskEvent` of `task`, in order; whether a final
/// event ("done" or "error") was among them.
bool forward_ask_event(std::uint64_t task, const std::string& question, std::vector<protocol::AskEvent> events,
                       const EventSender& sender);

}  // namespace tessarin::tui
