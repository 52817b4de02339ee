#pragma once

// A fixed look for tests of styled output, installed in the process slot so
// that the code under test reads it through `appearance()`.

#include <ostream>
#include <string>
#include <vector>

#include "src/ui/appearance.hpp"
#include "src/ui/style.hpp"

namespace tessarin::ui {

/// Readable runs in test failures: the text, and the escape of its style.
inline void PrintTo(const TextRun& run, std::ostream* os) {
    std::string escaped = term::style_sequence(run.style);
    escaped.erase(0, 1);  // without ESC
    *os << '"' << run.text << "\"@" << escaped;
}

}  // namespace tessarin::ui

namespace tessarin::ui::testing {

inline const TermColor kMuted = TermColor::from_rgb(120, 120, 120);
inline const TermColor kAccent = TermColor::from_rgb(255, 179, 102);
inline const TermColor kError = TermColor::from_rgb(230, 60, 60);
inline const TermColor kWarning = TermColor::from_rgb(230, 200, 60);
inline const TermColor kNumber = TermColor::from_rgb(90, 170, 250);
inline const TermColor kFunction = TermColor::from_rgb(100, 200, 120);

/// Installs a look of the given colour mode; the palette has every role that
/// the tests compare, the rest unset.
inline const appearance::Appearance& use_look(appearance::ColorMode mode) {
    appearance::Appearance look;
    look.color_mode = mode;
    look.unicode = true;
    using appearance::Role;
    auto& c = look.palette.colors;
    c[static_cast<std::size_t>(Role::muted)] = kMuted;
    c[static_cast<std::size_t>(Role::accent)] = kAccent;
    c[static_cast<std::size_t>(Role::error)] = kError;
    c[static_cast<std::size_t>(Role::warning)] = kWarning;
    c[static_cast<std::size_t>(Role::number)] = kNumber;
    c[static_cast<std::size_t>(Role::function)] = kFunction;
    appearance::replace(look);
    return appearance::appearance();
}

/// The texts of a line's runs.
inline std::vector<std::string> run_texts(const TextLine& line) {
    std::vector<std::string> out;
    for (const auto& r : line.runs) out.push_back(r.text);
    return out;
}

/// A line's text, its runs joined.
inline std::string line_text(const TextLine& line) {
    std::string out;
    for (const auto& r : line.runs) out += r.text;
    return out;
}

inline TextRun plain(std::string text) { return TextRun{std::move(text), {}}; }

inline TextLine one_run(std::string text, TextStyle style = {}) { return TextLine{{{std::move(text), style}}, {}, {}}; }

}  // namespace tessarin::ui::testing
