#pragma once
// One workbench frame: the geometry by the terminal's size, the pieces drawn
// in their rectangles, the click regions they register, and the cursor.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <vector>

#include "src/base/error.hpp"
#include "src/tui/draw_helpers.hpp"
#include "src/tui/input_box.hpp"
#include "src/tui/query_list.hpp"
#include "term/screen.hpp"

namespace tessarin::tui {

struct App;

/// The pieces a frame lays out; each draws only inside the rectangle it is
/// given. Tests replace them to see the geometry.
struct FramePieces {
    using Look = view::Appearance;
    DrawInput input;
    /// The answer's body lines at a text width, to measure the answer.
    std::function<std::vector<term::TextLine>(const App&, std::uint16_t width, const Look&)> answer_lines;
    /// How many rows those lines take at that width; when set, it is asked
    /// instead of wrapping the lines again.
    std::function<std::size_t(const App&, std::uint16_t width, const Look&)> answer_rows;
    /// The list panel's title items for a width.
    std::function<view::HistoryHeader(const App&, std::uint16_t width, const Look&)> history_header;
    std::function<void(term::Buffer&, App&, const term::Rect&, const Look&)> history_list;
    std::function<void(term::Frame&, App&, const term::Rect&, bool compact, const Look&)> answer;
    std::function<void(term::Buffer&, App&, const term::Rect&, const Look&)> header;
    std::function<void(term::Buffer&, App&, const term::Rect&, const Look&)> footer;
    /// The page of the open overlay, over the body.
    std::function<void(term::Frame&, App&, const term::Rect&, const Look&)> page;
    /// The first screen over the body; it draws the input box.
    std::function<InputBox(term::Buffer&, App&, const term::Rect&, std::uint64_t tick, const Look&)> first_screen;

    /// The pieces of the workbench as far as they are built; the others draw
    /// nothing.
    static const FramePieces& standard();
};

/// Lays out and draws one frame of `app` over the whole of `frame`.
void draw_frame(term::Frame& frame, App& app, std::uint64_t tick, const view::Appearance& look,
                const FramePieces& pieces = FramePieces::standard());

/// One draw of the screen with `draw_frame`; a failed write is
/// "errors-stdout" (exit 1).
std::expected<void, CliError> draw_to_terminal(term::Screen& screen, App& app, std::uint64_t tick,
                                               const FramePieces& pieces = FramePieces::standard());

}  // namespace tessarin::tui
