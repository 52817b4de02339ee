/*
 * Divides a rectangle into stripes along one axis. The sizes and the starting offset are worked
 * out once from a plain cell count, and the two split functions then lay the stripes end to end as
 * rows or columns.
 */
#include "term/rect.hpp"

#include <algorithm>

namespace tessarin::term {

namespace {

// The cells of each stripe along a split of `total` cells, and where the first begins.
struct Stripes {
    std::vector<std::uint16_t> sizes;
    std::uint16_t offset = 0;
};

// First hands out each `n` in order, then places what is left. For 10 cells and Length 3, Min 2,
// Length 4, the first pass takes 3, 2 and 4, and the spare cell makes the Min stripe 3.
Stripes stripe_sizes(std::uint16_t total, std::span<const Constraint> constraints, Flex flex) {
    Stripes out;
    out.sizes.reserve(constraints.size());
    std::uint16_t left = total;
    for (const Constraint& c : constraints) {
        // With 5 cells, requests of 3, 4 and 2 get 3, 2 and 0. A stripe of no cells is still
        // added, so results match constraints by index.
        const std::uint16_t take = std::min(c.n, left);
        out.sizes.push_back(take);
        left = static_cast<std::uint16_t>(left - take);
    }
    const auto grows = std::find_if(constraints.begin(), constraints.end(),
                                    [](const Constraint& c) { return c.kind == Constraint::Kind::min; });
    if (grows != constraints.end()) {
        auto& r = out.sizes[static_cast<std::size_t>(grows - constraints.begin())];
        // Can't overflow, as the sizes together come to at most `total`.
        r = static_cast<std::uint16_t>(r + left);
    } else if (flex == Flex::center) {
        // 5 spare cells put 2 before the first stripe and 3 after the last.
        out.offset = static_cast<std::uint16_t>(left / 2);
    }
    return out;
}

}  // namespace

std::vector<Rect> split_vertical(const Rect& area, std::span<const Constraint> constraints, Flex flex) {
    const Stripes stripes = stripe_sizes(area.height, constraints, flex);
    std::vector<Rect> out;
    out.reserve(stripes.sizes.size());
    std::uint16_t y = saturating_add(area.y, stripes.offset);
    for (const std::uint16_t h : stripes.sizes) {
        out.emplace_back(area.x, y, area.width, h);
        y = saturating_add(y, h);
    }
    return out;
}

std::vector<Rect> split_horizontal(const Rect& area, std::span<const Constraint> constraints, Flex flex) {
    const Stripes stripes = stripe_sizes(area.width, constraints, flex);
    std::vector<Rect> out;
    out.reserve(stripes.sizes.size());
    std::uint16_t x = saturating_add(area.x, stripes.offset);
    for (const std::uint16_t w : stripes.sizes) {
        out.emplace_back(x, area.y, w, area.height);
        x = saturating_add(x, w);
    }
    return out;
}

}  // namespace tessarin::term
