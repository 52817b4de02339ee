#include "platform/edit_distance.hpp"

#include <algorithm>
#include <vector>

#include "platform/utf8_text.hpp"

namespace tessarin::platform {

std::size_t edit_distance(std::string_view a, std::string_view b) {
    const std::u32string ca = scalar_values(a);
    const std::u32string cb = scalar_values(b);
    std::vector<std::size_t> row(cb.size() + 1);
    for (std::size_t j = 0; j <= cb.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= ca.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= cb.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (ca[i - 1] == cb[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[cb.size()];
}

}  // namespace tessarin::platform
