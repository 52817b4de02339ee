/*
 * Makes the program's error values and decides which exit code each one carries. Local failures
 * are rendered from message ids and given their exit code by the caller through `make`, while
 * `from_api` takes over a service record and derives the exit code and `show_code` from it. The
 * accessors, `with_hint` and `shown_message` dereference `body` unchecked, so they must not be
 * used on an error that was only default-constructed or has been moved from.
 */
#include "src/base/error.hpp"

#include <array>
#include <cstdlib>
#include <utility>

#include "platform/read_file.hpp"
#include "protocol/docs_variables.hpp"
#include "protocol/error.hpp"
#include "protocol/json_error.hpp"
#include "l10n/render.hpp"

namespace tessarin {
namespace {

using protocol::ErrorCode;

// The help's message ids; the English texts are the guide's, kept once in protocol/docs_variables.
constexpr std::array<std::pair<std::uint8_t, std::string_view>, 12> kExitCodeIds{{
    {exit_code::success, "help-exit-code-0"},
    {exit_code::failure, "help-exit-code-1"},
    {exit_code::usage, "help-exit-code-2"},
    {exit_code::unauthenticated, "help-exit-code-3"},
    {exit_code::payment, "help-exit-code-4"},
    {exit_code::rate_limited, "help-exit-code-5"},
    {exit_code::too_old, "help-exit-code-6"},
    {exit_code::cut, "help-exit-code-10"},
    {exit_code::partial, "help-exit-code-11"},
    {exit_code::unevaluated, "help-exit-code-12"},
    {exit_code::engine_error, "help-exit-code-13"},
    {exit_code::step_mismatch, "help-exit-code-14"},
}};

// Joins the message ids with the English texts by position, not by code: index 7 holds `cut`, code
// 10, so `texts[7]` must carry 10 too. Adding a code means adding it at the same place in both
// lists and raising the array sizes.
std::array<ExitCodeEntry, 12> make_exit_codes() {
    const auto texts = protocol::exit_code_texts();
    std::array<ExitCodeEntry, 12> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto [code, id] = kExitCodeIds[i];
        // The size test comes first so that a shorter list of texts ends the process here instead
        // of being read past its end.
        if (i >= texts.size() || texts[i].code != code) std::abort();  // the two lists name the same codes in order
        out[i] = {code, id, texts[i].text};
    }
    return out;
}

// The common end of the local factories. It leaves `show_code` false and the hint unset, so the
// message stands alone until `with_hint` adds to it.
CliError with_message(std::uint8_t exit, ErrorCode code, std::string message) {
    CliError error;
    error.body = std::make_unique<protocol::ApiError>();
    error.body->code = code;
    error.body->message = std::move(message);
    error.exit_code = exit;
    return error;
}

}  // namespace

std::span<const ExitCodeEntry> exit_code_table() {
    // Built on the first call and kept for the rest of the run, so the returned span stays valid.
    // A mismatch between the lists therefore aborts at that first call, not at startup.
    static const std::array<ExitCodeEntry, 12> table = make_exit_codes();
    return table;
}

std::uint8_t exit_code_for(ErrorCode code) {
    // There is no default case, so a compiler can warn when a new code is left out. Waiting states
    // such as `authorization_pending` and upstream failures such as `upstream_timeout` share exit
    // code 5 with the rate limits.
    switch (code) {
        case ErrorCode::syntax_error:
        case ErrorCode::invalid_request:
        case ErrorCode::payload_too_large:
            return exit_code::usage;
        case ErrorCode::unauthenticated:
        case ErrorCode::forbidden:
        case ErrorCode::captcha_required:
        case ErrorCode::key_expired:
        case ErrorCode::access_denied:
        case ErrorCode::expired_token:
            return exit_code::unauthenticated;
        case ErrorCode::insufficient_credits:
        case ErrorCode::key_limit_reached:
        case ErrorCode::effort_not_allowed:
            return exit_code::payment;
        case ErrorCode::upgrade_required:
            return exit_code::too_old;
        case ErrorCode::rate_limited:
        case ErrorCode::concurrency_limited:
        case ErrorCode::overloaded:
        case ErrorCode::billing_unavailable:
        case ErrorCode::upstream_unavailable:
        case ErrorCode::upstream_timeout:
        case ErrorCode::authorization_pending:
        case ErrorCode::slow_down:
            return exit_code::rate_limited;
        case ErrorCode::not_found:
        case ErrorCode::conflict:
        case ErrorCode::internal:
        case ErrorCode::unknown:
            return exit_code::failure;
    }
    // Reached only by a value that is none of the enumerators above; it counts as a plain failure.
    return exit_code::failure;
}

bool shows_code(const std::optional<protocol::JsonText>& details) {
    if (!details) return true;
    const auto found = details->member("reason");
    // A missing or non-string `reason` keeps the code visible. The type is tested before
    // `get_ref`, which needs a value that really is a string.
    if (!found || !found->is_string()) return true;
    const auto& reason = found->get_ref<const std::string&>();
    return reason != "purchase_required" && reason != "subscription_required";
}

