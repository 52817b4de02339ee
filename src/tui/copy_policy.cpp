/*
 * Runs one or two copy callbacks in an order picked by the setting, and turns the outcome into a
 * localised notice. The second callback runs only when the first returned an error.
 */
#include "src/tui/copy_policy.hpp"

#include "l10n/render.hpp"

namespace tessarin::tui {

namespace {

CopyNotice copied(l10n::StaticStr id) { return CopyNotice{render_text_to_string(Text::message(id)), true}; }

CopyNotice failed(const std::string& error) {
    return CopyNotice{render_text_to_string(Text::message("tui-copy-failed").arg("error", error)), false};
}

// `via` must hold a callable, since calling an empty std::function throws.
CopyNotice through(const CopyVia& via, l10n::StaticStr done) {
    auto result = via();
    return result ? copied(done) : failed(result.error());
}

}  // namespace

CopyNotice copy_by_setting(ui::appearance::ClipboardMode mode, const platform::Environment& env,
                           const CopyVia& by_terminal, const CopyVia& by_program) {
    using ui::appearance::ClipboardMode;
    switch (mode) {
        case ClipboardMode::off:
            return CopyNotice{render_text_to_string(Text::message("tui-copy-off")), false};
        case ClipboardMode::system:
            return through(by_program, "tui-copied");
        case ClipboardMode::terminal:
            return through(by_terminal, "tui-copied-terminal");
        // Leaves the switch for the environment test below, as a value outside the enumerators
        // would.
        case ClipboardMode::automatic:
            break;
    }
    const bool ssh =
        env.get_non_empty("SSH_CONNECTION") || env.get_non_empty("SSH_TTY") || env.get_non_empty("SSH_CLIENT");
    if (ssh) {
        // This error is dropped because the program may still succeed.
        if (by_terminal()) return copied("tui-copied-terminal");
        return through(by_program, "tui-copied");
    }
    if (by_program()) return copied("tui-copied");
    return through(by_terminal, "tui-copied-terminal");
}

}  // namespace tessarin::tui
