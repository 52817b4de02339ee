#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "protocol/error_fwd.hpp"
#include "l10n/text.hpp"

namespace tessarin::platform {
struct RegularFileError;
}

namespace tessarin {

/// The exit codes of the program; the table is closed (a crash, 101, aside).
namespace exit_code {
inline constexpr std::uint8_t success = 0;
inline constexpr std::uint8_t failure = 1;
inline constexpr std::uint8_t usage = 2;
inline constexpr std::uint8_t unauthenticated = 3;
inline constexpr std::uint8_t payment = 4;
inline constexpr std::uint8_t rate_limited = 5;
inline constexpr std::uint8_t too_old = 6;
inline constexpr std::uint8_t cut = 10;
inline constexpr std::uint8_t partial = 11;
inline constexpr std::uint8_t unevaluated = 12;
inline constexpr std::uint8_t engine_error = 13;
inline constexpr std::uint8_t step_mismatch = 14;
inline constexpr std::uint8_t crash = 101;
}  // namespace exit_code

/// One exit code with its help message id and the English text that stands in
/// for that message when the catalogue lacks it.
struct ExitCodeEntry {
    std::uint8_t code;
    std::string_view message_id;
    std::string_view english;
};

/// The twelve exit codes in the order the help lists them.
std::span<const ExitCodeEntry> exit_code_table();

/// The exit code of a service error code.
std::uint8_t exit_code_for(protocol::ErrorCode code);

/// Whether an error made from a service record puts its code before the
/// message: always, except when `details` is an object whose `reason` is
/// "purchase_required" or "subscription_required".
bool shows_code(const std::optional<protocol::JsonText>& details);

/// Which file operation failed.
enum class IoAction { Read, Write, Create, Remove };

/// The program's error value: a service-shaped record with the exit code that
/// ends the run. Its texts are rendered when it is made. Moved, never copied.
struct CliError {
    /// A block rendered for a person, printed in place of the hint in text
    /// output (the local check report); JSON output ignores it.
    std::optional<std::string> report;
    /// Never null.
    std::unique_ptr<protocol::ApiError> body;
    bool show_code = false;
    std::uint8_t exit_code = exit_code::failure;
    /// Set only for the end of a run whose stdout reader went away: printed
    /// as nothing at all.
    bool quiet = false;

    CliError();
    CliError(CliError&&) noexcept;
    CliError& operator=(CliError&&) noexcept;
    ~CliError();

    /// An error with a message and no hint; `show_code` clear. Used with
    /// (2, invalid_request) for usage errors and (1, internal) for local failures.
    static CliError make(std::uint8_t exit_code, protocol::ErrorCode code, const Text& message);
    static CliError usage(const Text& message);
    static CliError internal(const Text& message);
    /// "errors-io-read" (write, create, remove) with the path and the system's text.
    static CliError io(IoAction action, std::string_view path, const std::error_code& error);
    /// "errors-io-read" for a file `platform::read_regular_file` refused: the
    /// system's text, "errors-io-not-regular" or "errors-io-too-large".
    static CliError unreadable(std::string_view path, const platform::RegularFileError& error);
    /// A service record as it arrived: exit code by its code, `show_code` by
    /// the rule of `shows_code`. The effort hints are the API client's.
    static CliError from_api(protocol::ApiError error);

    /// The same error with `hint` (rendered) in place of any earlier hint.
    CliError with_hint(const Text& hint) &&;

    const protocol::ApiError& api() const noexcept { return *body; }
    protocol::ErrorCode code() const noexcept;
    const std::string& message() const noexcept;
    const std::optional<std::string>& hint() const noexcept;

    /// The message as a person sees it: the code's wire name and ": " first
    /// when `show_code` is set. An empty message shows the code's name instead,
    /// so that no error goes unexplained.
    std::string shown_message() const;
    /// Text form, for log lines: the shown message without hint or report.
    std::string display() const { return shown_message(); }
};

/// "errors-invalid-json" for a failure of a JSON reader or writer, with its
/// position when it has one; exit code 1, `internal`.
CliError invalid_json_message(const protocol::JsonError& error);

/// "errors-input-too-large" (16 MiB); exit code 2, `invalid_request`.
CliError input_too_large_error();

/// What is wrong with a text that is not UTF-8, as the `error` of a read
/// failure: "errors-utf16" for one that begins as UTF-16
/// (`platform::starts_as_utf16`), else "errors-not-utf8".
Text not_utf8_reason(bool utf16);

/// `error` with "errors-utf16-hint" for a text that is UTF-16, else as it is.
CliError with_not_utf8_hint(CliError error, bool utf16);

/// The failure of removing `path`.
CliError remove_file_error(std::string_view path, const std::error_code& error);

namespace ask {
/// A picture above the limits that are read at all (128 MiB, 201 megapixels).
CliError image_too_large(std::string_view path);
}  // namespace ask

}  // namespace tessarin

template <>
struct fmt::formatter<tessarin::CliError> : fmt::formatter<std::string_view> {
    format_context::iterator format(const tessarin::CliError& error, format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(error.display(), ctx);
    }
};
