#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "l10n/text.hpp"

namespace tessarin::l10n {

class Bundle;

/// Renders a text against the process's message bundle and global arguments.
/// Never fails: an unknown id renders as the id, a missing argument as
/// "{$name}", an unmatched selector takes the default variant.
std::string render(const Text& text);

/// Renders against a given bundle (the global arguments still apply).
std::string render_with(const Bundle& bundle, const Text& text);

/// The rendering of message `id` with the global arguments only, or nothing
/// when the catalogue has no usable message of that id.
std::optional<std::string> lookup(std::string_view id);

}  // namespace tessarin::l10n

namespace tessarin {

/// The rendering of `text`; the entry point most callers use.
inline std::string render_text_to_string(const Text& text) { return l10n::render(text); }
/// The message of a catalogue id that the program's own tables name (static storage).
inline std::string render_message_id(std::string_view static_id) {
    return render_text_to_string(Text::message(l10n::StaticStr::from_static(static_id)));
}

}  // namespace tessarin
