#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <string.h>

#include <asio/awaitable.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <curl/curl.h>
#include <fmt/format.h>

#include "src/api/secret.hpp"
#include "src/api/transport.hpp"
#include "platform/ascii.hpp"
#include "platform/env.hpp"
#include "src/base/runtime.hpp"

namespace tessarin::api {

std::string_view method_name(Method method) noexcept {
    switch (method) {
        case Method::get:
            return "GET";
        case Method::post:
            return "POST";
        case Method::del:
            return "DELETE";
    }
    return "GET";
}

HeaderField::HeaderField(std::string name_, std::string value_, bool sensitive_)
    : name(std::move(name_)), value(std::move(value_)), sensitive(sensitive_) {}

HeaderField& HeaderField::operator=(const HeaderField& other) {
    if (this != &other) {
        if (sensitive) wipe_text(value);
        name = other.name;
        value = other.value;
        sensitive = other.sensitive;
    }
    return *this;
}

HeaderField::HeaderField(HeaderField&& other) noexcept
    : name(std::move(other.name)), value(std::move(other.value)), sensitive(other.sensitive) {
    other.value.clear();
}

HeaderField& HeaderField::operator=(HeaderField&& other) noexcept {
    if (this != &other) {
        if (sensitive) wipe_text(value);
        name = std::move(other.name);
        value = std::move(other.value);
        sensitive = other.sensitive;
        other.value.clear();
    }
    return *this;
}

HeaderField::~HeaderField() {
    if (sensitive) wipe_text(value);
}

const HeaderField* HttpRequest::find_header(std::string_view name) const noexcept {
    for (const auto& header : headers)
        if (platform::ascii_iequals(header.name, name)) return &header;
    return nullptr;
}

bool TransportFailure::connection_refused() const noexcept { return os_errno == ECONNREFUSED; }

bool TransportFailure::worth_retrying() const noexcept {
    if (kind == Kind::proxy_refused) return proxy_status >= 502 && proxy_status <= 504;
    return kind != Kind::head_too_large && !timed_out();
}

std::string TransportFailure::text() const {
    std::string out;
    for (const auto& cause : causes) {
        if (!out.empty()) out += ": ";
        out += cause;
    }
    return out;
}

TransportFailure invalid_request_failure(std::string why) {
    TransportFailure failure;
    failure.kind = TransportFailure::Kind::invalid_request;
    failure.while_connecting = true;
    failure.causes = {"invalid request", std::move(why)};
    return failure;
}

long saturating_millis(std::chrono::milliseconds duration) noexcept {
    const auto count = duration.count();
    if (count <= 0) return 1;
    if (static_cast<unsigned long long>(count) > static_cast<unsigned long long>(std::numeric_limits<long>::max()))
        return std::numeric_limits<long>::max();
    return static_cast<long>(count);
}

namespace {

/// The connection cache, DNS cache and TLS sessions that every transfer of
/// one transport shares, with the locks libcurl asks for.
class Share {
public:
    Share() : handle_(curl_share_init()) {
        if (handle_ == nullptr) return;
        curl_share_setopt(handle_, CURLSHOPT_LOCKFUNC, &Share::lock);
        curl_share_setopt(handle_, CURLSHOPT_UNLOCKFUNC, &Share::unlock);
        curl_share_setopt(handle_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    ~Share() {
        if (handle_ != nullptr) curl_share_cleanup(handle_);
    }
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;

    CURLSH* get() const noexcept { return handle_; }

private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Share*>(self)->mutexes_[index(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<Share*>(self)->mutexes_[index(data)].unlock();
    }
    static std::size_t index(curl_lock_data data) noexcept {
        const auto i = static_cast<std::size_t>(data);
        return i < kLocks ? i : 0;
    }

    static constexpr std::size_t kLocks = CURL_LOCK_DATA_LAST;
    CURLSH* handle_;
    std::mutex mutexes_[kLocks];
};

struct SlistDeleter {
    void operator()(curl_slist* list) const noexcept {
        // Header copies include the credential: wipe them before freeing.
        for (curl_slist* item = list; item != nullptr; item = item->next)
            if (item->data != nullptr) explicit_bzero(item->data, std::strlen(item->data));
        curl_slist_free_all(list);
    }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

struct EasyDeleter {
    void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

bool ends_with_localhost(std::string_view host) noexcept {
    constexpr std::string_view suffix = ".localhost";
    if (host == "localhost") return true;
    if (host.size() <= suffix.size()) return false;
    return platform::ascii_iequals(host.substr(host.size() - suffix.size()), suffix);
}

/// The scheme, host and port of a URL as libcurl reads it.
struct UrlParts {
    std::string scheme;
    std::string host;
    std::string port;
};

/// The parts of `url`; none when it does not parse.
std::optional<UrlParts> url_parts(const std::string& url) {
    CURLU* handle = curl_url();
    if (handle == nullptr) return std::nullopt;
    std::optional<UrlParts> out;
    if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        if (curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
            out.emplace(UrlParts{scheme, host, port});
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(handle);
    return out;
}

/// One transfer's state, seen by libcurl's callbacks.
struct Transfer {
    ResponseSink* sink = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    /// Redirects are followed: their heads are not the answer.
    bool following = false;
    ResponseHead head;
    bool in_head = false;
    bool head_delivered = false;
    bool stopped = false;
    bool cancelled = false;
    /// The stall time-out, counted from the last byte that arrived (or the
    /// start): libcurl's own low-speed check averages over seconds.
    std::optional<std::chrono::steady_clock::duration> stall;
    std::chrono::steady_clock::time_point last_data = std::chrono::steady_clock::now();
    curl_off_t received = 0;
    bool stalled = false;

    bool deliver_head() {
        head_delivered = true;
        for (const auto& [name, value] : head.headers) {
            if (!platform::ascii_iequals(name, "content-length")) continue;
            std::uint64_t n = 0;
            bool ok = !value.empty();
            for (char c : value) {
                if (c < '0' || c > '9' || n > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) {
                    ok = false;
                    break;
                }
                n = n * 10 + static_cast<std::uint64_t>(c - '0');
            }
            if (ok) head.content_length = n;
            break;
        }
        if (!sink->on_head(head)) {
            stopped = true;
            return false;
        }
        return true;
    }

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self_) {
        auto* self = static_cast<Transfer*>(self_);
        const std::size_t total = size * count;
        std::string_view line(data, total);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        if (self->head_delivered) return total;  // trailers
        if (line.starts_with("HTTP/")) {
            // A new status line: an interim answer (100 Continue) is dropped.
            self->head = ResponseHead{};
            self->in_head = true;
            const auto space = line.find(' ');
            if (space != std::string_view::npos && line.size() >= space + 4) {
                std::uint16_t status = 0;
                for (char c : line.substr(space + 1, 3)) status = static_cast<std::uint16_t>(status * 10 + (c - '0'));
                self->head.status = status;
            }
            return total;
        }
        if (line.empty()) {
            if (self->in_head && self->following && self->is_followed_redirect()) {
                self->in_head = false;
                return total;
            }
            if (self->in_head && self->head.status >= 200) {
                self->in_head = false;
                if (!self->deliver_head()) return 0;
            }
            return total;
        }
        const auto colon = line.find(':');
        if (self->in_head && colon != std::string_view::npos) {
            std::string_view name = line.substr(0, colon);
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
            self->head.headers.emplace_back(std::string(name), std::string(value));
        }
        return total;
    }

    /// A head that libcurl goes on from: a redirect status with a location.
    bool is_followed_redirect() const {
        const std::uint16_t status = head.status;
        if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) return false;
        for (const auto& [name, value] : head.headers)
            if (platform::ascii_iequals(name, "location") && !value.empty()) return true;
        return false;
    }

    static std::size_t on_write(char* data, std::size_t size, std::size_t count, void* self_) {
        auto* self = static_cast<Transfer*>(self_);
        const std::size_t total = size * count;
        if (!self->head_delivered && !self->deliver_head()) return 0;
        if (!self->sink->on_data(std::string_view(data, total))) {
            self->stopped = true;
            return 0;
        }
        return total;
    }

    static int on_progress(void* self_, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
        auto* self = static_cast<Transfer*>(self_);
        if ((self->cancel != nullptr && self->cancel->load()) || shutdown_requested()) {
            self->cancelled = true;
            return 1;
        }
        if (self->stall) {
            const auto now = std::chrono::steady_clock::now();
            if (down + up != self->received) {
                self->received = down + up;
                self->last_data = now;
            } else if (now - self->last_data >= *self->stall) {
                self->stalled = true;
                return 1;
            }
        }
        return 0;
    }
};

// A body handed out once: without a seek callback libcurl cannot rewind it.
std::size_t read_once(char* buffer, std::size_t size, std::size_t count, void* rest_) {
    auto* rest = static_cast<std::string_view*>(rest_);
    const std::size_t n = std::min(size * count, rest->size());
    std::memcpy(buffer, rest->data(), n);
    rest->remove_prefix(n);
    return n;
}

// What libcurl reads from the connection at most at a time.
constexpr long kReceiveBufferBytes = 256 * 1024;

// libcurl refuses a header line over CURL_MAX_HTTP_HEADER bytes (reported as
// running out of memory) and a head over this many bytes in all (a receive
// error, with the head's size counted).
constexpr long kMaxHeadBytes = 300 * 1024;

// Whether libcurl gave up on the head of an answer for its size.
bool head_too_large(CURL* easy, CURLcode code, const Transfer& transfer, bool request_sent) {
    if (transfer.head_delivered || !request_sent) return false;
    if (code == CURLE_OUT_OF_MEMORY) return true;
    long head_bytes = 0;
    curl_easy_getinfo(easy, CURLINFO_HEADER_SIZE, &head_bytes);
    return code == CURLE_RECV_ERROR && head_bytes > kMaxHeadBytes;
}

TransportFailure failure_of(CURL* easy, CURLcode code, const char* detail, const Transfer& transfer) {
    TransportFailure failure;
    long os_errno = 0;
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &os_errno);
    failure.os_errno = static_cast<int>(os_errno);
    long request_size = 0;
    curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &request_size);
    failure.while_connecting = request_size == 0;
    failure.head_received = transfer.head_delivered;
    // A proxy that refuses the tunnel answers the CONNECT itself: the bytes
    // it got were the tunnel's address, and nothing went on to the service.
    long connect_status = 0;
    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connect_status);
    if (connect_status != 0 && (connect_status < 200 || connect_status > 299) && !transfer.head_delivered) {
        failure.kind = TransportFailure::Kind::proxy_refused;
        failure.proxy_status = static_cast<std::uint16_t>(std::clamp(connect_status, 0L, 999L));
        failure.while_connecting = true;
        failure.causes = {"proxy refused the tunnel", curl_easy_strerror(code),
                          fmt::format("CONNECT tunnel failed, response {}", failure.proxy_status)};
        return failure;
    }
    if (head_too_large(easy, code, transfer, request_size > 0)) {
        failure.kind = TransportFailure::Kind::head_too_large;
        failure.causes = {"response headers too large", curl_easy_strerror(code)};
        if (detail != nullptr && detail[0] != '\0') failure.causes.emplace_back(detail);
        return failure;
    }

    std::string kind_text;
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            failure.kind = TransportFailure::Kind::dns;
            kind_text = "dns error";
            break;
        case CURLE_COULDNT_CONNECT:
            failure.kind = TransportFailure::Kind::connect;
            kind_text = "error trying to connect";
            break;
        case CURLE_OPERATION_TIMEDOUT:
            failure.kind = TransportFailure::Kind::timeout;
            kind_text = "operation timed out";
            break;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
            failure.kind = TransportFailure::Kind::tls;
            failure.while_connecting = !transfer.head_delivered;
            kind_text = "tls handshake failed";
            break;
        case CURLE_ABORTED_BY_CALLBACK:
            failure.kind = transfer.stalled ? TransportFailure::Kind::timeout : TransportFailure::Kind::cancelled;
            kind_text = transfer.stalled ? "operation timed out" : "request cancelled";
            break;
        case CURLE_WRITE_ERROR:
            failure.kind = transfer.stopped ? TransportFailure::Kind::stopped : TransportFailure::Kind::transfer;
            kind_text = transfer.stopped ? "stopped by the reader" : "error reading the body";
            break;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            failure.kind = TransportFailure::Kind::invalid_request;
            kind_text = "invalid request";
            break;
        default:
            failure.kind = TransportFailure::Kind::transfer;
            kind_text = transfer.head_delivered ? "error reading the body" : "error sending request";
            break;
    }
    // libcurl's words for a connection that went away under a request it had
    // sent, or that it would have had to send again on a new one.
    const bool closed = code == CURLE_GOT_NOTHING || code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR ||
                        code == CURLE_SEND_FAIL_REWIND;
    failure.closed_unanswered =
        closed && request_size > 0 && !transfer.in_head && !transfer.head_delivered && !transfer.cancelled;
    if (transfer.cancelled) failure.kind = TransportFailure::Kind::cancelled;
    if (failure.kind == TransportFailure::Kind::dns || failure.kind == TransportFailure::Kind::connect)
        failure.while_connecting = true;
    failure.causes.push_back(std::move(kind_text));
    failure.causes.emplace_back(curl_easy_strerror(code));
    if (detail != nullptr && detail[0] != '\0' && failure.causes.back() != detail) failure.causes.emplace_back(detail);
    return failure;
}

std::unexpected<TransportFailure> invalid_request(std::string text) {
    return std::unexpected(invalid_request_failure(std::move(text)));
}

class CurlTransport final : public Transport {
public:
    CurlTransport(asio::any_io_executor blocking, CurlOptions options)
        : blocking_(std::move(blocking)), options_(std::move(options)) {}

