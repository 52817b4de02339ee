/*
 * Runs an HTTP or HTTPS server on loopback that gives each request its next planned answer or,
 * without one, a fixture. A request is logged and matched to its answer in one locked step, may
 * then wait out a delay, and leaves by the route its delivery names: whole, chunked, cut short,
 * reset or as events. Handlers run on the server's threads while a test calls the public methods,
 * so plans, log, release folder and stop flag live in one shared state under one mutex. Paths
 * under /__fake/ drive the same public methods over HTTP. Stopping wakes waiting handlers before
 * the thread is joined.
 */
#include "tests/fake_service/service.hpp"

#include "tests/fake_service/release.hpp"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>
#include <openssl/pem.h>

#ifndef TESSARIN_FAKE_FIXTURES
#error "TESSARIN_FAKE_FIXTURES must name the fixtures folder"
#endif

namespace tessarin::fake {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char above 127 can be.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// A file that cannot be opened gives an empty string, not an error, so a misspelt fixture name
// shows up as an empty body.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The port in host byte order, or -1 for a socket of another family, such as a Unix socket, which
// then matches no real port.
int port_of(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return -1;
}

/// The service's side of the connection from `remote_port` to `local_port`.
int find_connection(int local_port, int remote_port) {
    std::error_code ec;
    // The server library hands a handler the two ports but not the socket, so the socket is looked
    // up among the process's open descriptors.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        int fd = -1;
        try {
            fd = std::stoi(entry.path().filename().string());
        } catch (...) {
            continue;
        }
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t length = sizeof local;
        // Descriptors that are files or pipes fail here; listening or unconnected sockets fail at
        // getpeername below.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) continue;
        length = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) continue;
        // The order of the ports matters when the client lives in the same process. With the
        // service on 40000 and the client on 50000, the service's end is local 40000 and peer
        // 50000, while the client's end has them swapped and must not be picked.
        if (port_of(local) == local_port && port_of(peer) == remote_port) return fd;
    }
    return -1;
}

/// Resets the connection (an RST, no answer) and leaves the server library
/// an unconnected socket under the same number, which it then fails on and
/// closes.
void reset_connection(int local_port, int remote_port) {
    const int fd = find_connection(local_port, remote_port);
    if (fd < 0) return;
    // Lingering for zero seconds turns the close into a reset and drops unsent data, where a plain
    // close would end the connection in the normal way.
    linger abort_on_close{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
    const int spare = socket(AF_INET, SOCK_STREAM, 0);
    if (spare < 0) return;
    // dup2 closes the connection and puts the spare socket under its number in one step. Closing
    // first would leave the number free for another thread's new descriptor, which the library
    // would then write to and close.
    dup2(spare, fd);
    close(spare);
}

// Cuts the text after each blank line and keeps that blank line with its event. A last event
// without one gets it added: "a\n\nb" gives "a\n\n" and "b\n\n".
std::vector<std::string> split_events(const std::string& text) {
    std::vector<std::string> events;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find("\n\n", start);
        if (end == std::string::npos) {
            events.push_back(text.substr(start) + "\n\n");
            break;
        }
        events.push_back(text.substr(start, end + 2 - start));
        start = end + 2;
    }
    return events;
}

}  // namespace

