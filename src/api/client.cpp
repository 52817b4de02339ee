/*
 * Builds the API client in steps: a base URL is checked, a libcurl transport is made on the
 * current runtime's blocking executor unless the caller brings one, and both are put together with
 * the token. The eager and the deferred transport share one set of options and differ in when
 * libcurl is set up. A set-up failure comes back from the eager one as a CliError, but from the
 * deferred one only as a failed exchange.
 */
#include "src/api/client.hpp"

#include <stdexcept>

#include "src/api/request.hpp"
#include "src/config/dirs.hpp"
#include "src/base/runtime.hpp"
#include "src/base/crash.hpp"

namespace tessarin::api {

std::int64_t ApiClient::system_unix_seconds() {
    using namespace std::chrono;
    // The cast drops the fraction: 1700000000.9 s gives 1700000000.
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

namespace {

/// "errors-api-url-invalid": a URL refused where nobody chose it by name.
CliError invalid_url_error(std::string_view url, Text reason) {
    return CliError::usage(
        Text::message("errors-api-url-invalid").arg("url", config::redact_url(url)).arg("reason", std::move(reason)));
}

}  // namespace

namespace {

CurlOptions client_curl_options() {
    CurlOptions options;
    options.user_agent = client_identification();
    // Limits connecting only; a request's overall limit is its own timeout, which the transport
    // sets per transfer.
    options.connect_timeout = std::chrono::seconds(10);
    return options;
}

}  // namespace

std::shared_ptr<Transport> deferred_http_transport(asio::any_io_executor blocking) {
    return deferred_curl_transport(std::move(blocking), client_curl_options());
}

std::expected<std::shared_ptr<Transport>, CliError> http_transport(asio::any_io_executor blocking) {
    auto made = make_curl_transport(std::move(blocking), client_curl_options());
    if (!made)
        return std::unexpected(CliError::internal(Text::message("errors-http-client").arg("error", made.error()))
                                   .with_hint(Text::message("errors-http-client-hint")));
    return std::move(*made);
}

std::expected<ApiClient, CliError> http_client(std::string_view base, std::optional<Secret> token) {
    // The token is a Secret: every return below drops it wiped.
    auto checked = config::check_api_url(base);
    if (!checked) return std::unexpected(invalid_url_error(base, std::move(checked.error())));
    return client_for_checked_url(std::move(*checked), std::move(token));
}

std::expected<ApiClient, CliError> client_for_checked_url(std::string base, std::optional<Secret> token,
                                                          std::shared_ptr<Transport> http) {
    // Looked up before http is examined, so even a ready transport does not lift the need for a
    // runtime.
    Runtime* runtime = Runtime::current();
    // Every command runs inside the runtime; without one no transfer could run.
    if (!runtime) throw crash::InternalError("api::http_client called outside the runtime");
    // A transport passed in is kept, so its connection cache is shared with the new client.
    if (!http) {
        auto made = http_transport(runtime->blocking_executor());
        if (!made) return std::unexpected(std::move(made.error()));
        http = std::move(*made);
    }
    ApiClient client;
    client.base_url = std::move(base);
    client.http = std::move(http);
    client.token = std::move(token);
    return client;
}

}  // namespace tessarin::api
