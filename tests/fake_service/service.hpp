#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/fake_service/release.hpp"

namespace httplib {
class Server;
}

namespace tessarin::fake {

/// One answer the service gives, planned by a test.
struct Answer {
    /// How the body goes out.
    enum class Delivery {
        whole,      ///< with its length announced
        chunked,    ///< chunked, no length announced
        cut_short,  ///< length announced, half the body sent, then the connection closed
        reset,      ///< the connection is reset before any byte of the answer
        events,     ///< `events` written one by one as a server-sent-event stream
    };

    int status = 200;
    /// Empty: no content-type header.
    std::string content_type = "application/json";
    /// Further headers (retry-after, location, x-tessarin-min-cli, ...).
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    /// When set, the body is this many filler bytes instead of `body`.
    std::optional<std::size_t> size;
    /// Waited before answering (interrupted when the service stops).
    std::chrono::milliseconds delay{0};
    Delivery delivery = Delivery::whole;
    /// Each one written as it stands ("event: x\ndata: {...}\n\n").
    std::vector<std::string> events;
    std::chrono::milliseconds event_gap{0};
    /// When set, the events are sent joined and cut into pieces of this
    /// many bytes (at least 1), each its own chunk, whatever the events' bounds.
    std::optional<std::size_t> chunk_bytes;
    /// When set, the event at the first index is sent this many times in
    /// its place, so that a long stream is planned in a few bytes.
    std::optional<std::pair<std::size_t, std::size_t>> repeat_event;

    static Answer json(int status, std::string body);
    /// The service's error document {"error":{"code":...,"message":...}}.
    static Answer error(int status, std::string_view code, std::string_view message);
    static Answer redirect(int status, std::string location);

    /// The control form, as the standalone service takes it.
    static Answer from_json(const nlohmann::json& json);
};

/// One request as the service received it.
struct RecordedRequest {
    std::string method;
    /// With its query string.
    std::string target;
    /// Names lower-cased, in the service library's order.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    /// The client's port: equal ports mean one connection served both.
    int remote_port = 0;

    /// The first value of a header (name in lower case).
    std::optional<std::string> header(std::string_view name) const;
    nlohmann::json to_json() const;
};

/// A real HTTP server on 127.0.0.1 with an ephemeral port, on its own thread,
/// that answers the API's endpoints from fixtures unless a test has planned
/// other answers. Planned answers are kept per method and path (without the
/// query string) and used in order, each once.
///
/// The same control is reachable over HTTP, for tests that run the built
/// program against the standalone service:
///   POST /__fake/plan      {"method","path", answer fields...}
///   GET  /__fake/requests  the request log as a JSON array
///   POST /__fake/reset     drops plans and the log
///   POST /__fake/release   {"latest","min_supported","padding"}: what the
///                          release folder under /cli offers
class FakeService {
public:
    struct Options {
        /// Serve https with this certificate and key (PEM) instead of http.
        std::optional<std::string> cert_pem;
        std::optional<std::string> key_pem;
        std::filesystem::path fixtures;
    };

    FakeService();
    explicit FakeService(Options options);
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    std::uint16_t port() const noexcept { return port_; }
    /// "http://127.0.0.1:PORT" (or https).
    std::string base_url() const;

    void plan(std::string_view method, std::string_view path, Answer answer);
    /// Every request received so far (control requests left out).
    std::vector<RecordedRequest> requests() const;
    std::size_t count(std::string_view method, std::string_view path) const;
    /// What the release folder under "/cli" offers from now on.
    void set_release(ReleaseFolder folder);
    void reset();
    /// Stops the server and waits for its thread; the destructor does it too.
    void stop();

    /// The fixtures folder of the source tree.
    static std::filesystem::path default_fixtures();

private:
    struct Shared;
    void serve();

    std::unique_ptr<httplib::Server> server_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    std::uint16_t port_ = 0;
    bool tls_ = false;
};

}  // namespace tessarin::fake