Answer Answer::json(int status, std::string body) {
    Answer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

Answer Answer::error(int status, std::string_view code, std::string_view message) {
    // The ordered form writes the members as inserted, so code comes before message.
    nlohmann::ordered_json doc;
    doc["error"]["code"] = code;
    doc["error"]["message"] = message;
    return json(status, doc.dump());
}

Answer Answer::redirect(int status, std::string location) {
    Answer answer;
    answer.status = status;
    answer.content_type = "text/html";
    answer.headers.emplace_back("Location", std::move(location));
    answer.body = "<html><title>Moved</title></html>";
    return answer;
}

// Fields left out take the defaults given here, and an unknown delivery name leaves the answer
// whole. The same document also carries the method and path of the plan, which the control handler
// reads itself.
Answer Answer::from_json(const nlohmann::json& json) {
    Answer answer;
    answer.status = json.value("status", 200);
    answer.content_type = json.value("content_type", std::string("application/json"));
    if (auto it = json.find("headers"); it != json.end() && it->is_object())
        for (const auto& [name, value] : it->items()) answer.headers.emplace_back(name, value.get<std::string>());
    // A string body goes out as its own characters; any other value goes out as its JSON text, so
    // {"a":1} can be planned without escaping.
    if (auto it = json.find("body"); it != json.end())
        answer.body = it->is_string() ? it->get<std::string>() : it->dump();
    if (auto it = json.find("size"); it != json.end()) answer.size = it->get<std::size_t>();
    answer.delay = std::chrono::milliseconds(json.value("delay_ms", 0));
    const std::string delivery = json.value("delivery", std::string("whole"));
    if (delivery == "chunked") answer.delivery = Delivery::chunked;
    if (delivery == "cut_short") answer.delivery = Delivery::cut_short;
    if (delivery == "reset") answer.delivery = Delivery::reset;
    if (delivery == "events") answer.delivery = Delivery::events;
    if (auto it = json.find("events"); it != json.end())
        for (const auto& event : *it) answer.events.push_back(event.get<std::string>());
    answer.event_gap = std::chrono::milliseconds(json.value("event_gap_ms", 0));
    if (auto it = json.find("chunk_bytes"); it != json.end()) answer.chunk_bytes = it->get<std::size_t>();
    // Expects [index, times], as in [1, 1000]; an array of another length is ignored.
    if (auto it = json.find("repeat_event"); it != json.end() && it->is_array() && it->size() == 2)
        answer.repeat_event = std::pair((*it)[0].get<std::size_t>(), (*it)[1].get<std::size_t>());
    return answer;
}

// Compares names exactly. They are stored in lower case, so asking for "Retry-After" finds nothing
// while "retry-after" does.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (key == name) return value;
    return std::nullopt;
}

nlohmann::json RecordedRequest::to_json() const {
    nlohmann::ordered_json out;
    out["method"] = method;
    out["target"] = target;
    nlohmann::ordered_json heads = nlohmann::ordered_json::array();
    // Each header becomes a two-item array, not an object member, so repeated names and their
    // order survive.
    for (const auto& [name, value] : headers) heads.push_back({name, value});
    out["headers"] = heads;
    out["body"] = body;
    return out;
}

// Handlers and the content providers they leave behind hold this by shared pointer, so it outlives
// any single request. The mutex guards the plans, log, release folder and stop flag; the fixtures
// path is set before the server starts.
struct FakeService::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::map<std::string, std::deque<Answer>, std::less<>> plans;
    std::vector<RecordedRequest> log;
    std::filesystem::path fixtures;
    ReleaseFolder release;

    /// Waits `duration` unless the service stops first; false when it stops.
    bool wait(std::chrono::milliseconds duration) {
        std::unique_lock lock(mutex);
        // wait_for gives the predicate's value, true once stopping, hence the negation. The mutex
        // is not recursive, so a caller must not already hold it.
        return !wake.wait_for(lock, duration, [this] { return stopping; });
    }

    // The default answer for a request without a plan. The caller holds the mutex, since the
    // release folder read here can be replaced at any time; fixture files are read anew for each
    // request.
    Answer fixture(const std::string& method, const std::string& path) const {
        auto file = [this](const char* name, int status = 200) {
            return Answer::json(status, read_file(fixtures / name));
        };
        if (method == "GET" && path.starts_with("/cli/")) {
            // Dropping the four characters of "/cli" keeps the slash: "/cli/latest" is looked up
            // as "/latest".
            auto found = release_file(release, std::string_view(path).substr(4));
            if (!found) return Answer::error(404, "not_found", "no such release file");
            Answer answer = Answer::json(200, std::move(*found));
            if (path.ends_with(".minisig")) answer.content_type = "text/plain";
            if (path.ends_with(".tar.gz")) answer.content_type = "application/gzip";
            return answer;
        }
        if (method == "GET" && path == "/v1/me") return file("me.json");
        if (method == "GET" && path == "/v1/usage") return file("usage.json");
        if (method == "GET" && path == "/v1/keys") return file("keys.json");
        // Any key name is accepted, and nothing is removed: a later listing still gives the same
        // fixture.
        if (method == "DELETE" && path.starts_with("/v1/keys/")) return Answer::json(204, "");
        if (method == "POST" && path == "/v1/query") return file("query.json");
        if (method == "POST" && path == "/v1/steps/check") return file("steps_check.json");
        if (method == "POST" && path == "/v1/auth/device") return file("device.json");
        if (method == "POST" && path == "/v1/auth/device/token") return file("device_token.json");
        if (method == "POST" && path == "/v1/auth/logout") return Answer::json(204, "");
        if (method == "GET" && path == "/readyz") {
            Answer answer = Answer::json(200, "ok");
            answer.content_type = "text/plain";
            return answer;
        }
        if (method == "POST" && path == "/v1/ask") {
            Answer answer;
            answer.content_type = "text/event-stream";
            answer.delivery = Answer::Delivery::events;
            answer.events = split_events(read_file(fixtures / "ask.sse"));
            return answer;
        }
        return Answer::error(404, "not_found", "no such endpoint");
    }
};

