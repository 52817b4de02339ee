#include "src/api/errors.hpp"

#include <algorithm>
#include <cctype>

#include "platform/ascii.hpp"
#include "platform/env.hpp"
#include "platform/secret_mask.hpp"
#include "platform/terminal_safe.hpp"
#include "platform/text_excerpt.hpp"
#include "platform/utf8_text.hpp"
#include "protocol/effort.hpp"
#include "protocol/error_codec.hpp"
#include "protocol/value_excerpt.hpp"
#include "protocol/json_value.hpp"
#include "protocol/safe_copy.hpp"
#include "src/base/machine_limit.hpp"
#include "src/config/dirs.hpp"
#include "l10n/render.hpp"

namespace tessarin::api {

using protocol::ApiError;
using protocol::ErrorCode;

CliError not_logged_in_error() {
    return CliError::make(exit_code::unauthenticated, ErrorCode::unauthenticated, Text::message("errors-not-logged-in"))
        .with_hint(Text::message("errors-not-logged-in-hint"));
}

bool token_well_formed(std::string_view token) noexcept {
    if (token.empty() || token.size() > 512) return false;
    return std::all_of(token.begin(), token.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 33 && b <= 126;
    });
}

bool is_loopback_host(const platform::Url& url) {
    if (!url.host) return false;
    const platform::Host& host = *url.host;
    std::string text = url.host_text();
    while (!text.empty() && (text.front() == '[' || text.front() == ']')) text.erase(0, 1);
    while (!text.empty() && (text.back() == '[' || text.back() == ']')) text.pop_back();
    if (text == "localhost" || (text.size() > 9 && text.ends_with(".localhost"))) return true;
    if (host.kind == platform::Host::Kind::ipv4) return (host.ipv4 >> 24) == 127;
    if (host.kind == platform::Host::Kind::ipv6) {
        static constexpr std::array<std::uint16_t, 8> loopback{0, 0, 0, 0, 0, 0, 0, 1};
        return host.ipv6 == loopback;
    }
    return false;
}

std::expected<void, CliError> check_plain_http(std::string_view base) {
    // A base that does not parse cannot be shown to be https or this
    // machine, so it is refused rather than let through.
    auto url = platform::Url::parse(base);
    if (url && (url->scheme != "http" || is_loopback_host(*url))) return {};
    const auto allow = platform::environment().get("TESSARIN_ALLOW_HTTP");
    if (url && allow && *allow == "1") return {};
    return std::unexpected(CliError::usage(Text::message("errors-plain-http").arg("base", std::string(base)))
                               .with_hint(Text::message("errors-plain-http-hint")));
}

namespace {

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

Text failure_reason(const TransportFailure& failure) {
    const std::string innermost = failure.causes.empty() ? std::string() : failure.causes.back();
    // The proxy's own answer tells what stopped the request, whatever words it holds.
    if (failure.kind == TransportFailure::Kind::proxy_refused) return Text::plain(innermost);
    if (failure.connection_refused()) return Text::message("errors-net-refused");
    const std::string words = ascii_lower(failure.text());
    auto has = [&words](std::string_view w) { return words.find(w) != std::string::npos; };
    if (has("connection refused")) return Text::message("errors-net-refused");
    if (has("dns error") || has("failed to lookup") || has("name or service not known") || has("nodename nor servname"))
        return Text::message("errors-net-dns");
    if (has("certificate") || has("tls") || has("handshake"))
        return Text::message("errors-net-tls").arg("detail", innermost);
    if (failure.timed_out()) return Text::message("errors-net-timeout");
    if (failure.closed_unanswered) return Text::message("errors-net-closed");
    return Text::plain(innermost.empty() ? failure.text() : innermost);
}

}  // namespace

