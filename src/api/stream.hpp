#pragma once
// An exchange whose body is read piece by piece as it arrives (the ask's
// event stream), on the awaiting task's own thread.

#include <expected>
#include <memory>
#include <optional>
#include <string>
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
    /// Hands back a piece that has been read: its buffer takes pieces to come.
    void reuse(std::string piece);

    struct State;

private:
    explicit StreamedExchange(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace tessarin::api
