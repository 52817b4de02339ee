/*
 * Fills `{{name}}` placeholders from a list of name and value pairs and compares whole results,
 * including texts where nothing may be replaced.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/text_template.hpp"

namespace tessarin::platform {
namespace {

TEST(FillTemplate, Placeholders) {
    const std::vector<TemplateArg> surface{{"surface", "integrate"}};
    // The first argument of a name wins, so `{{a}}{{a}}` gives "firstfirst".
    const std::vector<TemplateArg> twice{{"a", "first"}, {"a", "second"}};
    // Inserted values are not scanned again: `{{v}}` becomes the literal `{{w}}`, not "no".
    const std::vector<TemplateArg> sneaky{{"v", "{{w}}"}, {"w", "no"}};
    const struct {
        std::string_view templ;
        const std::vector<TemplateArg>* args;
        std::string_view expected;
    } cases[] = {
        {"", &surface, ""},
        {"no placeholders }} here", &surface, "no placeholders }} here"},
        {"Keyword of {{surface}}", &surface, "Keyword of integrate"},
        {"Keyword of {{surface}}", nullptr, "Keyword of {{surface}}"},
        {"{{missing}} and {{surface}}", &surface, "{{missing}} and integrate"},
        {"{{ surface }}", &surface, "{{ surface }}"},
        {"{{}}", &surface, "{{}}"},
        {"{{{surface}}}", &surface, "{{{surface}}}"},
        {"{{ {{surface}}", &surface, "{{ integrate"},
        {"{{a}}{{a}}", &twice, "firstfirst"},
        {"{{v}}", &sneaky, "{{w}}"},
        {"open {{surface", &surface, "open {{surface"},
        {"caf\xc3\xa9 {{surface}}!", &surface, "caf\xc3\xa9 integrate!"},
    };
    for (const auto& c : cases) {
        // A null `args` stands for an empty list, with which a placeholder stays in the text as
        // written.
        const std::span<const TemplateArg> args =
            c.args ? std::span<const TemplateArg>(*c.args) : std::span<const TemplateArg>{};
        EXPECT_EQ(fill_template(c.templ, args), c.expected) << c.templ;
    }
}

}  // namespace
}  // namespace tessarin::platform
