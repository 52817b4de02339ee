/*
 * Builds an HTTP request step by step: new_request checks the URL and opens the chain, and each
 * later step takes the request by value and hands it back. The state is either the request or the
 * first error, and steps pass an error through untouched, so callers need to check only once, at
 * the end. Headers from outside text go through add_header, which refuses control bytes and wipes
 * sensitive values it does not use.
 */
#include "src/api/request.hpp"

#include <string.h>

#include "platform/url.hpp"

#ifndef TESSARIN_VERSION
#error "TESSARIN_VERSION must name the program's version"
#endif

namespace tessarin::api {

std::string client_identification() { return std::string("tessarin-cli/") + TESSARIN_VERSION; }

bool valid_header_value(std::string_view value) noexcept {
    for (unsigned char c : value)
        if ((c < 32 && c != '\t') || c == 127) return false;
    return true;
}

Request new_request(Method method, std::string url) {
    auto parsed = platform::Url::parse(url);
    // Parsing only checks the URL; the request keeps the caller's own text.
    if (!parsed) return {std::unexpected(std::string(platform::url_error_message(parsed.error())))};
    if (!parsed->host || parsed->host->kind == platform::Host::Kind::empty)
        return {std::unexpected(std::string("URL has no host"))};
    HttpRequest request;
    request.method = method;
    request.url = std::move(url);
    return {std::move(request)};
}

Request with_timeout(Request request, std::chrono::milliseconds timeout) {
    if (request.state) request.state->timeout = timeout;
    return request;
}

namespace {

Request add_header(Request request, std::string name, std::string value, bool sensitive) {
    if (!request.state) {
        // The value is dropped here, so a credential in it is zeroed before its memory is freed.
        if (sensitive) explicit_bzero(value.data(), value.size());
        return request;
    }
    if (!valid_header_value(value)) {
        if (sensitive) explicit_bzero(value.data(), value.size());
        // The message names the header but not its value, which may be a token.
        request.state = std::unexpected("invalid value of the header " + name);
        return request;
    }
    request.state->headers.emplace_back(std::move(name), std::move(value), sensitive);
    return request;
}

}  // namespace

Request with_client_header(Request request, std::string_view text) {
    return add_header(std::move(request), "x-tessarin-client", std::string(text), false);
}

Request with_bearer(Request request, std::string_view token) {
    std::string value;
    // Seven is the length of "Bearer "; reserving the full size keeps the appends from
    // reallocating and leaving part of the token in freed memory.
    value.reserve(7 + token.size());
    value += "Bearer ";
    value += token;
    return add_header(std::move(request), "authorization", std::move(value), true);
}

Request with_json_body(Request request, std::string json) {
    if (!request.state) return request;
    if (request.state->find_header("content-type") == nullptr)
        request.state->headers.emplace_back("content-type", "application/json");
    request.state->body = std::move(json);
    return request;
}

Request accept_event_stream(Request request) {
    return add_header(std::move(request), "accept", "text/event-stream", false);
}

}  // namespace tessarin::api
