#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assist/highlight.hpp"
#include "platform/env.hpp"
#include "src/config/look.hpp"
#include "src/ui/style.hpp"

/// The look of everything the program prints for a person: palette, colour
/// mode, Unicode and the look settings, held once per process; and the small
/// colour vocabulary (class styles, SGR sequences) all presentation code speaks.
namespace tessarin::ui::appearance {

using config::AutoSwitch;
using config::BorderStyle;
using config::ClipboardMode;
using config::Density;
using config::MathStyle;
using config::Theme;
/// How colours are written: the active palette, the terminal's 16 named
/// colours, or none (attributes only).
enum class ColorMode : std::uint8_t { palette, ansi, none };

/// The roles of a palette, in their order.
enum class Role : std::uint8_t {
    accent,
    muted,
    border,
    number,
    string,
    function,
    constant,
    keyword,
    parameter,
    success,
    warning,
    error,
};
inline constexpr std::size_t ROLE_COUNT = 12;

/// Twelve colours by role; a role without a colour leaves the foreground unset.
struct Palette {
    std::array<std::optional<TermColor>, ROLE_COUNT> colors{};

    constexpr std::optional<TermColor> operator[](Role role) const noexcept {
        return colors[static_cast<std::size_t>(role)];
    }
    bool operator==(const Palette&) const = default;
};

/// The built-in colours of the two palettes as text, in role order.
std::span<const std::string_view> dark_palette_defaults() noexcept;
std::span<const std::string_view> light_palette_defaults() noexcept;

/// The look settings as read: the palettes and, from its base, one field per
/// `ui.*` key.
struct UiSettings : config::UiValues {
    Palette dark;
    Palette light;

    bool operator==(const UiSettings&) const = default;
};

/// The resolved look, read-only once built.
struct Appearance {
    /// The active palette; its RGB colours already reduced to 256-colour
    /// indexes when the terminal takes no RGB colours.
    Palette palette;
    UiSettings settings;
    ColorMode color_mode = ColorMode::none;
    bool unicode = false;

    bool operator==(const Appearance&) const = default;
};

/// The options of one print through the character canvas.
struct CanvasOptions {
    std::uint16_t width = 80;  ///< columns
    bool colour = false;       ///< whether SGR escapes are written

    bool operator==(const CanvasOptions&) const = default;
};

/// A key of the configuration to the text of its setting in force, or "".
using SettingLookup = std::function<std::string(std::string_view)>;

/// The look settings through the lookup; every text that does not read takes
/// its key's default, silently.
UiSettings read_ui_settings(const SettingLookup& lookup);

/// Sets the field of one look key from its text exactly as reading does:
/// trimmed, a word of the key's row, a number held within its range, else
/// the key's default. False, changing nothing, for a key that is no look key.
bool set_ui_setting(UiSettings& settings, std::string_view key, std::string_view text);

/// One palette ("dark" or "light"): each role's setting when it is a colour,
/// else the role's text in `defaults`, else reset.
Palette read_palette(std::string_view theme, std::span<const std::string_view> defaults, const SettingLookup& lookup);

/// The look for the terminal the environment describes. Never fails.
Appearance detect(const UiSettings& settings, const platform::Environment& env = platform::environment());

/// Whether the terminal announces 24-bit colour (`COLORTERM`).
bool is_truecolor(const platform::Environment& env = platform::environment());

/// The nearest entry of the 256-colour table for an RGB colour.
std::uint8_t rgb_to_index(std::uint8_t r, std::uint8_t g, std::uint8_t b) noexcept;

/// The width answers are laid out at (`COLUMNS`, else the terminal's, else
/// 80; at most `ui.width`; within 40..240), with the colour flag as given.
CanvasOptions answer_width(bool colour);
CanvasOptions answer_width(bool colour, std::uint16_t width_setting,
                           const platform::Environment& env = platform::environment());

/// Whether the person at the terminal may be asked a question: stdin and
/// stderr are terminals, output is not JSON and `TESSARIN_NON_INTERACTIVE`
/// does not ask otherwise.
bool is_interactive(bool json, const platform::Environment& env = platform::environment());

/// One slot for an `Appearance` behind a read-write lock. Records put into it
/// live as long as the slot, so a reference handed out stays valid also after
/// `replace`; the process-wide slot is never destroyed.
class Slot {
public:
    Slot() = default;
    ~Slot();
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    /// The record in the slot; built from the default settings and the
    /// terminal when the slot is still empty.
    const Appearance& get();
    /// Builds and stores a record from `settings` when the slot is empty;
    /// otherwise changes nothing.
    void install(const UiSettings& settings);
    /// Puts `record` in the slot, whatever it held.
    void replace(Appearance record);

private:
    struct Record;
    mutable std::shared_mutex lock_;
    const Record* current_ = nullptr;  ///< heads the chain of every record stored
};

/// The process-wide slot and its three operations. Installing or replacing
/// its look also sets whether the catalogue's symbols come in ASCII.
Slot& process_slot();
const Appearance& appearance();
void install(const UiSettings& settings);
void replace(Appearance record);

/// The style of a highlighting class under the current look.
TextStyle class_style(assist::TokenClass token_class);
TextStyle class_style(assist::TokenClass token_class, const Appearance& look);

}  // namespace tessarin::ui::appearance
