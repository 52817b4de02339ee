#pragma once
// The ask's request read as its events: the event stream of `api::ask_stream`
// cut into ask events as the pieces arrive.

#include <functional>
#include <optional>
#include <vector>

#include <asio/awaitable.hpp>

#include "protocol/ask_event.hpp"
#include "src/api/client.hpp"
#include "src/api/request.hpp"
#include "src/api/transport.hpp"
#include "src/base/error.hpp"

namespace tessarin::ask {

/// Hands on the events completed by one piece of the stream, in order, and
/// tells whether a final event ("done" or "error") was among them.
using ForwardEvents = std::function<bool(std::vector<protocol::AskEvent> events)>;

/// Sends the checked ask (`api::ask_stream`) and reads its event stream to
/// the end, even past a final event; a stream that ends without one ends in
/// "errors-ask-cut". None when the stream ended with a final event.
asio::awaitable<std::optional<CliError>> stream_ask(const api::ApiClient& client, const api::AskRequest& request,
                                                    const ForwardEvents& forward, api::CancelFlag cancel = {});

}  // namespace tessarin::ask