// Defaulted here rather than in the header because destroying the `unique_ptr` needs the complete
// `ApiError`, and the header includes only its forward declarations.
CliError::CliError() = default;
CliError::CliError(CliError&&) noexcept = default;
CliError& CliError::operator=(CliError&&) noexcept = default;
CliError::~CliError() = default;

ErrorCode CliError::code() const noexcept { return body->code; }
const std::string& CliError::message() const noexcept { return body->message; }
const std::optional<std::string>& CliError::hint() const noexcept { return body->hint; }

CliError CliError::make(std::uint8_t exit, ErrorCode code, const Text& message) {
    return with_message(exit, code, render_text_to_string(message));
}

CliError CliError::usage(const Text& message) { return make(exit_code::usage, ErrorCode::invalid_request, message); }

CliError CliError::internal(const Text& message) { return make(exit_code::failure, ErrorCode::internal, message); }

CliError CliError::io(IoAction action, std::string_view path, const std::error_code& error) {
    auto text = [action] {
        switch (action) {
            case IoAction::Read:
                return Text::message("errors-io-read");
            case IoAction::Write:
                return Text::message("errors-io-write");
            case IoAction::Create:
                return Text::message("errors-io-create");
            case IoAction::Remove:
                return Text::message("errors-io-remove");
        }
        // Satisfies the path of a value outside the enumeration, which is worded as a failed read.
        return Text::message("errors-io-read");
    }();
    return internal(std::move(text).arg("path", path).arg("error", error.message()));
}

CliError CliError::unreadable(std::string_view path, const platform::RegularFileError& error) {
    using Kind = platform::RegularFileError::Kind;
    if (error.kind == Kind::system) return io(IoAction::Read, path, error.error);
    // Every kind other than `system` and `not_regular` is worded as too large, so a new kind needs
    // its own branch. The shift turns bytes into units of 1,048,576, rounding down: a limit of
    // 16,777,216 shows as 16.
    Text reason = error.kind == Kind::not_regular
                      ? Text::message("errors-io-not-regular")
                      : Text::message("errors-io-too-large").arg("megabytes", error.limit >> 20);
    return internal(Text::message("errors-io-read").arg("path", path).arg("error", std::move(reason)));
}

CliError CliError::from_api(protocol::ApiError error) {
    CliError out;
    // The exit code and `show_code` are taken from `error` before it is moved into `body`; moving
    // first would leave the details unreliable. An `insufficient_credits` record whose reason is
    // "purchase_required" gets exit code 4 and shows its message without the code.
    out.exit_code = exit_code_for(error.code);
    out.show_code = shows_code(error.details);
    out.body = std::make_unique<protocol::ApiError>(std::move(error));
    return out;
}

// Callable only on an rvalue, since the error itself is moved into the result; a named error needs
// `std::move` and must not be read afterwards.
CliError CliError::with_hint(const Text& hint) && {
    body->hint = render_text_to_string(hint);
    return std::move(*this);
}

std::string CliError::shown_message() const {
    const auto name = protocol::Enum<ErrorCode>::name(body->code);
    // Tested before `show_code`, because a local error has that flag clear and would otherwise
    // show an empty line.
    if (body->message.empty()) return std::string(name);
    if (!show_code) return body->message;
    return fmt::format("{}: {}", name, body->message);
}

CliError invalid_json_message(const protocol::JsonError& error) {
    return CliError::internal(Text::message("errors-invalid-json").arg("error", error.to_string()));
}

CliError input_too_large_error() {
    // The 16 is only the number put into the text; it has to be kept equal to the limit that the
    // reading code applies.
    return CliError::usage(Text::message("errors-input-too-large").arg("megabytes", 16));
}

Text not_utf8_reason(bool utf16) {
    // Both ids are string literals, so the one handed to `from_static` outlives the `Text`.
    return Text::message(l10n::StaticStr::from_static(utf16 ? "errors-utf16" : "errors-not-utf8"));
}

CliError with_not_utf8_hint(CliError error, bool utf16) {
    // Text that is merely not UTF-8 keeps whatever hint it had; for UTF-16 the new hint replaces
    // it.
    if (!utf16) return error;
    return std::move(error).with_hint(Text::message("errors-utf16-hint"));
}

CliError remove_file_error(std::string_view path, const std::error_code& error) {
    return CliError::io(IoAction::Remove, path, error);
}

namespace ask {
// Reported as a usage error, so exit code 2. As above, the two limits are display values, and
// nothing is measured here.
CliError image_too_large(std::string_view path) {
    return CliError::usage(
               Text::message("errors-ask-image-large").arg("path", path).arg("megabytes", 128).arg("megapixels", 201))
        .with_hint(Text::message("errors-ask-image-large-hint"));
}
}  // namespace ask

}  // namespace tessarin
