#include "term/rect.hpp"

#include <algorithm>

namespace tessarin::term {

std::vector<Rect> split_vertical(const Rect& area, std::span<const Constraint> constraints) {
    std::vector<std::uint16_t> rows;
    rows.reserve(constraints.size());
    std::uint16_t left = area.height;
    for (const Constraint& c : constraints) {
        const std::uint16_t take = std::min(c.n, left);
        rows.push_back(take);
        left = static_cast<std::uint16_t>(left - take);
    }
    const auto grows = std::find_if(constraints.begin(), constraints.end(),
                                    [](const Constraint& c) { return c.kind == Constraint::Kind::min; });
    if (grows != constraints.end()) {
        auto& r = rows[static_cast<std::size_t>(grows - constraints.begin())];
        r = static_cast<std::uint16_t>(r + left);
    }
    std::vector<Rect> out;
    out.reserve(rows.size());
    std::uint16_t y = area.y;
    for (const std::uint16_t h : rows) {
        out.emplace_back(area.x, y, area.width, h);
        y = saturating_add(y, h);
    }
    return out;
}

}  // namespace tessarin::term
