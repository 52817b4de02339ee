// The bundle parses a message when it is first looked up; it must find
// exactly what parsing whole resources finds.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "l10n/bundle.hpp"
#include "l10n/fluent.hpp"

namespace tessarin::l10n {
namespace {

bool same(const fluent::Pattern& a, const fluent::Pattern& b);

bool same(const fluent::Element& a, const fluent::Element& b) {
    if (a.kind != b.kind || a.text != b.text || a.default_variant != b.default_variant) return false;
    if (a.variants.size() != b.variants.size()) return false;
    for (std::size_t i = 0; i < a.variants.size(); ++i) {
        if (a.variants[i].key != b.variants[i].key || !same(a.variants[i].pattern, b.variants[i].pattern)) return false;
    }
    return true;
}

bool same(const fluent::Pattern& a, const fluent::Pattern& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!same(a[i], b[i])) return false;
    }
    return true;
}

/// Every id the resources mention at the start of a line, and what parsing
/// them whole keeps for each: the first definition that parses.
void expect_lookups_match_whole_parse(std::span<const Resource> resources, const Bundle& bundle) {
    std::map<std::string_view, fluent::Pattern> whole;
    std::vector<std::string_view> mentioned;
    for (const auto& resource : resources) {
        for (auto& message : fluent::parse_resource(resource.source))
            whole.try_emplace(message.id, std::move(message.value));
        for (const auto& start : fluent::message_starts(resource.source)) mentioned.push_back(start.id);
    }
    for (const auto& [id, pattern] : whole) {
        const auto* found = bundle.find(id);
        ASSERT_NE(found, nullptr) << id;
        EXPECT_TRUE(same(*found, pattern)) << id;
    }
    for (const auto id : mentioned) {
        if (!whole.contains(id)) {
            EXPECT_EQ(bundle.find(id), nullptr) << id;
        }
    }
    EXPECT_EQ(bundle.size(), whole.size());
}

void expect_lookups_match_whole_parse(std::span<const Resource> resources) {
    expect_lookups_match_whole_parse(resources, Bundle(resources));
}

TEST(Bundle, TheBuiltInCatalogueLooksUpAsItParsesWhole) {
    expect_lookups_match_whole_parse(builtin_resources());
    // The process's bundle reads the index sorted while the program was compiled.
    expect_lookups_match_whole_parse(builtin_resources(), bundle());
    EXPECT_GT(bundle().size(), 700u);
}

TEST(Bundle, AwkwardSourcesLookUpAsTheyParseWhole) {
    const std::string_view sources[] = {
        // a broken first definition gives way to a later one, in a later resource too
        "a = { $x\nb = fine\na = second\n",
        "c = { $n ->\n[one] column zero key\n*[other] other\n}\nd = after\n",
        "e = { $n ->\n   *[other] x\nf = inside an open select\n",
        "g = {\n$n\n}\nh = block\n    continued\n  i = indented, no message\nj=tight\n",
        "k\n= not a message\nl =\nm = { \"lit\" }\n.attr = y\n-term = t\n# c\nn = last",
        "o = x } y\np = {\n",
        "a = third\nq = { $n ->\n [\nother] x\n}\n",
    };
    std::vector<Resource> resources;
    for (const auto source : sources) resources.push_back({"t", source});
    expect_lookups_match_whole_parse(resources);
    for (const auto& resource : resources) expect_lookups_match_whole_parse(std::span(&resource, 1));
}

TEST(Bundle, ThreadsLookingUpOneMessageFirstGetTheSameValue) {
    const Resource resources[] = {{"t", "x = { $n ->\n    [one] one\n   *[other] many\n}\n"}};
    const Bundle bundle(resources);
    std::vector<const fluent::Pattern*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = bundle.find("x"); });
    for (auto& t : threads) t.join();
    ASSERT_NE(seen[0], nullptr);
    for (const auto* pattern : seen) EXPECT_EQ(pattern, seen[0]);
}

}  // namespace
}  // namespace tessarin::l10n