    bool ready() const noexcept { return share_.get() != nullptr; }

    asio::awaitable<std::expected<void, TransportFailure>> exchange(const HttpRequest& request,
                                                                    ResponseSink& sink) override {
        if (Runtime* runtime = Runtime::current();
            request.caller_waits && runtime && runtime->executor().running_in_this_thread()) {
            // Two hand-overs between threads cost more than the worker
            // waiting itself: no task needs it meanwhile but those queued
            // already (a background check), which start first and hand
            // their own transfers to the pool.
            co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
            co_return perform(request, sink);
        }
        // The request and the sink live in the awaiting frame until this completes.
        co_return co_await run_blocking<std::expected<void, TransportFailure>>(
            blocking_, [this, &request, &sink] { return perform(request, sink); });
    }

private:
    std::expected<void, TransportFailure> perform(const HttpRequest& request, ResponseSink& sink) const {
        Easy easy(curl_easy_init());
        if (!easy) return invalid_request("cannot start a transfer");
        return perform_with(easy.get(), request, sink);
    }

    std::expected<void, TransportFailure> perform_with(CURL* h, const HttpRequest& request, ResponseSink& sink) const {
        char detail[CURL_ERROR_SIZE] = {};
        Transfer transfer;
        transfer.sink = &sink;
        transfer.cancel = request.cancel.get();

        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
        curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);  // would print the credential
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        // A large answer, or a streamed one, arrives in far fewer reads and
        // write callbacks than through the default 16 KiB; a small one
        // touches no more of the buffer than it fills.
        curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
        curl_easy_setopt(h, CURLOPT_SHARE, share_.get());
        curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
        const char* schemes = request.allow_plain_http ? "http,https" : "https";
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, schemes);
        if (options_.max_redirects > 0) {
            curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(h, CURLOPT_MAXREDIRS, options_.max_redirects);
            curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, schemes);
            transfer.following = true;
        } else {
            curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        }
        transfer.stall = options_.stall_timeout;
        // libcurl sends a request again on a new connection when a reused one
        // dies before any answer came. A request that must not go twice rides
        // a cached connection only with a body libcurl cannot rewind: a retry
        // after any of it was sent then fails instead. Without a body there is
        // nothing to tell, so it takes a fresh connection.
        const bool once_only_body = !request.repeatable && request.body && !request.body->empty();
        if (!request.repeatable && !once_only_body) curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_blob ca_blob{};
        if (options_.ca_pem) {
            ca_blob.data = const_cast<char*>(options_.ca_pem->data());
            ca_blob.len = options_.ca_pem->size();
            ca_blob.flags = CURL_BLOB_NOCOPY;
            curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &ca_blob);
        } else {
            if (options_.ca_file) curl_easy_setopt(h, CURLOPT_CAINFO, options_.ca_file->c_str());
            if (options_.ca_dir) curl_easy_setopt(h, CURLOPT_CAPATH, options_.ca_dir->c_str());
        }
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, saturating_millis(options_.connect_timeout));
        if (request.timeout) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, saturating_millis(*request.timeout));
        if (!options_.user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, options_.user_agent.c_str());
        curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::on_write);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

        // Names under .localhost must reach this machine and nothing else, so
        // they are pinned to the loopback addresses and never go to DNS.
        Slist resolve;
        const auto parts = url_parts(request.url);
        if (parts && ends_with_localhost(parts->host)) {
            const std::string entry = fmt::format("{}:{}:127.0.0.1,::1", parts->host, parts->port);
            resolve.reset(curl_slist_append(nullptr, entry.c_str()));
            curl_easy_setopt(h, CURLOPT_RESOLVE, resolve.get());
        }
        // Plain http is allowed only to this machine, and a proxy would carry
        // the request, credential and all, in clear to another one: it goes
        // direct. Over https a proxy sees only a tunnel.
        if (!parts || !platform::ascii_iequals(parts->scheme, "https")) curl_easy_setopt(h, CURLOPT_NOPROXY, "*");

        Slist headers;
        auto append = [&headers](const std::string& line) {
            curl_slist* next = curl_slist_append(headers.get(), line.c_str());
            if (next == nullptr) return false;
            (void)headers.release();
            headers.reset(next);
            return true;
        };
        for (const auto& header : request.headers) {
            // An empty value would make libcurl drop the header; "name;" sends it empty.
            std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
            const bool ok = append(line);
            explicit_bzero(line.data(), line.size());
            if (!ok) return invalid_request("out of memory");
        }
        // libcurl's own additions that the API does not want: a form content
        // type on POST and the 100-continue handshake on larger bodies.
        if (request.find_header("content-type") == nullptr && !append("Content-Type:"))
            return invalid_request("out of memory");
        if (!append("Expect:")) return invalid_request("out of memory");
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

        switch (request.method) {
            case Method::get:
                curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
                break;
            case Method::post:
                curl_easy_setopt(h, CURLOPT_POST, 1L);
                break;
            case Method::del:
                curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "DELETE");
                break;
        }
        std::string_view unread_body;
        if (once_only_body) {
            unread_body = *request.body;
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
            curl_easy_setopt(h, CURLOPT_READFUNCTION, &read_once);
            curl_easy_setopt(h, CURLOPT_READDATA, &unread_body);
            if (request.method == Method::get) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "GET");
        } else if (request.body) {
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
            if (request.method == Method::get) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "GET");
        } else if (request.method == Method::post) {
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
        }

        const CURLcode code = curl_easy_perform(h);
        if (code != CURLE_OK) return std::unexpected(failure_of(h, code, detail, transfer));
        if (!transfer.head_delivered) {
            // A complete exchange always has a head; an answer without one
            // (HTTP/0.9) is refused by libcurl before this point.
            if (!transfer.deliver_head()) {
                TransportFailure failure;
                failure.kind = TransportFailure::Kind::stopped;
                failure.causes = {"stopped by the reader"};
                failure.head_received = true;
                return std::unexpected(std::move(failure));
            }
        }
        return {};
    }

    asio::any_io_executor blocking_;
    CurlOptions options_;
    Share share_;
};

