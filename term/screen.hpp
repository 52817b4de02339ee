#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "term/buffer.hpp"
#include "term/error.hpp"
#include "term/rect.hpp"
#include "term/terminal.hpp"

namespace tessarin::term {

/// Where a screen's frames go: its size and a byte sink. The real one is the
/// entered terminal (`TerminalBackend`); tests use `MemoryBackend`.
class Backend {
public:
    virtual ~Backend() = default;
    virtual std::expected<Size, Error> size() = 0;
    virtual std::expected<void, Error> write(std::string_view bytes) = 0;
    virtual std::expected<void, Error> flush() = 0;
};

/// The terminal as a backend: its window size, and bytes gathered until
/// `flush` hands them to its output writer in one piece.
class TerminalBackend : public Backend {
public:
    explicit TerminalBackend(Terminal& terminal) : terminal_(terminal) {}
    std::expected<Size, Error> size() override { return terminal_.size(); }
    std::expected<void, Error> write(std::string_view bytes) override;
    std::expected<void, Error> flush() override;

private:
    Terminal& terminal_;
    std::string pending_;
};

/// A cursor position on the screen.
struct Position {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    bool operator==(const Position&) const = default;
};

/// What one draw fills: the cell buffer over the whole screen (all blank at
/// the start) and the cursor, hidden unless set.
struct Frame {
    Buffer& buffer;
    std::optional<Position> cursor;

    const Rect& area() const noexcept { return buffer.area(); }
    void set_cursor(Position at) noexcept { cursor = at; }
};

/// A double-buffered screen that writes only what changed since the last
/// frame.
class Screen {
public:
    explicit Screen(Backend& backend) : backend_(backend) {}

    /// One frame: a new size resizes both buffers and clears the screen, so
    /// that every cell is written; `fill` draws into blank cells; the cells
    /// that differ from the last frame are written (a cursor move only where
    /// a cell does not follow the one written before it, style changes
    /// relative to that cell, covered cells skipped, the style reset after
    /// the last); the cursor is shown at the frame's position or hidden; the
    /// buffers swap and the output is flushed. After a failed write or flush
    /// the next frame repaints every cell.
    std::expected<void, Error> draw(const std::function<void(Frame&)>& fill);

    /// The next frame clears the screen and writes every cell, as after a
    /// resize: the screen no longer shows the last frame.
    void invalidate() noexcept { size_.reset(); }

    /// The cells of the last frame drawn.
    const Buffer& last() const noexcept { return previous_; }

private:
    Backend& backend_;
    Buffer current_;
    Buffer previous_;
    std::optional<Size> size_;
    bool repaint_ = true;
    std::string out_;
};

/// Appends to `out` the bytes that turn a screen showing `before` into one
/// showing `after`: only the cells that differ, or every cell when `repaint`
/// or the areas differ. Starts and ends in the default style.
void write_changes(const Buffer& before, const Buffer& after, bool repaint, std::string& out);

}  // namespace tessarin::term