namespace {

// Sends `size` bytes of filler without building the whole body in memory. With `announce` the
// length is stated up front; without it the body goes out chunked and ends when the provider says
// it is done.
void send_filler(httplib::Response& res, const Answer& answer, std::size_t size, bool announce) {
    auto provide = [size](std::size_t offset, httplib::DataSink& sink) {
        static const std::string block(64 * 1024, 'x');
        if (offset >= size) {
            sink.done();
            return true;
        }
        // The last block is trimmed to what remains: for 100000 bytes the writes offered are 65536
        // and then 34464.
        return sink.write(block.data(), std::min(block.size(), size - offset));
    };
    if (announce)
        res.set_content_provider(
            size, answer.content_type,
            [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) { return provide(offset, sink); });
    else
        res.set_chunked_content_provider(answer.content_type, provide);
}

}  // namespace

FakeService::FakeService() : FakeService(Options{}) {}

// Everything a handler needs is in place before the thread starts: fixtures, server kind, then
// handlers. The port is bound before listening, so it is known once the constructor returns; it is
// 0 when binding failed.
FakeService::FakeService(Options options) : shared_(std::make_shared<Shared>()) {
    // A reset connection must not kill the test process on a later write.
    std::signal(SIGPIPE, SIG_IGN);
    shared_->fixtures = options.fixtures.empty() ? default_fixtures() : options.fixtures;
    // Both parts are needed for https; with only one of them the server speaks plain http.
    if (options.cert_pem && options.key_pem) {
        tls_ = true;
        // Pointers into `options` are enough, because the server's constructor runs the callback
        // before it returns.
        auto* cert_pem = &*options.cert_pem;
        auto* key_pem = &*options.key_pem;
        server_ = std::make_unique<httplib::SSLServer>([cert_pem, key_pem](SSL_CTX& ctx) {
            BIO* cert_bio = BIO_new_mem_buf(cert_pem->data(), static_cast<int>(cert_pem->size()));
            BIO* key_bio = BIO_new_mem_buf(key_pem->data(), static_cast<int>(key_pem->size()));
            X509* cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
            EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
            const bool ok = cert != nullptr && key != nullptr && SSL_CTX_use_certificate(&ctx, cert) == 1 &&
                            SSL_CTX_use_PrivateKey(&ctx, key) == 1;
            // The context keeps its own references to the certificate and key, so these are
            // released on success and failure alike. The free functions accept null, which covers
            // a PEM text that did not parse.
            X509_free(cert);
            EVP_PKEY_free(key);
            BIO_free(cert_bio);
            BIO_free(key_bio);
            return ok;
        });
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    server_->set_keep_alive_timeout(2);
    // As the servers in front of the service do: an answer written as head
    // and body must not wait for the delayed ACK of its head on a kept
    // connection.
    server_->set_tcp_nodelay(true);
    serve();
    const int port = server_->bind_to_any_port("127.0.0.1");
    port_ = static_cast<std::uint16_t>(port > 0 ? port : 0);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Until the accept loop runs, stop() would not reach it.
    while (port_ != 0 && !server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeService::~FakeService() { stop(); }

// Can be called more than once: the thread is joined only while joinable. The stop flag stays set,
// so later waits end at once.
void FakeService::stop() {
    {
        // The flag changes under the mutex so that a handler between testing it and going to sleep
        // cannot miss the wake-up. Without the wake-up, the join below could last as long as a
        // planned delay.
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->wake.notify_all();
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string FakeService::base_url() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::filesystem::path FakeService::default_fixtures() { return TESSARIN_FAKE_FIXTURES; }

void FakeService::plan(std::string_view method, std::string_view path, Answer answer) {
    std::lock_guard lock(shared_->mutex);
    // The key is method, space, path, as in "GET /v1/me", and must be built just as the handler
    // builds it. Repeated calls for one key queue up behind each other.
    shared_->plans[std::string(method) + " " + std::string(path)].push_back(std::move(answer));
}

std::vector<RecordedRequest> FakeService::requests() const {
    std::lock_guard lock(shared_->mutex);
    // Returns a copy taken under the lock, so the caller can go through it while new requests
    // arrive.
    return shared_->log;
}

std::size_t FakeService::count(std::string_view method, std::string_view path) const {
    std::lock_guard lock(shared_->mutex);
    return static_cast<std::size_t>(std::count_if(shared_->log.begin(), shared_->log.end(), [&](const auto& r) {
        // Cuts the query string before comparing, so "/v1/usage?days=7" counts for "/v1/usage".
        // Without a question mark the whole target is compared.
        return r.method == method && r.target.substr(0, r.target.find('?')) == path;
    }));
}

void FakeService::set_release(ReleaseFolder folder) {
    std::lock_guard lock(shared_->mutex);
    shared_->release = std::move(folder);
}

// Clears plans and log but keeps the release folder, which stays as last set.
void FakeService::reset() {
    std::lock_guard lock(shared_->mutex);
    shared_->plans.clear();
    shared_->log.clear();
}

// Registers one handler for all paths. The handler also uses `this` for control requests, which
// holds because stop() joins the server thread before the object goes away.
void FakeService::serve() {
    auto shared = shared_;
    auto handler = [shared, this](const httplib::Request& req, httplib::Response& res) {
        // Control requests are answered and left here, before the recording below, so they stay
        // out of the log and cannot use up a plan. No lock is held in this branch, since the
        // methods it calls take the mutex themselves.
        if (req.path.starts_with("/__fake/")) {
            if (req.path == "/__fake/plan" && req.method == "POST") {
                // Parsing without exceptions gives a discarded value for malformed text, which is
                // not an object and so is answered with 400.
                const auto doc = nlohmann::json::parse(req.body, nullptr, false);
                if (!doc.is_object()) {
                    res.status = 400;
                    return;
                }
                plan(doc.value("method", std::string("GET")), doc.value("path", std::string("/")),
                     Answer::from_json(doc));
                res.status = 204;
            } else if (req.path == "/__fake/release" && req.method == "POST") {
                const auto doc = nlohmann::json::parse(req.body, nullptr, false);
                if (!doc.is_object()) {
                    res.status = 400;
                    return;
                }
                // Starts from the defaults, not from the current folder: posting only
                // {"latest":"0.3.0"} also puts min_supported back to 0.1.0 and padding to 0.
                ReleaseFolder folder;
                folder.latest = doc.value("latest", folder.latest);
                folder.min_supported = doc.value("min_supported", folder.min_supported);
                folder.padding = doc.value("padding", std::size_t{0});
                set_release(std::move(folder));
                res.status = 204;
            } else if (req.path == "/__fake/requests") {
                nlohmann::json all = nlohmann::json::array();
                for (const auto& r : requests()) all.push_back(r.to_json());
                res.set_content(all.dump(), "application/json");
            } else if (req.path == "/__fake/reset" && req.method == "POST") {
                reset();
                res.status = 204;
            } else {
                res.status = 404;
            }
            return;
        }

        RecordedRequest record{req.method, req.target.empty() ? req.path : req.target, {}, req.body, req.remote_port};
        for (const auto& [name, value] : req.headers) {
            // The server library files the peer's address among the headers.
            const std::string key = lower(name);
            if (key == "local_addr" || key == "local_port" || key == "remote_addr" || key == "remote_port") continue;
            record.headers.emplace_back(key, value);
        }
        Answer answer;
        {
            // Logging and taking the answer share one lock, so the order of the log is also the
            // order in which the plans of a path are used up.
            std::lock_guard lock(shared->mutex);
            shared->log.push_back(std::move(record));
            // The path has no query string, so a plan for "/v1/usage" also answers
            // "/v1/usage?days=7".
            auto it = shared->plans.find(req.method + " " + req.path);
            // A used-up queue stays in the map, so it is tested for emptiness too; after its last
            // plan a path goes back to its fixture.
            if (it != shared->plans.end() && !it->second.empty()) {
                answer = std::move(it->second.front());
                it->second.pop_front();
            } else {
                answer = shared->fixture(req.method, req.path);
            }
        }
        // Runs after the lock is released, because wait() takes the same mutex and other requests
        // must get through meanwhile. If the service stops first, the client sees a reset instead
        // of a late answer.
        if (answer.delay.count() > 0 && !shared->wait(answer.delay)) {
            reset_connection(req.local_port, req.remote_port);
            return;
        }

        res.status = answer.status;
        for (const auto& [name, value] : answer.headers) res.set_header(name, value);
        switch (answer.delivery) {
            case Answer::Delivery::reset:
                reset_connection(req.local_port, req.remote_port);
                return;
            case Answer::Delivery::whole:
                if (answer.size)
                    send_filler(res, answer, *answer.size, true);
                else if (!answer.body.empty() || !answer.content_type.empty())
                    res.set_content(answer.body, answer.content_type);
                return;
            case Answer::Delivery::chunked:
                if (answer.size) {
                    send_filler(res, answer, *answer.size, false);
                } else {
                    // The library calls the provider after this handler has returned, so the body
                    // must be owned by the provider and not by the local answer.
                    auto body = std::make_shared<std::string>(answer.body);
                    res.set_chunked_content_provider(
                        answer.content_type, [body](std::size_t offset, httplib::DataSink& sink) {
                            // The first call offers all that remains; the call at the end of the
                            // body writes nothing and closes the chunked stream.
                            if (offset < body->size()) return sink.write(body->data() + offset, body->size() - offset);
                            sink.done();
                            return true;
                        });
                }
                return;
            case Answer::Delivery::cut_short: {
                auto body = std::make_shared<std::string>(answer.size ? std::string(*answer.size, 'x') : answer.body);
                res.set_content_provider(body->size(), answer.content_type,
                                         [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                             // A body of 10 bytes is announced as 10, 5 are
                                             // written, and returning false makes the library give
                                             // up the connection. A one-byte body is announced but
                                             // none of it is sent.
                                             if (offset == 0 && body->size() > 1)
                                                 sink.write(body->data(), body->size() / 2);
                                             return false;
                                         });
                return;
            }
            case Answer::Delivery::events: {
                // With [1, 3] the events a, b, c become a, b, b, b, c; zero times removes the
                // event. An index past the end changes nothing.
                if (answer.repeat_event && answer.repeat_event->first < answer.events.size()) {
                    const auto [index, times] = *answer.repeat_event;
                    // A copy, since the erase below destroys the original.
                    const std::string repeated = answer.events[index];
                    answer.events.erase(answer.events.begin() + static_cast<std::ptrdiff_t>(index));
                    answer.events.insert(answer.events.begin() + static_cast<std::ptrdiff_t>(index), times, repeated);
                }
                // Comes after the repetition, so repeated events are cut up as well. Joined text
                // of 10 bytes with pieces of 4 goes out as 4, 4 and 2.
                if (answer.chunk_bytes) {
                    std::string joined;
                    for (const auto& event : answer.events) joined += event;
                    // A size of zero would keep the loop below from advancing.
                    const std::size_t piece = std::max<std::size_t>(1, *answer.chunk_bytes);
                    std::vector<std::string> pieces;
                    for (std::size_t at = 0; at < joined.size(); at += piece)
                        pieces.push_back(joined.substr(at, piece));
                    answer.events = std::move(pieces);
                }
                // The provider is told an offset in bytes, not which event is due, so it keeps its
                // own position between calls.
                auto next = std::make_shared<std::size_t>(0);
                auto events = std::make_shared<std::vector<std::string>>(std::move(answer.events));
                const auto gap = answer.event_gap;
                res.set_chunked_content_provider(
                    answer.content_type.empty() ? "text/event-stream" : answer.content_type,
                    [next, events, gap, shared](std::size_t, httplib::DataSink& sink) {
                        if (*next >= events->size()) {
                            sink.done();
                            return true;
                        }
                        // The gap comes before each event but the first. When the service stops
                        // during it, false breaks the stream off without its closing chunk.
                        if (*next > 0 && gap.count() > 0 && !shared->wait(gap)) return false;
                        const std::string& event = (*events)[(*next)++];
                        return sink.write(event.data(), event.size());
                    });
                return;
            }
        }
    };
    // Other methods, such as PUT, do not reach the handler, so they are neither logged nor matched
    // with a plan.
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    server_->Delete(".*", handler);
}

}  // namespace tessarin::fake