CliError transport_error(std::string_view base, Method method, bool charged, const TransportFailure& failure,
                         std::uint64_t timeout_seconds) {
    // Out of sockets or memory is this machine's limit, not the network's.
    if (auto limit = machine_limit_of_errno(failure.os_errno)) {
        ChargedRequest state = ChargedRequest::none;
        if (charged && !failure.while_connecting)
            state = failure.head_received ? ChargedRequest::gone : ChargedRequest::may_have_gone;
        return machine_limit_error(*limit, state);
    }
    const bool timed_out = failure.timed_out() && !failure.while_connecting;
    Text message =
        timed_out
            ? Text::message("errors-timeout").arg("base", std::string(base)).arg("seconds", timeout_seconds)
            : Text::message("errors-unreachable").arg("base", std::string(base)).arg("reason", failure_reason(failure));
    const char* hint = nullptr;
    if (method == Method::get)
        hint = timed_out ? "errors-timeout-hint" : "errors-unreachable-hint";
    else if (timed_out)
        hint = charged ? "errors-sent-query" : "errors-sent-other";
    else if (failure.while_connecting)
        hint = "errors-unreachable-hint";
    else
        hint = charged ? "errors-may-sent-query" : "errors-may-sent-other";
    return CliError::internal(message).with_hint(Text::message(l10n::StaticStr::from_static(hint)));
}

CliError bad_response_error(std::string_view path, const protocol::JsonError& error, bool was_json) {
    return CliError::internal(
               Text::message("errors-bad-response").arg("path", std::string(path)).arg("error", error.to_string()))
        .with_hint(was_json && error.is_data() ? Text::message("errors-older-cli-hint")
                                               : Text::message("errors-not-json-hint"));
}

void insert_error_detail(ApiError& error, std::string_view key, const protocol::AnyValue& value) {
    if (!error.details) error.details = protocol::AnyValue::object();
    error.details->set_member(key, value);
}

std::string replace_all(std::string_view text, std::string_view find, std::string_view replacement) {
    if (find.empty()) return std::string(text);
    std::string out;
    std::size_t start = 0;
    while (true) {
        const auto at = text.find(find, start);
        if (at == std::string_view::npos) break;
        out.append(text.substr(start, at - start));
        out.append(replacement);
        start = at + find.size();
    }
    out.append(text.substr(start));
    return out;
}

namespace {

std::optional<protocol::AnyValue> detail(const ApiError& error, std::string_view key) {
    if (!error.details) return std::nullopt;
    return error.details->member(key);
}

/// The name of an effort level held as a string member, when it is exactly one.
std::optional<std::string> effort_level(const ApiError& error, std::string_view key) {
    const auto value = detail(error, key);
    if (!value || !value->is_string()) return std::nullopt;
    const std::string& text = value->get_ref<const std::string&>();
    if (!protocol::Enum<protocol::Effort>::from_name(text)) return std::nullopt;
    return text;
}

/// A non-negative whole number held as a number member.
std::optional<std::uint64_t> whole_number(const ApiError& error, std::string_view key) {
    const auto value = detail(error, key);
    if (!value) return std::nullopt;
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    if (value->is_number_integer() && value->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value->get<std::int64_t>());
    return std::nullopt;
}

bool detail_is(const ApiError& error, std::string_view key, std::string_view text) {
    const auto value = detail(error, key);
    return value && value->is_string() && value->get_ref<const std::string&>() == text;
}

/// The advice for an effort the service refused, read from its details.
std::optional<Text> effort_hint(const ApiError& error) {
    switch (error.code) {
        case ErrorCode::effort_not_allowed:
            if (auto top = effort_level(error, "max_effort"))
                return Text::message("errors-effort-above").arg("top", *top);
            return Text::message("errors-effort-above-plan");
        case ErrorCode::forbidden:
            if (detail_is(error, "reason", "subscription_required") && !error.hint)
                return Text::message("errors-effort-subscription");
            return std::nullopt;
        case ErrorCode::invalid_request: {
            if (auto least = effort_level(error, "min_effort"))
                return Text::message("errors-effort-below").arg("least", *least);
            const auto most = whole_number(error, "max_credits");
            if (!most) return std::nullopt;
            if (detail_is(error, "limited_by", "surface"))
                return Text::message("errors-effort-surface").arg("most", *most);
            if (auto least = whole_number(error, "min_credits"))
                return Text::message("errors-effort-bounds").arg("least", *least).arg("most", *most);
            return Text::message("errors-effort-most").arg("most", *most);
        }
        default:
            return std::nullopt;
    }
}

/// The most characters of a service's message or hint that an error shows:
/// far above any real one, so that an answer of megabytes is not printed whole.
constexpr std::size_t kServiceTextMaxChars = 1000;

/// A service's text, cut after its first characters with a note of its length
/// when it is longer than any message is.
std::string cut_service_text(std::string text) {
    const std::string_view shown = platform::first_chars(text, kServiceTextMaxChars);
    if (shown.size() == text.size()) return text;
    return render_text_to_string(Text::message("errors-service-text-cut")
                                     .arg("start", std::string(shown))
                                     .arg("shown", kServiceTextMaxChars)
                                     .arg("total", platform::count_chars(text)));
}

}  // namespace

