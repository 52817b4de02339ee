// The arguments every message may use come from the program above the
// catalogue; a text's own arguments still win over them.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "l10n/bundle.hpp"
#include "l10n/render.hpp"

namespace tessarin::l10n {
namespace {

std::optional<std::string_view> program_arguments(std::string_view name) {
    if (name == "site") return "https://site.test";
    return std::nullopt;
}

TEST(GlobalArguments, FillWhatATextLacksOnceSetAndYieldToItsOwn) {
    const Resource resources[] = {{"t", "t-k = see { $site } or { $other }\n"}};
    const Bundle bundle(resources);
    EXPECT_EQ(render_with(bundle, Text::message("t-k")), "see {$site} or {$other}");

    set_global_arguments(&program_arguments);
    EXPECT_EQ(render_with(bundle, Text::message("t-k")), "see https://site.test or {$other}");
    EXPECT_EQ(render_with(bundle, Text::message("t-k").arg("site", "own").arg("other", "x")), "see own or x");
    set_global_arguments(nullptr);
    EXPECT_EQ(render_with(bundle, Text::message("t-k")), "see {$site} or {$other}");
}

}  // namespace
}  // namespace tessarin::l10n
