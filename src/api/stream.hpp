#pragma once
// An exchange whose body is read piece by piece as it arrives (the ask's
// event stream), on the awaiting task's own thread.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <asio/awaitable.hpp>

#include "src/api/transport.hpp"

namespace tessarin::api {

/// The next thing a streamed exchange gives: a piece of the body, the end of
/// the body, or the failure that ended the exchange.
struct BodyPiece {
    struct End {};
    std::variant<std::string, End, TransportFailure> value;
};

/// One exchange in progress. The transfer runs on the transport's own
/// threads and hands its pieces over through a small queue, so that a slow
/// reader holds the transfer back instead of letting the body pile up.
/// Dropping the exchange stops the transfer.
class StreamedExchange {
public:
    /// Sends `request` and waits for the answer's head; the failure that came
    /// before any head.
    static asio::awaitable<std::expected<StreamedExchange, TransportFailure>> start(
        std::shared_ptr<Transport> transport, HttpRequest request);

    StreamedExchange(StreamedExchange&&) noexcept;
    StreamedExchange& operator=(StreamedExchange&&) noexcept;
    ~StreamedExchange();

    const ResponseHead& head() const noexcept;
    /// Awaits the next piece; after the end or a failure it gives the end.
    asio::awaitable<BodyPiece> read_chunk();
    /// From now on the body goes to `take` piece by piece: first what waits
    /// already, here, then each piece as it arrives, on the transfer's thread,
    /// without waking the reader. `take` returning false stops the transfer.
    /// `read_chunk` then gives only how the exchange ended. False when `take`
    /// stopped it already or the exchange is dropped.
    bool take_directly(std::function<bool(std::string_view)> take);

    struct State;

private:
    explicit StreamedExchange(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace tessarin::api