CliError error_from_api(ApiError error, std::optional<Text> message, std::optional<Text> hint) {
    if (message)
        error.message = render_text_to_string(*message);
    else
        error.message = cut_service_text(std::move(error.message));
    if (error.hint && !hint) error.hint = cut_service_text(std::move(*error.hint));
    if (hint) {
        error.hint = render_text_to_string(*hint);
    } else if (auto effort = effort_hint(error)) {
        if (error.hint) {
            error.hint = render_text_to_string(
                Text::message("errors-effort-both").arg("what", std::move(*effort)).arg("server", *error.hint));
        } else {
            error.hint = render_text_to_string(*effort);
        }
    }
    return CliError::from_api(std::move(error));
}

namespace {

/// The service's error document, or none when the body is something else
/// (not JSON, another shape, trailing text).
std::optional<ApiError> read_error_body(std::string_view body) {
    auto read = protocol::codec::read_from_text<protocol::ErrorBody>(body);
    if (!read) return std::nullopt;
    return std::move(read->error);
}

/// A page's title (or the whole page) decoded, with every tag made one space;
/// control characters are still in it.
std::string page_without_markup(std::string_view body) {
    std::string decoded;
    for (std::size_t pos = 0; pos < body.size();) {
        const std::size_t before = pos;
        if (auto c = platform::decode_utf8(body, pos)) {
            platform::append_utf8(decoded, *c);
        } else {
            platform::append_utf8(decoded, U'\uFFFD');
            if (pos == before) ++pos;
        }
    }
    std::string_view text = decoded;
    const std::string lowered = ascii_lower(decoded);
    if (auto open = lowered.find("<title>"); open != std::string::npos) {
        if (auto close = lowered.find("</title>", open + 7); close != std::string::npos)
            text = std::string_view(decoded).substr(open + 7, close - open - 7);
    }
    std::string stripped;
    bool in_tag = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto c = platform::decode_utf8(text, pos).value_or(U'\uFFFD');
        if (c == U'<') {
            in_tag = true;
            stripped += ' ';
        } else if (in_tag) {
            if (c == U'>') in_tag = false;
        } else {
            platform::append_utf8(stripped, c);
        }
    }
    return stripped;
}

/// What a page says: its title (or the whole page) without markup or
/// control characters, white space collapsed, at most 120 characters. A
/// `secret` that is not empty is masked before the control characters go
/// (they, and the space a tag leaves, may split it) and before the cut, and
/// a start of it that the cut leaves at the end is masked as well.
std::string page_text(std::string_view body, std::string_view secret) {
    constexpr std::size_t kMaxChars = 120;
    std::string stripped = page_without_markup(body);
    platform::mask_secret_in_place(stripped, secret);
    std::string joined;
    std::size_t chars = 0;
    bool pending_space = false;
    bool more = false;
    for (std::size_t pos = 0; pos < stripped.size();) {
        const auto c = platform::decode_utf8(stripped, pos).value_or(U'\uFFFD');
        if (platform::is_white_space(c)) {
            pending_space = !joined.empty();
            continue;
        }
        if (c < 0x20 || (c >= 0x7f && c < 0xa0)) continue;
        if (pending_space) {
            if (chars >= kMaxChars) {
                more = true;
                break;
            }
            joined += ' ';
            ++chars;
            pending_space = false;
        }
        if (chars >= kMaxChars) {
            more = true;
            break;
        }
        platform::append_utf8(joined, c);
        ++chars;
    }
    if (more && !secret.empty()) joined = platform::mask_secret_at_cut(joined, secret);
    return joined;
}

