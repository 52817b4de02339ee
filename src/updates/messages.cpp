/*
 * Turns the updater's failures into the program's CliError, in two ways. updater_error_message
 * chooses a message of the program's own for each kind of failure, through message_of.
 * update_configure_error keeps the library's text and puts it inside a single message. Both take
 * the error by value because they change it or move parts out of it, and both pass the URLs of the
 * status and size-limit failures through redact_url before they reach a text.
 */
#include "src/updates/messages.hpp"

#include "src/config/dirs.hpp"

namespace tessarin::updates {
namespace {

using E = pavek::UpdateError;

// Moves the strings out of `value`, which is why it takes a reference that is not const. The
// caller's error is used up afterwards and must not be read again.
Text message_of(E::Value& value) {
    return std::visit(
        [](auto& e) -> Text {
            using V = std::decay_t<decltype(e)>;
            // The tests must be `if constexpr`: the kinds carry different fields, and a plain `if`
            // would have to compile every branch for every kind. `V` is the decayed type because
            // `decltype(e)` is a reference and would match none of them.
            if constexpr (std::is_same_v<V, E::NotConfigured>) {
                return Text::message("errors-updater-not-configured");
            } else if constexpr (std::is_same_v<V, E::PublicKey>) {
                return Text::message("errors-updater-public-key").arg("detail", std::move(e.detail));
            } else if constexpr (std::is_same_v<V, E::Version>) {
                return Text::message("errors-updater-version").arg("version", std::move(e.version));
            } else if constexpr (std::is_same_v<V, E::NoHome>) {
                return Text::message("errors-updater-no-home");
            } else if constexpr (std::is_same_v<V, E::Refused>) {
                // The reason is already a finished text, so it is shown as it is and not looked up
                // as a message.
                return Text::plain(std::move(e.reason));
            } else if constexpr (std::is_same_v<V, E::Network>) {
                return Text::message("errors-updater-network").arg("error", std::move(e.error));
            } else if constexpr (std::is_same_v<V, E::Status>) {
                // The URL goes through redact_url here and not at the caller, since this is where
                // it enters the text. The same holds for the size-limit failure below.
                return Text::message("errors-updater-status")
                    .arg("url", config::redact_url(e.url))
                    .arg("status", e.status);
            } else if constexpr (std::is_same_v<V, E::TooLarge>) {
                return Text::message("errors-updater-too-large")
                    .arg("url", config::redact_url(e.url))
                    .arg("limit", e.limit);
            } else if constexpr (std::is_same_v<V, E::Signature>) {
                return Text::message("errors-updater-signature").arg("detail", std::move(e.detail));
            } else if constexpr (std::is_same_v<V, E::Manifest>) {
                return Text::message("errors-updater-manifest").arg("detail", std::move(e.detail));
            } else if constexpr (std::is_same_v<V, E::NoTarget>) {
                return Text::message("errors-updater-no-target").arg("target", std::move(e.target));
            } else if constexpr (std::is_same_v<V, E::Size>) {
                return Text::message("errors-updater-size").arg("expected", e.expected).arg("actual", e.actual);
            } else if constexpr (std::is_same_v<V, E::Sha>) {
                return Text::message("errors-updater-sha")
                    .arg("expected", std::move(e.expected))
                    .arg("actual", std::move(e.actual));
            } else if constexpr (std::is_same_v<V, E::ArchiveFormat>) {
                return Text::message("errors-updater-archive-format").arg("format", std::move(e.format));
            } else if constexpr (std::is_same_v<V, E::BinaryMissing>) {
                return Text::message("errors-updater-binary-missing").arg("name", std::move(e.name));
            } else if constexpr (std::is_same_v<V, E::ArchiveCorrupt>) {
                return Text::message("errors-updater-archive-corrupt").arg("detail", std::move(e.detail));
            } else if constexpr (std::is_same_v<V, E::Binary>) {
                return Text::message("errors-updater-binary").arg("detail", std::move(e.detail));
            } else if constexpr (std::is_same_v<V, E::BelowMinimum>) {
                return Text::message("errors-updater-below-minimum")
                    .arg("version", std::move(e.version))
                    .arg("minimum", std::move(e.minimum));
            } else if constexpr (std::is_same_v<V, E::Replace>) {
                // The error here is a structure, and only its `text` is shown.
                return Text::message("errors-updater-replace").arg("error", std::move(e.error.text));
            } else {
                // Takes every kind not named above. A new kind that also has an `error.text` would
                // compile and be shown under this message without notice, while one without it
                // stops the build; give a new kind its own branch above.
                return Text::message("errors-updater-io").arg("error", std::move(e.error.text));
            }
        },
        value);
}

}  // namespace

// `error` is this function's own copy, so message_of is free to empty it.
CliError updater_error_message(pavek::UpdateError error) { return CliError::internal(message_of(error.value)); }

// get_if gives null for the other kinds, so those go to the library's text unchanged.
CliError update_configure_error(pavek::UpdateError error) {
    // The library's text names URLs as given; show them without user information.
    if (auto* status = std::get_if<E::Status>(&error.value)) status->url = config::redact_url(status->url);
    // Both rewrites must come before update_error_text below, which builds its text from the
    // fields as they are then.
    if (auto* large = std::get_if<E::TooLarge>(&error.value)) large->url = config::redact_url(large->url);
    return CliError::internal(Text::message("errors-update-configure").arg("error", pavek::update_error_text(error)));
}

}  // namespace tessarin::updates
