#pragma once

#include <cstdlib>
#include <string_view>

#include <gtest/gtest.h>

namespace tessarin::testing_support {

/// Whether this run is CI's, where every tool a test needs has been installed.
inline bool running_in_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace tessarin::testing_support

/// Ends the test when something it needs is missing: skipped on a developer's
/// machine, failed under CI=true, where scripts/deps should have installed it.
#define TESSARIN_NEEDS(condition, reason)                       \
    do {                                                        \
        if (!(condition)) {                                     \
            if (::tessarin::testing_support::running_in_ci())   \
                GTEST_FAIL() << "missing under CI: " << reason; \
            else                                                \
                GTEST_SKIP() << reason;                         \
        }                                                       \
    } while (false)
