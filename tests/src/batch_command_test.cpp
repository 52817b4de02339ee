// The batch's reading of its input into entries, and the resume point of a
// rate-limited stop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/error.hpp"
#include "src/commands/batch.hpp"

namespace tessarin::commands::batch {
namespace {

using protocol::EffortChoice;
using protocol::Format;
using protocol::QueryRequest;

QueryRequest batch_request(std::string query) {
    QueryRequest request;
    request.query = std::move(query);
    return request;
}

/// One entry as the batch sends it: its line and the request built then.
struct SentEntry {
    std::uint64_t line = 0;
    QueryRequest request;
};

/// Every entry of `text` in order with its request, after the check of the
/// whole input that `BatchEntries::read` makes.
std::expected<std::vector<SentEntry>, CliError> read_entries(const std::string& text, const cli::QueryFlags& flags) {
    auto entries = BatchEntries::read(text, flags);
    if (!entries) return std::unexpected(std::move(entries.error()));
    std::vector<SentEntry> sent;
    auto cursor = entries->cursor();
    while (const auto entry = cursor.next()) {
        auto request = entry_request(*entry, flags);
        if (!request) return std::unexpected(std::move(request.error()));
        sent.push_back({entry->line, std::move(*request)});
    }
    EXPECT_EQ(sent.size(), entries->size());
    return sent;
}

std::vector<std::uint64_t> batch_entry_lines(const std::vector<SentEntry>& entries) {
    std::vector<std::uint64_t> lines;
    for (const auto& entry : entries) lines.push_back(entry.line);
    return lines;
}

TEST(BatchEntries, EveryPhysicalLineCountsAndOnlyQueriesBecomeEntries) {
    // Blank, white-space and comment lines (after trimming) are skipped but
    // counted; "x # y" is a query; "[1, 2]" is no JSON line; CR LF breaks.
    const std::string text = "\n  # a comment\n x # y \r\n\t\n[1, 2]\r\n\u3000integrate(x, x)\u00a0\n#\nlast";
    auto entries = read_entries(text, {});
    ASSERT_TRUE(entries) << entries.error().message();
    EXPECT_EQ(batch_entry_lines(*entries), (std::vector<std::uint64_t>{3, 5, 6, 8}));
    std::vector<std::string> queries;
    for (const auto& entry : *entries) queries.push_back(entry.request.query);
    EXPECT_EQ(queries, (std::vector<std::string>{"x # y", "[1, 2]", "integrate(x, x)", "last"}));
    EXPECT_EQ((*entries)[0].request, batch_request("x # y"));

    // A final line feed starts no further line.
    auto one = read_entries("x\n", {});
    ASSERT_TRUE(one);
    EXPECT_EQ(batch_entry_lines(*one), std::vector<std::uint64_t>{1});
    auto none = read_entries(" \n# only\n\n", {});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST(BatchEntries, CommandLineFlagsReachTextLinesAndOnlyNoImproveReachesJsonLines) {
    cli::QueryFlags flags;
    flags.steps = true;
    flags.effort = EffortChoice{EffortChoice::Credits{7}};
    const std::string text = "x^2\n{\"query\":\"y\",\"improve\":true}\n{\"query\":\"z\"}";

    auto kept = read_entries(text, flags);
    ASSERT_TRUE(kept) << kept.error().message();
    ASSERT_EQ(kept->size(), 3u);
    EXPECT_TRUE((*kept)[0].request.steps);
    EXPECT_EQ((*kept)[0].request.effort, flags.effort);
    QueryRequest y = batch_request("y");
    y.improve = true;
    EXPECT_EQ((*kept)[1].request, y);
    EXPECT_EQ((*kept)[2].request, batch_request("z"));  // improve stays absent

    flags.no_improve = true;
    auto refused = read_entries(text, flags);
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)[0].request.improve, false);
    EXPECT_EQ((*refused)[1].request.improve, false);
    EXPECT_EQ((*refused)[2].request.improve, false);
    EXPECT_FALSE((*refused)[2].request.steps);
}

TEST(BatchEntries, AJsonLineReadsEveryMemberAndTheFirstBadOneEndsTheReading) {
    auto full = read_entries(
        R"({"allow_unknown":true,"alternatives":1,"improve":null,"format":["tex"],"steps":true,"effort":"deep","query":"q"})",
        {});
    ASSERT_TRUE(full) << full.error().message();
    QueryRequest expected = batch_request("q");
    expected.allow_unknown = true;
    expected.alternatives = 1;
    expected.format = {Format::tex};
    expected.steps = true;
    expected.effort = EffortChoice{EffortChoice::Level{protocol::Effort::deep}};
    EXPECT_EQ((*full)[0].request, expected);

    // The line number counts from 1 and the column is the byte in the
    // trimmed line (two bytes of "é" before it, the leading blanks not).
    auto bad = read_entries("x\n\n   {\"query\":\"é\",\"foo\":1}\n{1, 2}", {});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().exit_code, exit_code::usage);
    EXPECT_EQ(bad.error().code(), protocol::ErrorCode::invalid_request);
    EXPECT_THAT(bad.error().message(), testing::StartsWith("line 3: invalid query request: unknown field `foo`"));
    EXPECT_THAT(bad.error().message(), testing::EndsWith(" at line 1 column 19"));
}

TEST(BatchStop, TheRefusedQueryIsWhereToResumeAndCountsAsUnsent) {
    const std::vector<std::uint64_t> lines{3, 4, 7, 9, 10};
    const auto at = [&](std::size_t index) { return stop_notice({lines[index], "x"}, index, lines.size()); };
    EXPECT_EQ(at(2), (StopNotice{.line = 7, .unsent = 3, .next = 7}));
    EXPECT_EQ(at(0), (StopNotice{.line = 3, .unsent = 5, .next = 3}));
    EXPECT_EQ(at(3), (StopNotice{.line = 9, .unsent = 2, .next = 9}));
}

}  // namespace
}  // namespace tessarin::commands::batch