/// Whether a body can be shown as text: in no encoding of its own
/// (compressed bytes made safe would show as a line of replacement marks),
/// and UTF-8 or text in another charset (a proxy's Latin-1 page), shown with
/// U+FFFD for what is not UTF-8. Bytes that no text holds (NUL and the
/// control codes other than white space and escape) mark data of another kind.
bool is_text_body(std::string_view body, const std::optional<std::string>& encoding) {
    if (body.empty()) return true;
    if (encoding && !platform::ascii_iequals(platform::trim_white_space(*encoding), "identity")) return false;
    if (platform::is_valid_utf8(body)) return true;
    return std::none_of(body.begin(), body.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 && b != '\t' && b != '\n' && b != '\v' && b != '\f' && b != '\r' && b != 0x1b;
    });
}

/// The message of an answer that is not the service's error document: what
/// its page says, or what kind of body it is when it is not text.
Text page_message(const std::string& status_text, const ResponseHeaders& headers, std::string_view body,
                  std::string_view secret) {
    if (!is_text_body(body, headers.content_encoding)) {
        if (!headers.content_encoding)
            return Text::message("errors-http-not-text").arg("status", status_text).arg("bytes", body.size());
        std::string encoding;
        protocol::write_quoted_excerpt(encoding, platform::terminal_safe(*headers.content_encoding), '`');
        return Text::message("errors-http-not-text-encoded")
            .arg("status", status_text)
            .arg("bytes", body.size())
            .arg("encoding", std::move(encoding));
    }
    const std::string text = page_text(body, secret);
    return text.empty() ? Text::message("errors-http").arg("status", status_text)
                        : Text::message("errors-http-text").arg("status", status_text).arg("text", text);
}

ErrorCode code_for_status(std::uint16_t status) noexcept {
    switch (status) {
        case 400:
            return ErrorCode::invalid_request;
        case 401:
            return ErrorCode::unauthenticated;
        case 402:
            return ErrorCode::insufficient_credits;
        case 403:
            return ErrorCode::forbidden;
        case 404:
            return ErrorCode::not_found;
        case 409:
            return ErrorCode::conflict;
        case 413:
            return ErrorCode::payload_too_large;
        case 426:
            return ErrorCode::upgrade_required;
        case 429:
            return ErrorCode::rate_limited;
        case 502:
        case 503:
            return ErrorCode::upstream_unavailable;
        case 504:
            return ErrorCode::upstream_timeout;
        default:
            return ErrorCode::internal;
    }
}

const char* credential_hint(std::optional<CredentialSource> source, bool expired) {
    if (!source) return expired ? "errors-key-expired" : "errors-key-rejected";
    switch (*source) {
        case CredentialSource::env:
            return expired ? "errors-expired-env" : "errors-rejected-env";
        case CredentialSource::keychain:
            return expired ? "errors-expired-keychain" : "errors-rejected-keychain";
        case CredentialSource::file:
            return expired ? "errors-expired-file" : "errors-rejected-file";
    }
    return "errors-key-rejected";
}

}  // namespace

