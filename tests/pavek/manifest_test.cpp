/*
 * Feeds JSON texts to parse_manifest, compares the exact error texts with their positions, and
 * passes parsed manifests on to the target lookup and to available_update. Most texts of the first
 * table share the prefix from manifest_with, so a change to it moves the expected columns. The
 * later tests need a manifest that parses and stop at once without one.
 */
#include "pavek/manifest.hpp"

#include <gtest/gtest.h>

namespace pavek {
namespace {

/// A manifest text with `members` after version and released_at, unless a
/// case writes the whole text itself.
std::string manifest_with(std::string_view rest) {
    // The prefix leaves the object open, so the argument must be empty or start with a comma. It
    // takes 40 columns: with `,"targets":{}` the text reaches 53 and the closing brace 54, the
    // place where the missing min_supported is reported.
    return std::string(R"({"version":"1.2.3","released_at":"today")") + std::string(rest) + "}";
}

// Starts with its comma, so it can follow another member directly.
constexpr std::string_view kTargets = R"(,"targets":{})";

TEST(ParseManifest, EdgeCases) {
    struct Case {
        std::string_view name;
        std::string text;
        // The whole text is compared, so wording and position both count.
        std::string error;  // empty: read
    };
    const std::string target = R"({"url":"u","sha256":"s","size":4})";
    // A column is that of the last character read, counted from 1:
    // `{"version":"1.2.3","released_at":null` has 37 characters, hence column 37 for the null. A
    // repeated member is reported at the closing quote of its second name, a missing one at the
    // brace that ends its object. A min_supported above the version has no position, as the fault
    // lies between two values that are each well formed.
    const Case cases[] = {
        {"commit and notes_url absent", manifest_with(R"(,"min_supported":"1.2.3")" + std::string(kTargets)), ""},
        {"commit and notes_url null",
         manifest_with(R"(,"commit":null,"notes_url":null,"min_supported":"1.0.0")" + std::string(kTargets)), ""},
        {"any order, unknown members skipped, white space around",
         " \r\n\t{\"targets\":{\"t\":{\"size\":1,\"x\":[1],\"sha256\":\"s\",\"url\":\"u\"}},\"extra\":{\"a\":1},"
         "\"min_supported\":\"1.0.0\",\"released_at\":\"r\",\"version\":\"1.2.3\"}\n ",
         ""},
        {"null released_at", R"({"version":"1.2.3","released_at":null,"min_supported":"1.0.0","targets":{}})",
         "invalid manifest: invalid type: null, expected a string at line 1 column 37"},
        {"version twice", "{\"version\":\"1.2.3\",\n\"version\":\"1.2.3\"}",
         "invalid manifest: duplicate field `version` at line 2 column 9"},
        {"missing members named in order", R"({"targets":{},"released_at":"r"})",
         "invalid manifest: missing field `version` at line 1 column 32"},
        {"missing min_supported", manifest_with(kTargets),
         "invalid manifest: missing field `min_supported` at line 1 column 54"},
        {"missing target member", manifest_with(R"(,"min_supported":"1.0.0","targets":{"t":{"size":1}})"),
         "invalid manifest: missing field `url` at line 1 column 90"},
        {"negative size",
         manifest_with(R"(,"min_supported":"1.0.0","targets":{"t":{"url":"u","sha256":"s","size":-1}})"),
         "invalid manifest: invalid value: integer `-1`, expected u64 at line 1 column 113"},
        {"fractional size",
         manifest_with(R"(,"min_supported":"1.0.0","targets":{"t":{"url":"u","sha256":"s","size":1.5}})"),
         "invalid manifest: invalid type: floating point `1.5`, expected u64 at line 1 column 114"},
        {"target member twice",
         manifest_with(R"(,"min_supported":"1.0.0","targets":{"t":{"url":"u","url":"v","sha256":"s","size":1}})"),
         "invalid manifest: duplicate field `url` at line 1 column 96"},
        {"not a semantic version", manifest_with(R"(,"min_supported":"1.0","targets":{})"),
         "invalid manifest: expected three version numbers at line 1 column 62"},
        {"min_supported equal", manifest_with(R"(,"min_supported":"1.2.3")" + std::string(kTargets)), ""},
        {"min_supported above", manifest_with(R"(,"min_supported":"1.2.4")" + std::string(kTargets)),
         "invalid manifest: min_supported 1.2.4 is above the version 1.2.3"},
        {"trailing characters", manifest_with(R"(,"min_supported":"1.0.0")" + std::string(kTargets)) + " x",
         "invalid manifest: trailing characters at line 1 column 80"},
        {"empty body", "", "invalid manifest: EOF while parsing a value at line 1 column 0"},
        {"a string", R"("1.2.3")",
         "invalid manifest: invalid type: string \"1.2.3\", expected struct Manifest at line 1 column 7"},
    };
    for (const auto& c : cases) {
        const auto manifest = parse_manifest(c.text);
        if (c.error.empty()) {
            // The streamed error is evaluated only when the check fails, which is when there is
            // one to read.
            EXPECT_TRUE(manifest) << c.name << ": " << update_error_text(manifest.error());
        } else {
            // Must stop here on a surprise success, because error() may be read only when there is
            // no value.
            ASSERT_FALSE(manifest) << c.name;
            EXPECT_EQ(update_error_text(manifest.error()), c.error) << c.name;
        }
    }
}

TEST(ParseManifest, TargetsByExactTripleLaterKeyWins) {
    // The triple `b` stands on both sides of `a`. Unlike a repeated member such as url, a repeated
    // triple is no error, and its last value replaces the first. Its size is 2^64 - 1, the largest
    // u64, which a detour through double would round.
    const auto manifest = parse_manifest(
        R"({"version":"0.2.0+b1","released_at":"r","commit":"c","min_supported":"0.1.0","notes_url":"n",)"
        R"("targets":{"b":{"url":"1","sha256":"s","size":1},"a":{"url":"2","sha256":"s","size":2},)"
        R"("b":{"url":"3","sha256":"s","size":18446744073709551615}}})");
    ASSERT_TRUE(manifest) << update_error_text(manifest.error());
    EXPECT_EQ(manifest->version.to_string(), "0.2.0+b1");
    EXPECT_EQ(manifest->commit, "c");
    EXPECT_EQ(manifest->notes_url, "n");
    ASSERT_EQ(manifest->targets.size(), 2u);
    // Targets are ordered by triple, not by their place in the text, where `b` came first.
    EXPECT_EQ(manifest->targets.begin()->first, "a");
    // The result wraps a reference, hence get(); keep the manifest alive while using it.
    const auto b = manifest->target("b");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->get().url, "3");
    EXPECT_EQ(b->get().size, 18446744073709551615u);
    // Lookup is exact, so a triple that differs in case alone is not found.
    const auto upper = manifest->target("B");
    ASSERT_FALSE(upper);
    EXPECT_EQ(update_error_text(upper.error()), "no release for target B");
}

TEST(AvailableUpdate, NewerVersionsAndRequired) {
    auto config = UpdaterConfig::create({}, "https://a/cli", "0.1.1", "t", std::nullopt, "/h", "/h");
    ASSERT_TRUE(config);
    struct Case {
        std::string_view version;
        std::string_view min_supported;
        bool offered;
        bool required;
    };
    // The current version is 0.1.1. `0.1.1-rc.1` is lower and not offered, while `0.1.1+b1` ranks
    // above it and is. An update is required when the current version is below min_supported:
    // 0.1.1 is below `0.1.1+b1`, so that row is required, but a min_supported of exactly 0.1.1 is
    // not enough.
    const Case cases[] = {
        {"0.1.1", "0.1.0", false, false},  {"0.1.0", "0.1.0", false, false}, {"0.1.1-rc.1", "0.1.0", false, false},
        {"0.1.2", "0.1.0", true, false},   {"0.1.2", "0.1.2", true, true},   {"0.1.1+b1", "0.1.1", true, false},
        {"0.1.2", "0.1.1+b1", true, true}, {"1.0.0", "0.1.1", true, false},
    };
    for (const auto& c : cases) {
        // No row may put min_supported above its version, or parse_manifest would refuse the text
        // before the comparison is reached.
        const auto manifest =
            parse_manifest(R"({"version":")" + std::string(c.version) + R"(","released_at":"r","min_supported":")" +
                           std::string(c.min_supported) + R"(","notes_url":"n","targets":{}})");
        ASSERT_TRUE(manifest) << c.version;
        const auto update = available_update(*config, *manifest);
        ASSERT_EQ(update.has_value(), c.offered) << c.version;
        // Rows without an offer end here; their required value is not looked at.
        if (!update) continue;
        EXPECT_EQ(update->current.to_string(), "0.1.1");
        EXPECT_EQ(update->latest.to_string(), c.version);
        EXPECT_EQ(update->notes_url, "n");
        EXPECT_EQ(update->required, c.required) << c.version << " / " << c.min_supported;
    }
}

}  // namespace
}  // namespace pavek
