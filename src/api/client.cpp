#include "src/api/client.hpp"

#include "src/api/request.hpp"

namespace tessarin::api {

std::int64_t ApiClient::system_unix_seconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::expected<std::shared_ptr<Transport>, CliError> http_transport(Runtime::Executor blocking) {
    CurlOptions options;
    options.user_agent = client_identification();
    auto made = make_curl_transport(blocking, std::move(options));
    if (!made)
        return std::unexpected(CliError::internal(Text::message("errors-http-client").arg("error", made.error()))
                                   .with_hint(Text::message("errors-http-client-hint")));
    return std::move(*made);
}

}  // namespace tessarin::api
