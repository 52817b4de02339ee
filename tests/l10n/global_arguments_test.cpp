// The arguments every message may use are the program's facts; a text's own
// arguments still win over them.
#include <gtest/gtest.h>

#include "l10n/builtin_defaults.hpp"
#include "l10n/bundle.hpp"
#include "l10n/render.hpp"

namespace tessarin::l10n {
namespace {

TEST(GlobalArguments, FillWhatATextLacksAndYieldToItsOwn) {
    const Resource resources[] = {{"t", "t-k = see { $support_email } or { $other }\n"}};
    const Bundle bundle(resources);
    EXPECT_EQ(render_with(bundle, Text::message("t-k")), "see " + std::string(kSupportEmail) + " or {$other}");
    EXPECT_EQ(render_with(bundle, Text::message("t-k").arg("support_email", "own").arg("other", "x")), "see own or x");
}

}  // namespace
}  // namespace tessarin::l10n