std::once_flag g_curl_init;
CURLcode g_curl_init_code = CURLE_OK;

// The first call opens libcurl (curl_library.cpp); callers meeting one in
// progress wait for it.
void init_curl() {
    std::call_once(g_curl_init, [] { g_curl_init_code = curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::once_flag g_loading;

// Makes the libcurl transport on the first exchange; every exchange after
// that, and every one made meanwhile, goes to the same one.
class DeferredTransport final : public Transport {
public:
    DeferredTransport(asio::any_io_executor blocking, CurlOptions options)
        : blocking_(std::move(blocking)), options_(std::move(options)) {}

    asio::awaitable<std::expected<void, TransportFailure>> exchange(const HttpRequest& request,
                                                                    ResponseSink& sink) override {
        std::call_once(made_, [this] { made_transport_ = make_curl_transport(blocking_, std::move(options_)); });
        if (!made_transport_) {
            TransportFailure failure;
            failure.kind = TransportFailure::Kind::invalid_request;
            failure.causes.push_back(made_transport_.error());
            failure.while_connecting = true;
            co_return std::unexpected(std::move(failure));
        }
        co_return co_await (*made_transport_)->exchange(request, sink);
    }

private:
    asio::any_io_executor blocking_;
    CurlOptions options_;
    std::once_flag made_;
    std::expected<std::shared_ptr<Transport>, std::string> made_transport_ = std::unexpected(std::string());
};

}  // namespace

void start_loading_transport() {
    Runtime* runtime = Runtime::current();
    if (runtime == nullptr) return;
    std::call_once(g_loading, [runtime] {
        // On the thread the transfers will use anyway: no thread more is
        // needed, and the runtime waits for it as it ends.
        try {
            asio::post(runtime->blocking_executor(), [] { init_curl(); });
        } catch (const RuntimeStartError&) {
            // The first transfer starts the pool again and reports it.
        }
    });
}

std::shared_ptr<Transport> deferred_curl_transport(asio::any_io_executor blocking, CurlOptions options) {
    return std::make_shared<DeferredTransport>(std::move(blocking), std::move(options));
}

std::expected<std::shared_ptr<Transport>, std::string> make_curl_transport(asio::any_io_executor blocking,
                                                                           CurlOptions options) {
    init_curl();
    if (g_curl_init_code != CURLE_OK) return std::unexpected(std::string(curl_easy_strerror(g_curl_init_code)));
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (info == nullptr || info->ssl_version == nullptr)
        return std::unexpected(std::string("libcurl has no TLS support"));
    const auto& env = platform::environment();
    if (!options.ca_file) options.ca_file = env.get_non_empty("SSL_CERT_FILE");
    if (!options.ca_dir) options.ca_dir = env.get_non_empty("SSL_CERT_DIR");
    auto transport = std::make_shared<CurlTransport>(std::move(blocking), std::move(options));
    if (!transport->ready()) return std::unexpected(std::string("cannot create the connection cache"));
    return transport;
}

}  // namespace tessarin::api
