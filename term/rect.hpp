#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tessarin::term {

/// Unsigned 16-bit cell arithmetic that stops at the ends instead of wrapping.
constexpr std::uint16_t saturating_add(std::uint16_t a, std::uint16_t b) noexcept {
    const unsigned sum = unsigned{a} + unsigned{b};
    return static_cast<std::uint16_t>(sum > 0xFFFFu ? 0xFFFFu : sum);
}
constexpr std::uint16_t saturating_sub(std::uint16_t a, std::uint16_t b) noexcept {
    return static_cast<std::uint16_t>(a > b ? a - b : 0);
}

/// Cells to leave free on each side of a rectangle.
struct Margin {
    std::uint16_t left = 0;
    std::uint16_t top = 0;
    std::uint16_t right = 0;
    std::uint16_t bottom = 0;
};

/// A rectangle of terminal cells counted from the top left corner. Made from
/// a position and a size, it is cut so that its right and bottom edges stay
/// within 65535.
struct Rect {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;

    constexpr Rect() noexcept = default;
    constexpr Rect(std::uint16_t x_, std::uint16_t y_, std::uint16_t w, std::uint16_t h) noexcept
        : x(x_),
          y(y_),
          width(saturating_sub(0xFFFF, x_) < w ? saturating_sub(0xFFFF, x_) : w),
          height(saturating_sub(0xFFFF, y_) < h ? saturating_sub(0xFFFF, y_) : h) {}

    constexpr std::uint16_t left() const noexcept { return x; }
    constexpr std::uint16_t top() const noexcept { return y; }
    /// The first column right of the rectangle.
    constexpr std::uint16_t right() const noexcept { return saturating_add(x, width); }
    /// The first row under the rectangle.
    constexpr std::uint16_t bottom() const noexcept { return saturating_add(y, height); }
    constexpr bool empty() const noexcept { return width == 0 || height == 0; }
    constexpr unsigned area() const noexcept { return unsigned{width} * unsigned{height}; }
    constexpr bool contains(std::uint16_t col, std::uint16_t row) const noexcept {
        return col >= x && col < right() && row >= y && row < bottom();
    }

    /// This rectangle shrunk by `columns` on the left and right and `rows` at
    /// the top and bottom; empty, at the same corner, when too small.
    constexpr Rect inner(std::uint16_t columns, std::uint16_t rows) const noexcept {
        const unsigned dx = 2u * columns, dy = 2u * rows;
        if (width < dx || height < dy) return Rect(x, y, 0, 0);
        return Rect(saturating_add(x, columns), saturating_add(y, rows), static_cast<std::uint16_t>(width - dx),
                    static_cast<std::uint16_t>(height - dy));
    }
    /// This rectangle shrunk by each margin on its side; no cells are left across
    /// when the margins take all of them (the corner still moves by left and top).
    constexpr Rect inset(const Margin& m) const noexcept {
        return Rect(saturating_add(x, m.left), saturating_add(y, m.top),
                    saturating_sub(saturating_sub(width, m.left), m.right),
                    saturating_sub(saturating_sub(height, m.top), m.bottom));
    }
    /// A rectangle of at most `w` by `h` cells in the middle of this one; the odd cell
    /// of the space left over goes to the right and bottom.
    constexpr Rect centered(std::uint16_t w, std::uint16_t h) const noexcept {
        const std::uint16_t cw = w < width ? w : width, ch = h < height ? h : height;
        return Rect(static_cast<std::uint16_t>(x + (width - cw) / 2), static_cast<std::uint16_t>(y + (height - ch) / 2),
                    cw, ch);
    }
    constexpr Rect centered_horizontally(std::uint16_t w) const noexcept { return centered(w, height); }
    /// The cells both rectangles cover; empty when they do not meet.
    constexpr Rect intersection(const Rect& o) const noexcept {
        const std::uint16_t l = x > o.x ? x : o.x, t = y > o.y ? y : o.y;
        const std::uint16_t r = right() < o.right() ? right() : o.right();
        const std::uint16_t b = bottom() < o.bottom() ? bottom() : o.bottom();
        if (l >= r || t >= b) return Rect(l, t, 0, 0);
        return Rect(l, t, static_cast<std::uint16_t>(r - l), static_cast<std::uint16_t>(b - t));
    }

    constexpr bool operator==(const Rect&) const = default;
};

/// How many cells a stripe of a split takes along the split: exactly `n`, or at
/// least `n` and every cell that is left over.
struct Constraint {
    enum class Kind : std::uint8_t { length, min };
    Kind kind = Kind::length;
    std::uint16_t n = 0;

    constexpr bool operator==(const Constraint&) const = default;
};
constexpr Constraint Length(std::uint16_t n) noexcept { return {Constraint::Kind::length, n}; }
constexpr Constraint Min(std::uint16_t n) noexcept { return {Constraint::Kind::min, n}; }

/// Where the cells that no stripe takes go when there is no `Min` stripe: after the
/// last stripe, or half before the first (rounded down) and the rest after the last.
enum class Flex : std::uint8_t { start, center };

/// Full-width stripes of `area`, one per constraint, top to bottom. Each
/// stripe takes its `n` rows while rows last, in order, so when the area is
/// too small the later stripes shrink first, down to no rows at the bottom
/// edge. The rows left over go to the first `Min` stripe; without one they
/// stay unused as `flex` says.
std::vector<Rect> split_vertical(const Rect& area, std::span<const Constraint> constraints, Flex flex = Flex::start);

/// The same split into full-height columns of `area`, left to right.
std::vector<Rect> split_horizontal(const Rect& area, std::span<const Constraint> constraints, Flex flex = Flex::start);

}  // namespace tessarin::term
