#pragma once
// The rich usage page: the window's credits and queries, a column chart, the
// channels and, with the account, what is available.

#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/account.hpp"
#include "src/api/endpoints.hpp"
#include "src/ui/style.hpp"

namespace tessarin::ui::usage {

/// A civil date in UTC.
struct CivilDate {
    std::int64_t year = 1970;
    unsigned month = 1;
    unsigned day = 1;
};

/// What the page is drawn from; read during the call only.
struct UsageReportInput {
    const std::vector<api::UsageTotal>& totals;
    CivilDate today;
    const protocol::Me* me = nullptr;
    /// Days or months asked for.
    std::uint32_t limit = 30;
    bool months = false;
};

/// The page's lines at `width` columns, with Unicode glyphs or their ASCII
/// stand-ins. Texts from the service are made terminal-safe.
std::vector<TextLine> render_usage_report(const UsageReportInput& input, std::uint16_t width, bool unicode);

/// Today in UTC from seconds since 1970; a time before 1970 counts as 1970-01-01.
CivilDate utc_date(std::int64_t unix_seconds);

}  // namespace tessarin::ui::usage
