#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessarin::cli {

/// Looks up an environment variable: its raw bytes, or none when unset. The
/// parser reads the environment only through this, so tests pass a map.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

/// The real process environment.
EnvLookup process_environment();

/// The eight basic terminal colours and their bright forms.
enum class Color : std::uint8_t {
    black,
    red,
    green,
    yellow,
    blue,
    magenta,
    cyan,
    white,
    bright_black,
    bright_red,
    bright_green,
    bright_yellow,
    bright_blue,
    bright_magenta,
    bright_cyan,
    bright_white,
};

/// Terminal attributes of a piece of text.
struct Style {
    std::optional<Color> fg;
    bool bold = false;
    bool dimmed = false;
    bool italic = false;
    bool underline = false;

    bool is_plain() const { return !fg && !bold && !dimmed && !italic && !underline; }
    /// One SGR sequence per attribute, effects first, then the colour.
    std::string start() const;
    /// `text` between the start sequences and ESC "[0m"; unchanged for a
    /// plain style (no reset either).
    std::string paint(std::string_view text) const;
};

/// The roles of styled help and error text.
struct Styles {
    Style header{.fg = {}, .bold = true, .dimmed = false, .italic = false, .underline = true};
    Style usage{.fg = {}, .bold = true, .dimmed = false, .italic = false, .underline = true};
    Style literal{.fg = {}, .bold = true, .dimmed = false, .italic = false, .underline = false};
    Style placeholder{};
    Style error{.fg = Color::red, .bold = true, .dimmed = false, .italic = false, .underline = false};
    Style valid{.fg = Color::green, .bold = false, .dimmed = false, .italic = false, .underline = false};
    Style invalid{.fg = Color::yellow, .bold = false, .dimmed = false, .italic = false, .underline = false};

    /// Every role plain: text without any escape sequence.
    static Styles plain();
};

/// Text that may hold SGR escape sequences.
struct StyledStr {
    std::string ansi;

    /// The text without its escape sequences.
    std::string plain() const;
    bool operator==(const StyledStr&) const = default;
};

/// `text` with every SGR escape sequence (ESC "[" ... "m") removed.
std::string strip_styles(std::string_view text);

/// The text to write: as it is with colour, without escapes otherwise.
std::string for_output(const StyledStr& text, bool color);

enum class ColorChoice : std::uint8_t { automatic, always, never };

/// Whether to colour a stream. Automatic follows the usual switches: NO_COLOR
/// (set, not empty) turns colour off, CLICOLOR_FORCE (set, not "0") turns it
/// on, TERM "dumb" and CLICOLOR "0" turn it off; otherwise a terminal gets
/// colour.
bool color_enabled(ColorChoice choice, bool is_terminal, const EnvLookup& env);

}  // namespace tessarin::cli