CliError describe_http_error(const ResponseHeaders& headers, std::string_view body, const SentCredential& sent) {
    const std::uint16_t status = headers.status;
    if (status >= 300 && status <= 399) {
        Text message = Text::message("errors-redirect-nowhere");
        if (headers.location) {
            const std::string& location = *headers.location;
            // A target may carry someone's user name and password.
            message = Text::message("errors-redirect")
                          .arg("target", config::redact_url(location.substr(0, location.find_first_of("?#"))));
        }
        return CliError::internal(message).with_hint(Text::message("errors-redirect-hint"));
    }

    std::optional<Text> replacement_message;
    ApiError error;
    if (auto service = read_error_body(body)) {
        error = std::move(*service);
        // The token is masked before the cleaning, which would leave the
        // visible rest of an escape sequence that splits it.
        error.message = protocol::terminal_safe_text(error.message, sent.token);
        if (error.hint) error.hint = protocol::terminal_safe_text(*error.hint, sent.token);
        const bool credential_code = error.code == ErrorCode::unauthenticated || error.code == ErrorCode::forbidden ||
                                     error.code == ErrorCode::key_expired;
        if (!credential_code && status == 401) error.code = ErrorCode::unauthenticated;
        if (!credential_code && status == 403) error.code = ErrorCode::forbidden;
    } else {
        const std::string status_text = std::to_string(status) + " " + std::string(reason_phrase(status));
        Text message = page_message(status_text, headers, body, sent.token);
        if (!headers.is_json) message = Text::message("errors-http-proxy").arg("message", std::move(message));
        error.code = code_for_status(status);
        error.message = render_text_to_string(message);
        replacement_message = std::move(message);
    }

    std::optional<Text> hint;
    if (status == 426 || error.code == ErrorCode::upgrade_required) {
        error.code = ErrorCode::upgrade_required;
        if (headers.min_cli) {
            hint = Text::message("errors-upgrade-minimum").arg("minimum", *headers.min_cli);
            error.details = protocol::AnyValue{{"min_cli", *headers.min_cli}};
        } else {
            hint = Text::message("errors-upgrade");
        }
    } else if (sent.sent &&
               (error.code == ErrorCode::unauthenticated || error.code == ErrorCode::key_expired || status == 401)) {
        hint = Text::message(
            l10n::StaticStr::from_static(credential_hint(sent.source, error.code == ErrorCode::key_expired)));
        if (error.hint) {
            insert_error_detail(error, "server_hint", *error.hint);
            error.hint.reset();
        }
    } else if (!error.hint && headers.retry_after) {
        hint = Text::message("errors-retry-after").arg("seconds", *headers.retry_after);
    } else if (!error.hint && error.code == ErrorCode::upstream_timeout) {
        hint = Text::message("errors-upstream-timeout");
    } else if (!error.hint && error.code == ErrorCode::upstream_unavailable) {
        hint = Text::message("errors-upstream-unavailable");
    }
    if (headers.retry_after) insert_error_detail(error, "retry_after", *headers.retry_after);
    return error_from_api(std::move(error), std::move(replacement_message), std::move(hint));
}

CliError mask_credential(CliError error, std::string_view token) {
    ApiError& api = *error.body;
    api.message = protocol::terminal_safe_text(api.message, token);
    if (api.hint) api.hint = protocol::terminal_safe_text(*api.hint, token);
    if (api.details) protocol::terminal_safe_value(*api.details, token);
    return error;
}

CliError error_from_status(std::optional<CredentialSource> source, std::optional<std::string_view> token,
                           const ResponseHeaders& headers, std::string_view body) {
    CliError error = describe_http_error(headers, body, SentCredential{token.has_value(), source, token.value_or("")});
    // Its first 8 characters and an ellipsis stand for a token; a shorter
    // token would show whole that way, so it becomes the ellipsis alone.
    // Every text of the error is masked before it is cleaned, so that a token
    // split by a control sequence is found whole, the details' texts too.
    return mask_credential(std::move(error), token.value_or(""));
}

}  // namespace tessarin::api

namespace tessarin::auth {

CliError malformed_token_error(std::optional<api::CredentialSource> source) {
    Text message = Text::message("errors-token-malformed-pasted");
    if (source) {
        switch (*source) {
            case api::CredentialSource::env:
                message = Text::message("errors-token-malformed").arg("from", "TESSARIN_API_KEY");
                break;
            case api::CredentialSource::keychain:
                message = Text::message("errors-token-malformed").arg("from", Text::message("errors-source-keychain"));
                break;
            case api::CredentialSource::file:
                message = Text::message("errors-token-malformed").arg("from", Text::message("errors-source-file"));
                break;
        }
    }
    protocol::ApiError error;
    error.code = protocol::ErrorCode::unauthenticated;
    return api::error_from_api(std::move(error), std::move(message), Text::message("errors-token-malformed-hint"));
}

}  // namespace tessarin::auth
