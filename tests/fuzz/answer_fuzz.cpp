// A 2xx query answer as the client reads and shows it. The fast road (the
// body read with its long lists left in its text, through its plain copy
// when a member name repeats) takes exactly the bodies that parsing and
// reading the value takes, and gives the same record and the same compact,
// rich and Markdown texts; the check of the text fails where and as the
// parse fails; the masked --json copy of the text is what writing the masked
// value gives. Nothing shown holds a character a terminal would act on, nor
// the credential.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assist/render/indexed_lists.hpp"
#include "assist/render/query_text.hpp"
#include "protocol/answer_index.hpp"
#include "protocol/json_copy.hpp"
#include "protocol/json_value.hpp"
#include "protocol/json_writer.hpp"
#include "protocol/response_codec.hpp"
#include "protocol/safe_copy.hpp"
#include "src/ui/markdown_answer.hpp"
#include "src/ui/rich_answer.hpp"
#include "tests/fuzz/fuzz_checks.hpp"
#include "tests/fuzz/render_options.hpp"
#include "tests/support/indexed_answer.hpp"

using namespace tessarin;
using fuzz::require;

namespace {

constexpr std::string_view kSecret = "tsk_live_fuzz0123456789ABCDEFGH";

std::string joined(const std::vector<ui::TextLine>& lines) {
    std::string out;
    for (const auto& line : lines) {
        for (const auto& run : line.runs) out += run.text;
        out += '\n';
    }
    return out;
}

/// The three texts of `response`, its long lists from `lists` when given.
struct Shown {
    std::string compact;
    std::string markdown;
    ui::RichAnswer rich;
};

Shown shown(const protocol::QueryResponse& response, const assist::RenderOptions& options,
            const assist::AnswerLists* lists, std::uint16_t width) {
    Shown out;
    bool first = true;
    assist::write_query_text(response, options, lists, [&](std::string_view line) {
        if (!first) out.compact += '\n';
        first = false;
        out.compact += line;
    });
    out.markdown = ui::markdown_answer(response, options, lists);
    out.rich = ui::rich_answer(response, options, true, width, lists);
    return out;
}

/// The --json copy of a text the fast road read, as the query command prints it.
std::string json_copy(std::string_view text, bool pretty) {
    static const platform::SecretMask secret_mask(kSecret);
    const protocol::MaskedCopy form = protocol::masked_copy(text, pretty, secret_mask);
    if (form == protocol::MaskedCopy::as_it_stands) return std::string(text);
    protocol::JsonStringMap mask;
    if (form == protocol::MaskedCopy::masked)
        mask = [](std::string_view s) { return protocol::mask_secret_text(s, kSecret); };
    std::string merged;
    const std::string_view named = protocol::json_names_mapped(text, mask, merged);
    std::string out;
    std::string piece;
    protocol::copy_json_text(named, pretty, mask, piece, 7, [&out](std::string& held) {
        out += held;
        held.clear();
        return true;
    });
    return out + piece;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // Parse, then read the value: the road every other answer takes.
    auto value = protocol::parse_json_text(input);
    const auto checked = protocol::check_json_text(input);
    require(checked.has_value() == value.has_value());
    if (!value) {
        require(checked.error() == value.error());
        return 0;
    }
    const protocol::JsonValue parsed = *value;
    auto expected = protocol::QueryResponse::read_from_value(std::move(*value));

    // The fast road, as the query endpoint takes it.
    std::string body(input);
    auto indexed = protocol::read_indexed_answer(body, true);
    std::string copy;
    if (!*checked) copy = protocol::plain_json_copy(input, {});
    // The value's error, found without the tree (before the copy is taken).
    const auto read = protocol::read_answer_as_value(*checked ? input : std::string_view(copy));
    if (!indexed && !*checked) indexed = protocol::read_indexed_answer(copy, true);
    require(read.has_value() == expected.has_value());
    if (!read) require(read.error() == expected.error());
    require(indexed.has_value() == expected.has_value());
    if (!indexed) return 0;

    const auto index = indexed->index;
    auto whole = test_support::with_lists(
        *indexed, [](const protocol::AnswerIndex& from, const protocol::IndexedStep& step) { return from.read(step); });
    require(whole.has_value() && *whole == *expected);

    for (const bool pretty : {false, true}) {
        protocol::JsonValue masked = parsed;
        protocol::mask_secret_value(masked, kSecret);
        const std::string written = pretty ? protocol::to_json_pretty_text(masked) : protocol::to_json_text(masked);
        require(json_copy(index->text, pretty) == written);
    }

    protocol::QueryResponse full = std::move(*expected);
    protocol::make_terminal_safe(full, kSecret);
    protocol::QueryResponse& bare = indexed->record;
    protocol::make_terminal_safe(bare, kSecret);
    const assist::IndexedLists lists(index, kSecret);
    const std::size_t variant = size % 3;
    const auto options = fuzz::render_options(static_cast<int>(variant));
    const auto width = static_cast<std::uint16_t>(variant == 0 ? 100 : 40);
    const Shown fast = shown(bare, options, &lists.lists(), width);
    const Shown slow = shown(full, options, nullptr, width);
    require(fast.compact == slow.compact);
    require(fast.markdown == slow.markdown);
    require(fast.rich.result == slow.rich.result && fast.rich.summary == slow.rich.summary &&
            fast.rich.derivation == slow.rich.derivation && fast.rich.notes == slow.rich.notes);
    fuzz::require_shown_safely(fast.compact, kSecret);
    fuzz::require_shown_safely(fast.markdown, kSecret);
    for (const auto* part : {&fast.rich.result, &fast.rich.summary, &fast.rich.derivation, &fast.rich.notes}) {
        fuzz::require_shown_safely(joined(*part), kSecret);
    }
    return 0;
}
