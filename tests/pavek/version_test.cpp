/*
 * Checks SemVer in two parts: which texts parse and print back unchanged, and how versions are
 * ordered, build metadata included. Both parts run over tables, and the order table goes through
 * version_of, which reports a text that fails to parse.
 */
#include "pavek/version.hpp"

#include <gtest/gtest.h>

namespace pavek {
namespace {

SemVer version_of(std::string_view text) {
    auto v = SemVer::parse(text);
    EXPECT_TRUE(v) << text << ": " << v.error();
    // A failed parse is already reported above; the default value lets the caller carry on without
    // reading an empty result.
    return v ? *v : SemVer{};
}

TEST(SemVerParse, StrictSyntaxAndCanonicalText) {
    struct Case {
        std::string_view text;
        bool valid;
    };
    // The two long numbers sit on either side of the 64-bit limit: 18446744073709551615 is 2^64 -
    // 1 and fits, one more does not.
    const Case cases[] = {
        {"0.1.1", true},
        {"1.2.3-rc.1+b7", true},
        {"1.2.3-0.alpha-x.7", true},
        {"1.2.3+001.exp-sha", true},  // build metadata may have leading zeros
        {"18446744073709551615.0.0", true},
        {"18446744073709551616.0.0", false},
        {"1.2", false},
        {"1.2.3.4", false},
        {"01.2.3", false},
        {"1.2.3-01", false},  // a numeric pre-release identifier without leading zeros
        {"1.2.3-", false},
        {"1.2.3+", false},
        {"1.2.3-rc..1", false},
        {"1.2.3-rc_1", false},
        {"v1.2.3", false},
        {" 1.2.3", false},
        {"1.x", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const auto v = SemVer::parse(c.text);
        EXPECT_EQ(v.has_value(), c.valid) << c.text;
        if (v) {
            // Accepted texts must survive the round trip exactly, so leading zeros in build
            // metadata have to be kept as text.
            EXPECT_EQ(v->to_string(), c.text);
        }
    }
    const SemVer full = version_of("1.2.3-rc.1+b7");
    EXPECT_EQ(full.major, 1u);
    EXPECT_EQ(full.minor, 2u);
    EXPECT_EQ(full.patch, 3u);
    // The parts are stored without the `-` and `+` that introduce them.
    EXPECT_EQ(full.pre, "rc.1");
    EXPECT_EQ(full.build, "b7");
}

// Each pair is strictly ascending.
TEST(SemVerOrder, ReleaseOrder) {
    const std::pair<std::string_view, std::string_view> ascending[] = {
        {"0.1.0", "0.1.1"},
        {"0.9.9", "0.10.0"},
        {"1.99.99", "2.0.0"},
        {"0.1.1-rc.1", "0.1.1"},
        {"0.1.1-rc.1", "0.1.1-rc.2"},
        {"0.1.1-rc.9", "0.1.1-rc.10"},  // by value, not by text
        {"0.1.1-1", "0.1.1-alpha"},     // numeric below alphanumeric
        {"0.1.1-alpha", "0.1.1-alpha.1"},
        {"0.1.1-alpha.beta", "0.1.1-beta"},
        {"0.1.1-Beta", "0.1.1-alpha"},  // ASCII order
        {"0.1.1", "0.1.1+b1"},          // build metadata above none
        {"0.1.1+b1", "0.1.1+b2"},
        {"0.1.1+9", "0.1.1+10"},
        {"0.1.1+1", "0.1.1+01"},  // equal value: more leading zeros is higher
        {"0.1.1+01", "0.1.1+001"},
        {"0.1.1+b1", "0.1.1+b1.0"},
        {"0.1.1-rc.1+zzz", "0.1.1"},
    };
    // Checks both directions and inequality, so an order that is inconsistent for swapped operands
    // shows up. The last pair shows that the pre-release outranks build metadata: `-rc.1+zzz`
    // stays below the plain release.
    for (const auto& [low, high] : ascending) {
        const SemVer a = version_of(low), b = version_of(high);
        EXPECT_LT(a, b) << low << " < " << high;
        EXPECT_GT(b, a) << high << " > " << low;
        EXPECT_NE(a, b) << low << " != " << high;
    }
    EXPECT_EQ(version_of("1.2.3-rc.1+b7"), version_of("1.2.3-rc.1+b7"));
    EXPECT_EQ(version_of("1.2.3-rc.1+b7") <=> version_of("1.2.3-rc.1+b7"), std::strong_ordering::equal);
}

}  // namespace
}  // namespace pavek
