#pragma once
// What a mouse press on a drawn piece of the workbench means: each frame
// registers its clickable pieces, and the run loop looks up a press among
// the regions of the last frame, the last registered first.

#include <cstdint>
#include <variant>

#include "term/rect.hpp"

namespace tessarin::tui {

/// Clickable pieces, in tag order.
namespace click {

/// The whole terminal under a page: closes the page.
struct Dismiss {
    bool operator==(const Dismiss&) const = default;
};
/// An area that takes the press so that nothing under it does.
struct Area {
    enum class Kind : std::uint8_t { answer, list, popup };
    Kind kind = Kind::answer;
    bool operator==(const Area&) const = default;
};
struct Tab {
    std::uint8_t index = 0;
    bool operator==(const Tab&) const = default;
};
struct Entry {
    std::uint64_t index = 0;
    bool operator==(const Entry&) const = default;
};
/// The input area: where its text starts and how far it is scrolled.
struct Line {
    std::uint16_t column = 0;
    std::uint16_t scroll = 0;
    bool operator==(const Line&) const = default;
};
struct Completion {
    std::uint64_t index = 0;
    bool operator==(const Completion&) const = default;
};
struct Mode {
    bool operator==(const Mode&) const = default;
};
struct Effort {
    bool operator==(const Effort&) const = default;
};
struct Steps {
    bool operator==(const Steps&) const = default;
};
struct Options {
    bool operator==(const Options&) const = default;
};
struct History {
    bool operator==(const History&) const = default;
};
struct Help {
    bool operator==(const Help&) const = default;
};
struct Usage {
    bool operator==(const Usage&) const = default;
};
struct Copy {
    bool operator==(const Copy&) const = default;
};
struct ForgetHistory {
    bool operator==(const ForgetHistory&) const = default;
};
struct OptionRow {
    std::uint64_t index = 0;
    bool operator==(const OptionRow&) const = default;
};
/// A button of the wipe confirmation.
struct Wipe {
    bool yes = false;
    bool operator==(const Wipe&) const = default;
};
struct Example {
    std::uint64_t index = 0;
    bool operator==(const Example&) const = default;
};

}  // namespace click

using ClickTarget =
    std::variant<click::Dismiss, click::Area, click::Tab, click::Entry, click::Line, click::Completion, click::Mode,
                 click::Effort, click::Steps, click::Options, click::History, click::Help, click::Usage, click::Copy,
                 click::ForgetHistory, click::OptionRow, click::Wipe, click::Example>;

/// A target and the cells it covers.
struct ClickRegion {
    ClickTarget target{};
    term::Rect area{};
    bool operator==(const ClickRegion&) const = default;
};

}  // namespace tessarin::tui
