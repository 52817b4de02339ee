/*
 * Decodes both texts to scalar values, then works through the distance table one row at a time in
 * a single vector, filling just a band around the diagonal. Costs are capped at bound + 1, which
 * is also the answer for "too far".
 */
#include "platform/edit_distance.hpp"

#include <algorithm>

#include "platform/utf8_text.hpp"

namespace tessarin::platform {

std::size_t edit_distance(std::string_view a, std::string_view b) {
    const std::u32string ca = scalar_values(a);
    const std::u32string cb = scalar_values(b);
    // No distance exceeds the longer length, so this bound leaves the band whole.
    std::vector<std::size_t> row;
    return edit_distance_within(ca, cb, std::max(ca.size(), cb.size()), row);
}

std::size_t edit_distance_within(std::u32string_view a, std::u32string_view b, std::size_t bound,
                                 std::vector<std::size_t>& row) {
    const std::size_t over = bound + 1;
    // The length gap is a lower limit on the distance: 3 characters against 8 need at least five
    // insertions. Passing this test also keeps lo - 1 inside the row below.
    if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > bound) return over;
    row.assign(b.size() + 1, over);
    for (std::size_t j = 0; j <= std::min(b.size(), bound); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        const std::size_t lo = i > bound ? i - bound : 1, hi = std::min(b.size(), i + bound);
        // The upper-left neighbour must be saved before the next line overwrites it.
        std::size_t diagonal = row[lo - 1];
        // Column 0 costs i deletions. Further right this cell lies outside the band and still
        // holds an old row's value, so it is closed off: with bound 2 and i = 5, lo is 3 and
        // row[2] becomes 3.
        row[lo - 1] = lo == 1 ? std::min(i, over) : over;
        std::size_t least = row[lo - 1];
        for (std::size_t j = lo; j <= hi; ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1), over});
            diagonal = above;
            least = std::min(least, row[j]);
        }
        // A later row cannot get cheaper than the least cell of this one, so the result is already
        // settled.
        if (least >= over) return over;
    }
    return row[b.size()];
}

}  // namespace tessarin::platform
